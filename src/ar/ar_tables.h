#pragma once

#include <QString>

#include <initializer_list>
#include <optional>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "dao/value.h"
#include "database/layouts/ar_layouts.h"

// Names and value rules shared by the AR postings.
namespace si::ar {

// The AR card, the AR summary and their pending twins in SvrSumSI, named with the trimmed SiteCode.
using database::ARCardTableName;
using database::ARSummaryTableName;
using database::PendingARCardTableName;
using database::PendingARSummaryTableName;
// "ImportPending" + the trimmed SiteCode: the import's entries still to send, in SvrSumSI.
QString ImportPendingTableName(const QString& siteSuffix);
// The archive of one year in that year's history file: the AR card's name + "Year" + yyyy.
QString ARCardArchiveTableName(const QString& arCardTable, const QString& year);
// The slot's staged invoice header in SvrSumSI: "tmpInvoiceHeader" + the slot in decimal.
QString StagedHeaderTableName(int slot);

// A text as a writer stores it: as it is, but one blank for a missing or empty text, because the text
// columns refuse a zero-length value and an empty optional field must never fail a posting.
dao::Value StoredText(const dao::Value& value);
// A key text as the summary stores and selects it: trimmed, one blank when nothing is left.
QString KeyText(const dao::Value& value);

// A number for arithmetic: a missing value counts as 0.
double NumberOr0(const dao::Value& value);
// A summary row's NumberOfInvoice: a missing value counts as 0; one that is no 32-bit whole number (a
// table an older or foreign program wrote) is an error that names it, never a count of 0.
dao::Result<qint64> InvoiceCountOf(const dao::Value& value);

// Writes a column that AR tables of older layouts may lack: a missing column is skipped, every other
// refusal is returned.
dao::Status SetOptionalColumn(dao::Recordset& rs, const QString& field, const dao::Value& value);

// The Division of an invoice-family log as received, blanks kept (the log is read by position), one
// blank when nothing came; a log of an older layout without the column is left without it.
dao::Status SetReceivedDivision(dao::Recordset& log, const QString& division);

// The first row of an AR summary table (the AR summary or the pending one) for an outlet and product
// group, as a dynaset; a missing table is created once and selected again.
dao::Result<dao::Recordset> SummaryRowCreatingTable(dao::Database& summaryDb, const QString& table,
                                                    const dao::Value& outletCode,
                                                    const dao::Value& groupProduct);

// A column and the value to write into it.
struct ColumnValue {
  const char* name;
  dao::Value value;
};
// Writes the values in order; the first refusal is returned.
dao::Status SetColumns(dao::Recordset& rs, std::initializer_list<ColumnValue> columns);
// Adds an amount to a money column and stores the sum to the cent (a Null counts as 0).
dao::Status AddTo(dao::Recordset& row, const char* field, double amount);

// The summary row of an outlet and product group (keys as stored), ready to change: the first found
// row in edit mode, or a new one with no invoice, zero amounts and the group (the table created once
// when missing). The caller sets the rest and stores it with update().
dao::Result<dao::Recordset> EditSummaryRow(dao::Database& summaryDb, const QString& table,
                                           const dao::Value& outlet, const dao::Value& group);

}  // namespace si::ar
