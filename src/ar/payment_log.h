#pragma once

#include <QString>

#include "ar/request_record.h"
#include "dao/database.h"
#include "dao/result.h"

// The payment log ARServerLogPayment<PeriodCode><SiteCode> of the current week's history file: one row
// per payment, giro clearance and credit note the AR card accepted, written inside the booking's transaction
// after its confirmation number was taken. The week's table is created by its first row.
namespace si::ar {

struct PaymentLogValues {
  QString periodCode;    // the current week's
  QString siteSuffix;    // trimmed SiteCode
  QString computerName;  // the station's name: SIConfirmNumber is "<name>/SI/" + seven digits
  int confirmNumber = 0;
};

QString PaymentLogTableName(const QString& periodCode, const QString& siteSuffix);

// The row of a payment whose ARPaymentRecord is `record`.
dao::Status LogARPayment(dao::Database& historyDb, const PaymentLogValues& values,
                         const RequestRecord& record);
// The row of a giro clearance whose GiroClearanceRecord is `record`.
dao::Status LogGiroClearance(dao::Database& historyDb, const PaymentLogValues& values,
                             const RequestRecord& record);

// The row of a credit note against an invoice whose CreditNoteRecord is `record`. Its
// PayToInvoiceNumber is the field after the first "$$DeductInvoice$$" of the record, when there is one,
// else the client's invoice number (121).
dao::Status LogInvoiceDeductionPayment(dao::Database& historyDb, const PaymentLogValues& values,
                                       const RequestRecord& record);
// The row of a direct credit note (DirectCreditNoteRecord) or of a pending one applied to an invoice
// (PendingCreditNoteApplyRecord, whose fields from 81 on are the direct record's): Division is the
// record's division between two dollar signs, so a division of more than 18 characters does not fit.
dao::Status LogCreditNotePayment(dao::Database& historyDb, const PaymentLogValues& values,
                                 const RequestRecord& record);

}  // namespace si::ar
