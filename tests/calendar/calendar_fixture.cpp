/*
 * Test helpers for calendar tables. CalendarFiles opens program files through the fixture's
 * protocol, writes year tables from Week rows, builds runs of weekly rows, and reads tables back
 * as InternationalWeek lists or index descriptions. These let tests compare copies against what
 * CreateYearTable makes. LockHolder opens a file in a separate engine and holds a transaction on
 * it until released.
 */
#include "calendar/calendar_fixture.h"

#include "calendar/calendar_tables.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/workspace.h"
#include "text/day_serial.h"

namespace si::calendar::testing {

// A separate engine_ keeps this transaction apart from the engine under test. If opening or
// beginning fails, tx_ stays empty, holding() is false, and callers skip.
LockHolder::LockHolder(const QString& path, const QString& password) {
  auto db = engine_.defaultWorkspace().openDatabase(path, dao::OpenMode::Shared, password);
  if (db.ok()) {
    db_ = *db;
    auto tx = db_.beginTransaction();
    if (tx.ok()) tx_.emplace(std::move(*tx));
  }
}

// A failed open is recorded as a non-fatal expectation and yields a default Database, so the test
// can go on and report further failures.
dao::Database CalendarFiles::open(const database::DataFile& file) {
  auto opened = f.protocol->Open(file);
  EXPECT_TRUE(opened.ok()) << opened.error().description.toStdString();
  return opened.ok() ? *opened : dao::Database();
}

void CalendarFiles::writeYear(dao::Database& db, const QString& tableName, const std::vector<Week>& weeks) {
  ASSERT_TRUE(CreateYearTable(db, tableName).ok());
  auto rows = db.openRecordset(tableName);
  ASSERT_TRUE(rows.ok());
  for (const Week& w : weeks) {
    ASSERT_TRUE(rows->addNew().ok());
    ASSERT_TRUE(rows->setValue(QStringLiteral("StartDate"), dao::Value::date(text::DayNumber(w.start))).ok());
    // The last day is start + days - 1: a 7-day week starting 28 Dec 2003 ends 3 Jan 2004.
    ASSERT_TRUE(rows->setValue(QStringLiteral("EndDate"),
                               dao::Value::date(text::DayNumber(w.start.addDays(w.days - 1))))
                    .ok());
    ASSERT_TRUE(rows->setValue(QStringLiteral("ClosingReport"), dao::Value(w.closing ? 1 : 0)).ok());
    ASSERT_TRUE(rows->setValue(QStringLiteral("LocalPeriodWeek"), dao::Value(w.place)).ok());
    ASSERT_TRUE(rows->setValue(QStringLiteral("LocalPeriodMonth"), dao::Value(w.month)).ok());
    ASSERT_TRUE(rows->setValue(QStringLiteral("InternationalWeek"), dao::Value(w.week)).ok());
    ASSERT_TRUE(rows->update().ok());
  }
  rows->close();
}

std::vector<Week> CalendarFiles::Weeks(int from, int to, const QDate& firstStart, int month) {
  std::vector<Week> weeks;
  for (int k = from; k <= to; ++k) {
    // Row k starts 7·(k−from) days after firstStart. With a month set, place counts 1, 2, 3… from
    // the first row; Weeks(1, 3, d, 3) gives places 1, 2, 3, and month 0 leaves every place at 0.
    weeks.push_back({k, firstStart.addDays(7 * (k - from)), 7, month, month ? k - from + 1 : 0, false});
  }
  return weeks;
}

std::optional<std::vector<int>> CalendarFiles::WeeksOf(dao::Database& db, const QString& tableName) {
  auto rows = db.openRecordset(tableName);
  if (!rows.ok()) return std::nullopt;
  std::vector<int> weeks;
  for (; !rows->eof(); (void)rows->moveNext()) {
    // A null InternationalWeek reads as -1; moveNext's status is discarded, and the loop ends on
    // eof.
    weeks.push_back(rows->value(QStringLiteral("InternationalWeek"))->toLongOr(-1));
  }
  rows->close();
  return weeks;
}

std::string CalendarFiles::IndexesOf(dao::Database& db, const QString& tableName) {
  auto def = db.tableDef(tableName);
  if (!def.ok()) return {};
  QStringList indexes;
  for (const dao::Index& index : def->indexes()) {
    QStringList fields;
    for (const dao::IndexField& field : index.fields)
      fields << field.name + (field.descending ? " desc" : "");
    indexes << index.name + u'(' + fields.join(QStringLiteral(", ")) + u')' +
                   (index.unique ? " unique" : "") + (index.primary ? " primary" : "");
  }
  return indexes.join(QStringLiteral("; ")).toStdString();
}

std::string CalendarFiles::YearTableIndexes(dao::Database& db) {
  // A scratch name for a table that is created only to read its indexes and then dropped.
  const QString scratch = QStringLiteral("Year9999");
  EXPECT_TRUE(CreateYearTable(db, scratch).ok());
  const std::string indexes = IndexesOf(db, scratch);
  EXPECT_TRUE(db.dropTable(scratch).ok());
  EXPECT_FALSE(indexes.empty()) << "a year table is made with an index";
  return indexes;
}

}  // namespace si::calendar::testing
