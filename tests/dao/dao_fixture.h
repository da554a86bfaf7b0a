#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <memory>

#include "dao/database.h"
#include "dao/engine.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "dao/workspace.h"
#include "support/temp_program_folder.h"

#include <ostream>

// Readable QString output in test failures.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace dao::test {

inline const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

// Fails the test with the error's description when a result is not ok.
#define DAO_ASSERT_OK(expr)                                                                        \
  do {                                                                                             \
    const auto& daoResult_ = (expr);                                                               \
    ASSERT_TRUE(daoResult_.ok()) << #expr << ": " << daoResult_.error().description.toStdString(); \
  } while (0)

#define DAO_EXPECT_OK(expr)                                                                        \
  do {                                                                                             \
    const auto& daoResult_ = (expr);                                                               \
    EXPECT_TRUE(daoResult_.ok()) << #expr << ": " << daoResult_.error().description.toStdString(); \
  } while (0)

// The error code of a failed result (a test failure when it succeeded).
template <class R>
ErrorCode codeOf(const R& result) {
  EXPECT_FALSE(result.ok()) << "expected a failure";
  return result.ok() ? ErrorCode::IoError : result.error().code;
}

// A temporary program folder with an engine and one database file "Data.db" (password "pw").
class DaoTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  QString file(const QString& relative) const { return folder_.file(relative); }
  Database create(const QString& relative, const QString& password = QStringLiteral("pw"));
  Database open(const QString& relative, OpenMode mode = OpenMode::Shared,
                const QString& password = QStringLiteral("pw"));

  // Opens Data.db again as db_, under a new engine whose snapshots keep at most `budget` bytes in memory.
  void useSnapshotBudget(std::size_t budget);
  // Table `name` (Code Text(10), Amount Double, Qty Integer) made through the object model.
  void makeItems(Database& database, const QString& name = QStringLiteral("Items"));
  void addItem(Database& database, const QString& table, const QString& code, double amount, int qty);
  // The Code of every row of a recordset, walking from the current row to EOF.
  QStringList codes(Recordset& rs, const QString& field = QStringLiteral("Code"));
  QStringList codesOf(Database& database, const QString& table);

  si::test::TempProgramFolder folder_;
  std::unique_ptr<Engine> engine_;
  Database db_;
};

}  // namespace dao::test
