#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <vector>

#include "ar/ar_context.h"
#include "dao/database.h"
#include "dao/result.h"
#include "dao/value.h"

// What the payment and giro bookings share: their one transaction, the payment entry they append to
// the AR card, and the AR summary step of a payment or a clearance.
namespace si::ar {

Q_DECLARE_LOGGING_CATEGORY(lcAR)

// Runs `book` in one transaction over summaryDb and the attached files: committed when it returns
// Applied, rolled back when it refuses, fails or the commit fails (a Failed outcome, no number).
AROutcome RunBooking(dao::Database& summaryDb, const std::vector<dao::Database>& attached,
                     const std::function<dao::Result<AROutcome>()>& book);
// A prepared posting: its outcome when it ended before booking, else its booking run as above.
AROutcome RunBooking(ARBooking booking);

// A PaymentEntry (TypeOfTRN 13) booked against an invoice: it carries the invoice's DateTRN, NumberTRN
// and confirmation number; SalesAmount, CreditNoteAmount, DebetNoteAmount, TaxAmount and CreditTerm 0.
struct PaymentEntry {
  dao::Value dateTRN;
  QString numberTRN;
  QString customerCode;
  double confirmNumber = 0;
  dao::Value referenceNumber;
  dao::Value documentName;
  dao::Value documentNote;
  double paymentDate = 0;
  double amount = 0;
  QString groupProduct;
};
dao::Status AppendPaymentEntry(dao::Database& summaryDb, const QString& arCardTable,
                               const PaymentEntry& entry);

// The AR summary step of a payment or a giro clearance: the row of the outlet (its code bound as given;
// the table's text comparison alone ignores the case of A-Z) and product group gets
// the amount added to PaymentAmount and, when the booking settled its invoice, one invoice fewer; it
// is deleted when that settlement brought its count to 0. A missing summary table or row is skipped
// and logged; any other failure is returned.
dao::Status UpdateARSummaryAfterPayment(dao::Database& summaryDb, const QString& siteSuffix,
                                        const QString& outletCode, const QString& groupProduct, double amount,
                                        bool settled);

}  // namespace si::ar
