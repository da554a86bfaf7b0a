#pragma once

#include <QString>

#include "database/layouts/table_layout.h"

// Weekly logs of a yearly history file beside the invoice logs, and the file's recalculation marker:
// - InvoiceLogLayout: the AR-direct log InvoiceLogFilePeriod<PeriodCode><SiteCode> and the direct
//   credit-note log InvoiceLogCNDirectFilePeriod<PeriodCode><SiteCode>;
// - PaymentLogLayout: the payment log ARServerLogPayment<PeriodCode><SiteCode>;
// - the ReCalcID layout: the one-row table "ReCalcID";
// - the MovedSupportFile layout: the support files whose log tables this file received, and, in
//   KeptSupportFile, those of which it received some while the file stayed for an operator.
// One creator per layout serves every connection family that writes the table.
namespace si::database {

inline const QString kReCalcIDTable = QStringLiteral("ReCalcID");
inline const QString kMovedSupportFileTable = QStringLiteral("MovedSupportFile");
inline const QString kKeptSupportFileTable = QStringLiteral("KeptSupportFile");

// 20 fields; ServerConfirmNumber is a Single here. Indexes Ndex (ServerConfirmNumber), Ndex1, Ndex2.
const TableLayout& InvoiceLogLayout();
// 18 fields, every Text of 20 characters. Indexes Ndex (DateTRN), Ndex1 (TransactionNumber), Ndex2.
const TableLayout& PaymentLogLayout();
// ReCalcID (Integer), ReCalcDate, ReCalcTime; no index.
const TableLayout& ReCalcIDLayout();
// FileName (Text 255), FileSize (Double, bytes), FileTime (Date, the file's modification time in UTC);
// one row a file name; no index.
const TableLayout& MovedSupportFileLayout();

// Each fails with TableExists, changing nothing, when the table exists. The marker's writer, which
// creates the table every time before it writes the row, ignores that failure at its call.
dao::Status CreateInvoiceLogTable(dao::Database& db, const QString& tableName);
dao::Status CreatePaymentLogTable(dao::Database& db, const QString& tableName);
dao::Status CreateReCalcIDTable(dao::Database& db, const QString& tableName);
dao::Status CreateMovedSupportFileTable(dao::Database& db, const QString& tableName);

}  // namespace si::database
