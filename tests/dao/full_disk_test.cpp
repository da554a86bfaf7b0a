#include <sqlite3.h>

#include <QFileInfo>

#include <string>

#include "dao/internal/database_state.h"
#include "dao/resume.h"
#include "dao_fixture.h"
#include "support/warning_log.h"

namespace dao::test {
namespace {

// A file on a full disk: the caller gets the engine's usual error, and the log says once per episode
// that the disk is full and which file. SQLite's page cap (max_page_count) refuses a write that would
// grow the file as a full disk does (SQLITE_FULL).
class DaoFullDisk : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    makeItems(db_);
  }

  // Caps the file of `database` at its present size (on its connection, until that closes).
  static void capAtPresentSize(Database& database) {
    sqlite3* raw = internal::Access::state(database)->conn->db();
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA page_count", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const std::string pages = std::to_string(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    setCap(database, pages);
  }
  static void lift(Database& database) { setCap(database, "1073741823"); }
  static void setCap(Database& database, const std::string& pages) {
    sqlite3* raw = internal::Access::state(database)->conn->db();
    const std::string sql = "PRAGMA max_page_count = " + pages;
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  }

  static Status write(Database& database, const QString& code) {
    Result<Recordset> rs = database.openRecordset(QStringLiteral("Items"));
    if (!rs) return rs.error();
    Resume r;
    r(rs->addNew());
    r(rs->setValue(QStringLiteral("Code"), code));
    r(rs->update());
    return r.failed() ? Status(r.last()) : Status();
  }
  // Makes tables until one is refused; that refusal. Each new table takes a page of its own, so once the
  // few free pages are used the next one cannot fit under the cap.
  static Error fillUp(Database& database) {
    for (int i = 0; i < 100; ++i) {
      if (Status s = database.execute(QStringLiteral("CREATE TABLE Fill%1 (X Integer)").arg(i)); !s)
        return s.error();
    }
    ADD_FAILURE() << "the file never filled";
    return makeError(ErrorCode::ObjectClosed);
  }

  QString dataPath() const { return QFileInfo(file(QStringLiteral("Data.db"))).canonicalFilePath(); }
  static QStringList fullDiskLines(const si::test::WarningLog& log) {
    return log.lines().filter(QStringLiteral("the disk is full"));
  }
};

TEST_F(DaoFullDisk, TheLogSaysOncePerEpisodeThatTheDiskIsFullAndWhichFile) {
  si::test::WarningLog log;
  capAtPresentSize(db_);
  const Error refused = fillUp(db_);
  // What callers keep as their last error text and send on stays the engine's words.
  EXPECT_EQ(refused.code, ErrorCode::IoError);
  EXPECT_EQ(refused.number, 3043);
  EXPECT_EQ(refused.description, QStringLiteral("Disk or network error."));
  ASSERT_EQ(fullDiskLines(log).size(), 1) << log.lines().join('\n').toStdString();
  EXPECT_TRUE(log.holds({QStringLiteral("si.dao: "), QStringLiteral("the disk is full"), dataPath()}))
      << log.lines().join('\n').toStdString();

  // More refusals in the same episode, alone and inside a transaction, add nothing.
  EXPECT_EQ(fillUp(db_).code, ErrorCode::IoError);
  {
    Result<Transaction> tx = db_.beginTransaction();
    DAO_ASSERT_OK(tx);
    EXPECT_EQ(fillUp(db_).code, ErrorCode::IoError);
    (void)tx->commit();  // a commit that writes nothing is no sign of room
  }
  EXPECT_EQ(fullDiskLines(log).size(), 1) << log.lines().join('\n').toStdString();

  // A committed write ends the episode; the next refusal starts another.
  lift(db_);
  DAO_ASSERT_OK(write(db_, QStringLiteral("ROOM")));
  capAtPresentSize(db_);
  EXPECT_EQ(fillUp(db_).code, ErrorCode::IoError);
  EXPECT_EQ(fullDiskLines(log).size(), 2) << log.lines().join('\n').toStdString();
}

TEST_F(DaoFullDisk, AnEpisodeOutlivesTheConnectionsOfTheFile) {
  si::test::WarningLog log;
  capAtPresentSize(db_);
  (void)fillUp(db_);
  db_ = Database();  // the file's last handle: its connection closes
  db_ = open(QStringLiteral("Data.db"));
  capAtPresentSize(db_);
  EXPECT_EQ(fillUp(db_).code, ErrorCode::IoError);
  EXPECT_EQ(fullDiskLines(log).size(), 1) << log.lines().join('\n').toStdString();

  lift(db_);
  DAO_ASSERT_OK(write(db_, QStringLiteral("ROOM")));
  capAtPresentSize(db_);
  (void)fillUp(db_);
  EXPECT_EQ(fullDiskLines(log).size(), 2) << log.lines().join('\n').toStdString();
}

// A transaction spanning files cannot tell which of them found no room: the log names them all.
TEST_F(DaoFullDisk, ARefusalInATransactionOverAttachedFilesNamesThemAll) {
  Database other = create(QStringLiteral("Other.db"));
  si::test::WarningLog log;
  Result<Transaction> tx = db_.beginTransaction({other});
  DAO_ASSERT_OK(tx);
  capAtPresentSize(db_);
  EXPECT_EQ(fillUp(db_).code, ErrorCode::IoError);
  EXPECT_TRUE(log.holds({QStringLiteral("the disk is full"), dataPath(),
                         QFileInfo(file(QStringLiteral("Other.db"))).canonicalFilePath()}))
      << log.lines().join('\n').toStdString();
}

}  // namespace
}  // namespace dao::test
