/*
 * Keeps tips in a local file with two tables: a numbered tips table of six word columns, and a
 * date-counter table holding one row. OpenTipsFile opens the file through the open protocol, and
 * CreateTipsTables makes both tables and seeds the counter row. TipCount and TipWithNumber then
 * read the tips table, both tolerating a missing row.
 */
#include "tools/tips_file.h"

#include "dao/query.h"
#include "dao/recordset.h"
#include "database/layouts/table_layout.h"

namespace si::tools {

namespace {

using namespace database::fields;

const database::TableLayout& TipsLayout() {
  // Ten fields. The index "Ndex" on NoUrut is the key TipWithNumber looks tips up by.
  static const database::TableLayout layout{
      {Integer("NoUrut"), Text("WordOriginal", 255), Text("WordSourceOriginal", 255), Text("WordLocal", 255),
       Text("WordSourceLocal", 255), Text("WordCompany", 255), Text("WordSourceCompany", 255),
       Date("LastUpdate"), Integer("ChangeMethod"), Date("FirstDisplayDate")},
      {{"Ndex", "NoUrut"}}};
  return layout;
}

const database::TableLayout& DateCounterLayout() {
  // No index; CreateTipsTables writes its only row.
  static const database::TableLayout layout{
      {Date("LastDisplay"), Integer("IntervalMethod"), Integer("LastRecNo")}, {}};
  return layout;
}

// TipWithNumber fills words[i] from entry i, so this order is TipWords' order, and TipWords must
// not hold more than six.
const char* const kWordFields[6] = {"WordOriginal",    "WordSourceOriginal", "WordLocal",
                                    "WordSourceLocal", "WordCompany",        "WordSourceCompany"};

}  // namespace

dao::Result<dao::Database> OpenTipsFile(database::OpenProtocol& protocol) {
  return protocol.Open({QString(), QStringLiteral("Psalm"), database::FileMode::Local});
}

dao::Status CreateTipsTables(dao::Database& db, double workingDate, bool daily) {
  if (dao::Status s = database::CreateTable(db, kTipsTable, TipsLayout()); !s) return s;
  if (dao::Status s = database::CreateTable(db, kDateCounterTable, DateCounterLayout()); !s) return s;
  dao::Result<dao::Recordset> counter = db.openRecordset(kDateCounterTable);
  if (!counter) return counter.error();
  if (dao::Status s = counter->addNew(); !s) return s;
  // The counter starts with LastDisplay one less than workingDate and LastRecNo 0.
  if (dao::Status s = counter->setValue(QStringLiteral("LastDisplay"), dao::Value::date(workingDate - 1)); !s)
    return s;
  // `daily` becomes 1, anything else 0.
  if (dao::Status s = counter->setValue(QStringLiteral("IntervalMethod"), dao::Value::integer(daily ? 1 : 0));
      !s)
    return s;
  if (dao::Status s = counter->setValue(QStringLiteral("LastRecNo"), dao::Value::integer(0)); !s) return s;
  // Any failed step above returns its status, leaving the row unsaved; only a full row is written.
  return counter->update();
}

dao::Result<qint64> TipCount(dao::Database& db) {
  dao::Result<dao::Recordset> rows = db.openRecordset(kTipsTable);
  if (!rows) {
    // A missing tips table counts as zero tips, while every other open error is passed on.
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return qint64(0);
    return rows.error();
  }
  return rows->recordCount();
}

dao::Result<std::optional<TipWords>> TipWithNumber(dao::Database& db, int number) {
  dao::Result<dao::Recordset> rows =
      db.openRecordset(dao::Query(kTipsTable).where("NoUrut = ?", {dao::Value::integer(number)}).firstRow(),
                       dao::RecordsetType::Snapshot);
  if (!rows) return rows.error();
  // No tip with that number gives an empty optional rather than an error.
  if (rows->eof()) return std::optional<TipWords>();
  TipWords words;
  for (std::size_t i = 0; i < words.size(); ++i) {
    dao::Result<dao::Value> value = rows->value(QString::fromLatin1(kWordFields[i]));
    if (!value) return value.error();
    // Each word is trimmed of surrounding whitespace.
    words[i] = value->toTextOr().trimmed();
  }
  return std::optional<TipWords>(words);
}

}  // namespace si::tools
