/*
 * Creates GL files and tables in the layouts the audit reads, and writes their rows, so that tests
 * and benchmarks can build GL data. Three static layouts, each built on first use, describe the
 * mapping, chart and journal tables, and the Create*Table functions pass them to
 * database::CreateTable. Each Add* writer builds a list of column and value pairs and goes through
 * AddRow, which opens the table, adds one row, sets every value and updates it. Values are stored
 * the way the readers expect: account and department codes right-aligned in 8, and blank texts as
 * one blank.
 */
#include "gl/gl_stand_in.h"

#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/workspace.h"
#include "database/layouts/table_layout.h"
#include "gl/gl_codes.h"

namespace si::gl {

namespace {

using database::TableLayout;
using namespace database::fields;

const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

QString SlotName(const char* word, int slot) {
  // The names must match the ones GLChart::Load reads: "Account" with slot 1 gives "Account01".
  return QLatin1String(word) + QStringLiteral("%1").arg(slot, 2, 10, QLatin1Char('0'));
}

const TableLayout& MappingLayout() {
  // Built once, on the first call: four key columns followed by nine Account, nine Dept and nine
  // Journal text columns of width 20, 31 columns in all.
  static const TableLayout layout = [] {
    TableLayout l;
    l.fields = {Integer(QStringLiteral("TypeOfTransaction")), Text(QStringLiteral("WareHouseCode"), 20),
                Integer(QStringLiteral("PGPSelection")), Text(QStringLiteral("PGPCode"), 20)};
    for (const char* word : {"Account", "Dept", "Journal"}) {
      for (int slot = 1; slot <= kMappingSlots; ++slot) l.fields.push_back(Text(SlotName(word, slot), 20));
    }
    // Only TypeOfTransaction is indexed; GLChart::Load reads the table in stored order.
    l.indexes = {{QStringLiteral("Ndex"), QStringLiteral("TypeOfTransaction")}};
    return l;
  }();
  return layout;
}

const TableLayout& ChartLayout() {
  // AccountCode and DepartmentCode are 8 wide, exactly the width RightAligned8 produces.
  static const TableLayout layout{
      {Text(QStringLiteral("AccountCode"), 8), Text(QStringLiteral("DepartmentCode"), 8),
       Text(QStringLiteral("AccountName"), 50)},
      {{QStringLiteral("Ndex"), QStringLiteral("AccountCode")}}};
  return layout;
}

const TableLayout& JournalLayout() {
  static const TableLayout layout{
      {Text(QStringLiteral("LocalTRNNumber"), 20), Text(QStringLiteral("AccCode"), 8),
       Text(QStringLiteral("DepCode"), 8), Text(QStringLiteral("Description"), 100),
       Double(QStringLiteral("TransAmount"))},
      {{QStringLiteral("Ndex"), QStringLiteral("LocalTRNNumber")}}};
  return layout;
}

// A text field refuses "": a blank one is stored as one blank, as the GL server leaves it.
dao::Value Stored(const QString& text) {
  // Readers that trim, such as GLChart::Load, see the single blank as blank again.
  return dao::Value::text(text.isEmpty() ? QStringLiteral(" ") : text);
}

dao::Status AddRow(dao::Database& db, const QString& table,
                   const std::vector<std::pair<QString, dao::Value>>& values) {
  auto rs = db.openRecordset(table);
  if (!rs.ok()) return rs.error();
  // Each step runs only while the ones before it succeeded, so the first failing status is
  // returned; once the table has opened, the recordset is closed in every case.
  dao::Status status = rs->addNew();
  for (const auto& [name, value] : values) {
    if (status.ok()) status = rs->setValue(name, value);
  }
  if (status.ok()) status = rs->update();
  rs->close();
  return status;
}

}  // namespace

dao::Result<dao::Database> CreateGLFile(dao::Engine& engine, const QString& path, const QString& password) {
  return engine.defaultWorkspace().createDatabase(path, kLocale, password);
}

dao::Status CreateMappingTable(dao::Database& db, const QString& table) {
  return database::CreateTable(db, table, MappingLayout());
}

dao::Status CreateChartTable(dao::Database& db, const QString& table) {
  return database::CreateTable(db, table, ChartLayout());
}

dao::Status CreateJournalTable(dao::Database& db, const QString& table) {
  return database::CreateTable(db, table, JournalLayout());
}

dao::Status AddMappingRow(dao::Database& db, const QString& table, const MappingRow& row) {
  // An empty warehouse is written as 20 blanks, which fill the whole field; any other warehouse is
  // stored as it is given.
  std::vector<std::pair<QString, dao::Value>> values{
      {QStringLiteral("TypeOfTransaction"), dao::Value::integer(row.type)},
      {QStringLiteral("WareHouseCode"), Stored(row.warehouse.isEmpty() ? QString(20, QLatin1Char(' ')) : row.warehouse)},
      {QStringLiteral("PGPSelection"), dao::Value::integer(row.level)},
      {QStringLiteral("PGPCode"), Stored(row.code)}};
  for (int i = 0; i < kMappingSlots; ++i) {
    values.emplace_back(SlotName("Account", i + 1), Stored(row.account[i]));
    values.emplace_back(SlotName("Dept", i + 1), Stored(row.dept[i]));
    values.emplace_back(SlotName("Journal", i + 1), Stored(row.journal[i]));
  }
  return AddRow(db, table, values);
}

dao::Status AddChartAccount(dao::Database& db, const QString& table, const QString& account,
                            const QString& department) {
  // Stored is not needed here, because RightAligned8 never gives an empty text: an empty code
  // becomes 8 blanks.
  return AddRow(db, table,
                {{QStringLiteral("AccountCode"), dao::Value::text(RightAligned8(account))},
                 {QStringLiteral("DepartmentCode"), dao::Value::text(RightAligned8(department))}});
}

dao::Status AddJournalLine(dao::Database& db, const QString& table, const JournalLine& line) {
  // The document and description pass through Stored, so a blank one becomes a single blank; the
  // codes are right-aligned the same way GLJournal::Key pads them.
  return AddRow(db, table,
                {{QStringLiteral("LocalTRNNumber"), Stored(line.document)},
                 {QStringLiteral("AccCode"), dao::Value::text(RightAligned8(line.account))},
                 {QStringLiteral("DepCode"), dao::Value::text(RightAligned8(line.department))},
                 {QStringLiteral("Description"), Stored(line.description)},
                 {QStringLiteral("TransAmount"), dao::Value::dbl(line.amount)}});
}

}  // namespace si::gl
