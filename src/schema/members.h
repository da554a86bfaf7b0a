#pragma once

#include <QString>

#include <vector>

#include "schema/upgrade_routine.h"

// The upgrade members as data, grouped by the tables they bring up to date. Each member's statement
// texts are the ones older installations have always run; its columns and indexes are those the
// current layouts of the same tables hold.
namespace si::schema {

// The AR card and the AR summary at start-up: AddGroupProductToARCard, AddGiroColumnsToARCard,
// AddTaxInvoiceColumnsToARCard, AddOutletTypeToARSummary, AddSalesmanColumnsToARCard.
const std::vector<UpgradeMember>& ARStartupMembers();
// ReferenceNumber, DocumentName, DocumentNote and PaymentDate of the AR card and its yearly archive,
// run by the AR procedures just before they write those tables. No fill: the rows keep Null there.
const UpgradeMember& PaymentColumnsMember();

// The statistics tables of the current week (period) and year.
const UpgradeMember& BonusColumnsPeriodMember();
const UpgradeMember& OtherFixDiscountColumnsPeriodMember();
const UpgradeMember& BonusColumnsYearMember();
const UpgradeMember& OtherFixDiscountColumnsYearMember();

// ItemHPPRecord<SiteCode>: BonusValue, OtherFixDiscount and the computed PercentDiscountValue.
const UpgradeMember& ItemCostMember();
// The amount of the percent discount of an item cost row (Null operands count 0, a zero divisor gives 0).
double PercentDiscountAmount(double invoicePrice, double invoiceTax, double invoiceQty,
                             double persenDiscount);

// The staging tables tmpInvoiceHeader<n> / tmpInvoiceDetail<n> of table numbers 0..lastTable.
struct StagingMember {
  UpgradeMember member;
  QString prefix;
  int lastTable;
};
const std::vector<StagingMember>& StagingMembers();

// The current week's invoice logs, in the handshake's order; `header` tells which of the pair.
struct PeriodLogMember {
  UpgradeMember member;
  bool header;
};
// The nine members before the gross-sales recalculation, then the one after it (AddSecondDateToHeaderLog).
const std::vector<PeriodLogMember>& PeriodLogMembersBeforeRecalculation();
const PeriodLogMember& SecondDateMember();
// UserID and CallsBy of every header log of the file: added where missing, empty cells filled at every run.
const UpgradeMember& UserIdCallsByMember();

// Any member above by its operation name; nullptr when none has it.
const UpgradeMember* FindMember(const QString& operation);

}  // namespace si::schema
