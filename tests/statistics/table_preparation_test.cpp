/*
 * Tests that preparing the sales-data tables at a handshake makes a period table and a year table
 * for each sales-data kind in the slot's invoice work database. It also checks that each upgrade
 * hook runs once per table, in a fixed order, and that a later run keeps the rows already in those
 * tables. Two failure paths are covered: a period with no valid current week, and a next-year
 * history file that cannot be created. In neither may an upgrade hook run or a sales-data table be
 * left behind.
 */
#include <gtest/gtest.h>
#include <QDir>

#include "dao/tabledef.h"
#include "statistics/statistics_files.h"
#include "statistics/table_preparation.h"

namespace si::statistics::test {
namespace {

// Records which upgrade ran on which table.
struct RecordingUpgrades : SalesDataTableUpgrades {
  // Each entry is "<upgrade> <table>", so one vector checks both which hook ran and on which
  // table, in the order of the calls.
  std::vector<QString> calls;
  dao::Status record(const char* upgrade, const QString& table) {
    calls.push_back(QString::fromLatin1(upgrade) + QLatin1Char(' ') + table);
    // A default status; the tests assert that preparation succeeds with it.
    return {};
  }
  dao::Status AddBonusColumnsToSalesDataPeriod(dao::Database&, const QString& table) override {
    return record("BonusPeriod", table);
  }
  dao::Status AddOtherFixDiscountColumnsToSalesDataPeriod(dao::Database&, const QString& table) override {
    return record("OtherPeriod", table);
  }
  dao::Status AddBonusColumnsToSalesDataYear(dao::Database&, const QString& table) override {
    return record("BonusYear", table);
  }
  dao::Status AddOtherFixDiscountColumnsToSalesDataYear(dao::Database&, const QString& table) override {
    return record("OtherYear", table);
  }
};

// The invoice slot of the handshake; the same index selects the work database whose tables are
// checked.
constexpr int kHandshakeSlot = 0;

// Builds the call order the preparation must produce. First comes the period upgrade for each
// kind's period table of code 20260302, then the year upgrade for each kind's year table of 2026,
// both in kSalesDataKinds order.
std::vector<QString> Expected(const char* periodUpgrade, const char* yearUpgrade) {
  std::vector<QString> calls;
  for (SalesDataKind kind : kSalesDataKinds) {
    calls.push_back(QString::fromLatin1(periodUpgrade) + QLatin1Char(' ') +
                    PeriodTableName(kind, QStringLiteral("20260302")));
  }
  for (SalesDataKind kind : kSalesDataKinds) {
    calls.push_back(QString::fromLatin1(yearUpgrade) + QLatin1Char(' ') +
                    YearTableName(kind, QStringLiteral("2026")));
  }
  return calls;
}

TEST(TablePreparationTest, TheHandshakeMakesTheTenTablesOnceAndUpgradesEach) {
  StatisticsFiles files;
  RecordingUpgrades upgrades;
  ASSERT_TRUE(PrepareSalesDataTablesWithBonusColumns(files.openers, kHandshakeSlot, &upgrades).ok());
  ASSERT_TRUE(
      PrepareSalesDataTablesWithOtherFixDiscountColumns(files.openers, kHandshakeSlot, &upgrades).ok());
  std::vector<QString> expected = Expected("BonusPeriod", "BonusYear");
  // The bonus run finishes all its tables before the other-fix-discount run starts, so its calls
  // come first in the expected list.
  for (const QString& call : Expected("OtherPeriod", "OtherYear")) expected.push_back(call);
  EXPECT_EQ(upgrades.calls, expected);

  dao::Database& history = files.openers.invoice()[kHandshakeSlot].InvoiceWorkDb;
  for (SalesDataKind kind : kSalesDataKinds) {
    dao::Result<dao::TableDef> period = history.tableDef(PeriodTableName(kind, QStringLiteral("20260302")));
    dao::Result<dao::TableDef> year = history.tableDef(YearTableName(kind, QStringLiteral("2026")));
    ASSERT_TRUE(period.ok() && year.ok());
    // The recording hooks add no columns, so these counts are what the preparation itself creates:
    // 29 fields per period table and 183 per year table.
    EXPECT_EQ(period->fields().size(), 29u);
    EXPECT_EQ(year->fields().size(), 183u);
  }

  // A second handshake in the same week finds them all and keeps their rows.
  files.stage(Header{}, {Line{}});
  // Posting a staged header with one line puts a row in the period tables, which the rerun must
  // neither drop nor recreate.
  ASSERT_TRUE(files.post().ok());
  // A null upgrades pointer is passed here; the run must still succeed.
  ASSERT_TRUE(PrepareSalesDataTablesWithBonusColumns(files.openers, kHandshakeSlot, nullptr).ok());
  EXPECT_EQ(files.periodRows(SalesDataKind::Geo).size(), 1u);
}

TEST(TablePreparationTest, WithoutACurrentWeekNothingIsPrepared) {
  StatisticsFiles files;
  RecordingUpgrades upgrades;
  struct Week {
    int week;
    int month;
  };
  // Week 0, months 13 and 0, and week 4 are each expected to fail; the streamed pair names the
  // case that did not.
  for (const Week w : {Week{0, 3}, Week{2, 13}, Week{2, 0}, Week{4, 3}}) {
    files.period.LocalPeriodWeek = w.week;
    files.period.LocalPeriodMonth = static_cast<qint16>(w.month);
    EXPECT_FALSE(PrepareSalesDataTablesWithBonusColumns(files.openers, kHandshakeSlot, &upgrades).ok())
        << w.week << " " << w.month;
  }
  // Every failing case must stop before any upgrade hook runs and before any table whose name
  // contains SalesData is created.
  EXPECT_TRUE(upgrades.calls.empty());
  const QStringList tables = files.history.tableNames().value();
  for (const QString& table : tables) {
    EXPECT_FALSE(table.contains(QStringLiteral("SalesData"))) << table.toStdString();
  }
}

TEST(TablePreparationTest, AHistoryFileThatDoesNotOpenStopsThePreparation) {
  StatisticsFiles files;
  RecordingUpgrades upgrades;
  // Prepared once for 2026; then the next year's file cannot be made (a folder stands in its place).
  ASSERT_TRUE(PrepareSalesDataTablesWithBonusColumns(files.openers, kHandshakeSlot, nullptr).ok());
  const QString blocked = files.f.protocol->PathOf(database::FileOpeners::SvTrnSI(QStringLiteral("2027")));
  ASSERT_TRUE(QDir().mkpath(blocked));
  // Closing-group codes in 2027 make the preparation need the 2027 history file, which the folder
  // at its path keeps from being made.
  files.period.ClosingGroupPeriodCodes = {QStringLiteral("20270301"), QStringLiteral("20270302")};
  EXPECT_FALSE(PrepareSalesDataTablesWithBonusColumns(files.openers, kHandshakeSlot, &upgrades).ok());
  EXPECT_TRUE(upgrades.calls.empty());
  // Nothing of 2027 went into the 2026 file the handle still held.
  const QStringList tables = files.history.tableNames().value();
  // By the naming that Expected uses, a name ending in 2027 would be a year table and one
  // containing 202703 a period table of that year.
  for (const QString& table : tables) {
    EXPECT_FALSE(table.endsWith(QStringLiteral("2027")) || table.contains(QStringLiteral("202703")))
        << table.toStdString();
  }
}

}  // namespace
}  // namespace si::statistics::test
