#pragma once

#include <QString>

#include "database/layouts/table_layout.h"

// The accounts-receivable ledger:
// - ARCardLayout: the AR card DetailARCard<SiteCode> and the pending AR card PendingDetailARCard<SiteCode>
//   in SvrSumSI, one row per invoice, installment, AR-direct entry, payment or credit note;
// - ARSummaryLayout: ARSummaryOutlet<SiteCode> and PendingARSummaryOutlet<SiteCode> in SvrSumSI, one row
//   per outlet and product group;
// - ARCardArchiveLayout: DetailARCard<SiteCode>Year<yyyy> in the yearly history file of that year;
// - ImportPendingLayout: ImportPending<SiteCode> in SvrSumSI, one row per imported entry booked on the
//   card but not yet taken by both sibling servers (Stage 1: the GL server's turn, 2: the call-cycle
//   server's), with the sub-route and salesman its record carried, known by the customer, number and
//   product group of its card row, and the AR-direct record that booked it, for the siblings.
// Outlet code and product group differ in width between card (20, 12) and summary (12, 20).
namespace si::database {

// 23 fields; indexes Ndex..Ndex5, Ndex8, Ndex9, Ndex10 (there is no Ndex6 or Ndex7).
const TableLayout& ARCardLayout();
// 11 fields; indexes Ndex (OutletCode), Ndex1, Ndex2, Ndex3 (OutletType); none on GroupProductCode.
const TableLayout& ARSummaryLayout();
// 15 fields, PaymentDate last; indexes Ndex (ServerConfirmNumber), Ndex1 (ToDayDate), Ndex2.
const TableLayout& ARCardArchiveLayout();
// 8 fields: NumberTRN, Stage (Integer), SubRouteCode, SalesmanCode, then CustomerCode and GroupProduct
// as wide as the card's, then the 500-character ARDirectRecord in two halves (a text column holds 255
// characters at most); index Ndex (NumberTRN). Tables of earlier layouts lack the last four (the first
// 4 fields) or the last two.
const TableLayout& ImportPendingLayout();
inline constexpr int kImportRecordPart = 250;

// The AR tables of SvrSumSI: the name and the trimmed SiteCode after it.
QString ARCardTableName(const QString& siteSuffix);             // DetailARCard<SiteCode>
QString PendingARCardTableName(const QString& siteSuffix);      // PendingDetailARCard<SiteCode>
QString ARSummaryTableName(const QString& siteSuffix);          // ARSummaryOutlet<SiteCode>
QString PendingARSummaryTableName(const QString& siteSuffix);   // PendingARSummaryOutlet<SiteCode>

// Each creates a table of its layout under the given full name (no suffix is added) and fails with
// TableExists, changing nothing, when the table exists.
dao::Status CreateARCardTable(dao::Database& db, const QString& tableName);
dao::Status CreateARSummaryTable(dao::Database& db, const QString& tableName);
dao::Status CreateARCardArchiveTable(dao::Database& db, const QString& tableName);
dao::Status CreateImportPendingTable(dao::Database& db, const QString& tableName);

}  // namespace si::database
