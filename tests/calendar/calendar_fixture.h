#pragma once

#include <QDate>
#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "dao/database.h"
#include "dao/engine.h"
#include "dao/transaction.h"
#include "database/openers.h"
#include "support/database_fixture.h"

namespace si::calendar::testing {

// One row of a year table as a test writes it.
struct Week {
  int week;  // InternationalWeek
  QDate start;
  int days = 7;   // the row ends start + days - 1
  int month = 0;  // LocalPeriodMonth
  int place = 0;  // LocalPeriodWeek
  bool closing = false;
};

// MainSI and SvrSumSI of a temporary program folder.
struct CalendarFiles {
  test::DatabaseFixture f;

  dao::Database mainSI() { return open(database::FileOpeners::MainSI()); }
  dao::Database svrSumSI() { return open(database::FileOpeners::SvrSumSI()); }
  dao::Database open(const database::DataFile& file);

  // Creates tableName (a year table) and adds the rows in order.
  void writeYear(dao::Database& db, const QString& tableName, const std::vector<Week>& weeks);
  // Weeks 1..n of `year` starting on `firstStart`, every 7 days, all in period month `month`, unassigned
  // when month is 0.
  static std::vector<Week> Weeks(int from, int to, const QDate& firstStart, int month = 0);

  // InternationalWeek of every row in stored order; nullopt when the table does not open.
  static std::optional<std::vector<int>> WeeksOf(dao::Database& db, const QString& tableName);

  // The table's indexes as "name(field, ...)" with "unique"/"primary" marks, in catalog order, joined
  // by "; "; "" when it has none or does not open.
  static std::string IndexesOf(dao::Database& db, const QString& tableName);
  // The indexes CreateYearTable gives a year table, read from one it makes and drops again in db.
  static std::string YearTableIndexes(dao::Database& db);
};

// Another process holding a file for writing (a transaction from a second engine): writes to it fail
// until release().
class LockHolder {
 public:
  LockHolder(const QString& path, const QString& password);
  bool holding() const { return tx_.has_value() && tx_->isActive(); }
  void release() { tx_.reset(); }

 private:
  dao::Engine engine_;
  dao::Database db_;
  std::optional<dao::Transaction> tx_;
};

// Runs a task that completes without suspending and returns its result.
template <class T>
T RunNow(QCoro::Task<T> task) {
  std::optional<T> result;
  auto store = [](QCoro::Task<T> t, std::optional<T>* out) -> QCoro::Task<> { *out = co_await std::move(t); };
  auto done = store(std::move(task), &result);
  EXPECT_TRUE(result.has_value()) << "the task suspended";
  return *result;
}

}  // namespace si::calendar::testing
