/*
 * Writes findings of the cross-checks into small databases in the program folder, adding a row
 * only when a look-up by the same normalised key finds none. OpenTable makes the database file and
 * its table on first use and hands back the open database. Key gives the form in which each key is
 * both looked up and stored. AddRow writes one new row field by field and saves it. So the query
 * that finds no existing row is the same recordset the new row goes into.
 */
#include "integrity/missing_data.h"

#include <QDir>
#include <QFileInfo>

#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/workspace.h"
#include "database/layouts/table_layout.h"
#include "integrity/log.h"
#include "text/fixed_width.h"

namespace si::integrity {

namespace {

// The locale string handed to the engine when a database file has to be made.
const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

// One 20-character text column, the customer code, and nothing else.
const database::TableLayout& MissingCustomerLayout() {
  static const database::TableLayout layout{{database::fields::Text(QStringLiteral("CustomerCode"), 20)}, {}};
  return layout;
}

// Three 20-character keys plus a long count; the count is 0 whenever the finding has no invoice
// number.
const database::TableLayout& MissingInvoiceLayout() {
  static const database::TableLayout layout{{
                                                database::fields::Text(QStringLiteral("CustomerCode"), 20),
                                                database::fields::Text(QStringLiteral("DivisionCode"), 20),
                                                database::fields::Text(QStringLiteral("InvoiceNumber"), 20),
                                                {QStringLiteral("InvoiceCount"), dao::FieldType::Long, 0},
                                            },
                                            {}};
  return layout;
}

// A key as stored and looked up: trimmed, one blank when nothing is left.
QString Key(const QString& text) {
  // Example: "  C01 " becomes "C01", and "   " becomes " ", so an empty key is still a stored,
  // matchable value.
  const QString trimmed = text::Trim(text);
  return trimmed.isEmpty() ? QStringLiteral(" ") : trimmed;
}

// The database in the program folder, made when missing, with `table` made when missing.
dao::Result<dao::Database> OpenTable(const MissingDataFiles& files, const QString& databaseName,
                                     const QString& table, const database::TableLayout& layout) {
  const QString path = QDir(files.programFolder).filePath(databaseName);
  dao::Workspace& workspace = files.engine.defaultWorkspace();
  // A create that fails with FileExists means the file appeared after the check; it is then opened
  // like any existing file.
  if (!QFileInfo::exists(path)) {
    dao::Result<dao::Database> made = workspace.createDatabase(path, kLocale, QString());
    if (!made && made.error().code != dao::ErrorCode::FileExists) return made.error();
  }
  dao::Result<dao::Database> db = workspace.openDatabase(path);
  if (!db) return db.error();
  dao::Result<bool> exists = db->tableExists(table);
  if (!exists) return exists.error();
  // The table is made with the given layout only when it is absent; an existing table is used as
  // it stands, whatever its columns.
  if (!*exists) {
    qCInfo(lcIntegrity).noquote() << "missing-data table" << table << "made in" << databaseName;
    if (dao::Status s = database::CreateTable(*db, table, layout); !s) return s.error();
  }
  return db;
}

// Returns the first failing step's status; update runs only after addNew and every setValue have
// succeeded.
dao::Status AddRow(dao::Recordset& rows, std::initializer_list<std::pair<const char*, dao::Value>> values) {
  if (dao::Status s = rows.addNew(); !s) return s;
  for (const auto& [name, value] : values) {
    if (dao::Status s = rows.setValue(QString::fromLatin1(name), value); !s) return s;
  }
  return rows.update();
}

}  // namespace

dao::Status RecordMissingCustomer(const MissingDataFiles& files, const QString& customerCode) {
  const QString table = QString::fromLatin1(kMissingCustomerTable);
  dao::Result<dao::Database> db =
      OpenTable(files, QString::fromLatin1(kMissingCustomerDatabase), table, MissingCustomerLayout());
  if (!db) return db.error();
  const QString code = Key(customerCode);
  dao::Result<dao::Recordset> found = db->openRecordset(
      dao::Query(table).where("CustomerCode = ?", {dao::Value::text(code)}).firstRow(), dao::RecordsetType::Dynaset);
  if (!found) return found.error();
  // A matching row is already there, so nothing is added and the call succeeds; findings are added
  // at most once per key.
  if (!found->eof()) return {};
  return AddRow(*found, {{"CustomerCode", dao::Value::text(code)}});
}

dao::Status RecordMissingInvoice(const MissingDataFiles& files, const QString& customerCode,
                                 const QString& databaseName, const QString& table, const QString& divisionCode,
                                 const QString& invoiceNumber, qint32 invoiceCount) {
  dao::Result<dao::Database> db = OpenTable(files, databaseName, table, MissingInvoiceLayout());
  if (!db) return db.error();
  const QString customer = Key(customerCode);
  const QString division = Key(divisionCode);
  // Decides whether the invoice number takes part in the duplicate check and whether it is stored
  // at all.
  const bool withNumber = !text::Trim(invoiceNumber).isEmpty();
  dao::Query query(table);
  if (withNumber) {
    query.where("CustomerCode = ? And DivisionCode = ? And InvoiceNumber = ?",
                {dao::Value::text(customer), dao::Value::text(division), dao::Value::text(Key(invoiceNumber))});
  } else {
    query.where("CustomerCode = ? And DivisionCode = ?", {dao::Value::text(customer), dao::Value::text(division)});
  }
  dao::Result<dao::Recordset> found = db->openRecordset(query.firstRow(), dao::RecordsetType::Dynaset);
  if (!found) return found.error();
  if (!found->eof()) return {};
  // Example: customer "" with number "7" finds or adds a row of " ", " ", " " and count 0;
  // customer "C1", division "", number "" stores "C1", " ", " " and 0.
  const bool counted = withNumber && !text::Trim(customerCode).isEmpty();
  const QString blank = QStringLiteral(" ");
  return AddRow(*found, {{"CustomerCode", dao::Value::text(customer)},
                         {"DivisionCode", dao::Value::text(text::Trim(customerCode).isEmpty() ? blank : division)},
                         {"InvoiceNumber", dao::Value::text(counted ? Key(invoiceNumber) : blank)},
                         {"InvoiceCount", dao::Value::lng(counted ? invoiceCount : 0)}});
}

}  // namespace si::integrity
