#pragma once

#include <QString>

#include "ar/payment_log.h"
#include "ar/request_record.h"
#include "dao/database.h"
#include "dao/result.h"

// The direct credit-note log InvoiceLogCNDirectFilePeriod<PeriodCode><SiteCode> of the current week's
// history file (the invoice log's layout): one row per direct credit note the AR card accepted, written
// inside its booking's transaction with its confirmation number. The week's table is created by its
// first row.
namespace si::ar {

QString CreditNoteLogTableName(const QString& periodCode, const QString& siteSuffix);

// The row of the DirectCreditNoteRecord `record`: CreditRemain is the credit remain sent plus the
// amount; Division the 20 characters at 381 as received. CustomerCode, CustomerType and SalesmanCode
// hold 12 characters: a longer value fails the row.
dao::Status LogDirectCreditNote(dao::Database& historyDb, const PaymentLogValues& values,
                                const RequestRecord& record);

}  // namespace si::ar
