#include <sqlite3.h>

#include <QDir>

#include <string>

#include "dao/internal/database_state.h"
#include "dao/resume.h"
#include "dao_fixture.h"

namespace dao::test {
namespace {

const QString kHistory = QStringLiteral("Year's/History.db");

class DaoTransactions : public DaoTest {
 protected:
  void SetUp() override {
    DaoTest::SetUp();
    makeItems(db_);
    addItem(db_, "Items", "A", 1, 1);
    // A folder name with an apostrophe: files are attached by a bound path.
    ASSERT_TRUE(QDir(folder_.path()).mkdir("Year's"));
    history_ = create(kHistory, "local");
    makeItems(history_, "Log");
    addItem(history_, "Log", "H", 1, 1);
  }
  Database history_;
};

TEST_F(DaoTransactions, RollsBackUnlessCommitted) {
  {
    Result<Transaction> tx = db_.beginTransaction();
    DAO_ASSERT_OK(tx);
    EXPECT_EQ(openTransactionCount(), 1);
    addItem(db_, "Items", "B", 2, 2);
    EXPECT_EQ(codesOf(db_, "Items"), (QStringList{"A", "B"})) << "visible inside the transaction";
  }
  EXPECT_EQ(openTransactionCount(), 0);
  EXPECT_EQ(codesOf(db_, "Items"), QStringList{"A"});
  {
    Result<Transaction> tx = db_.beginTransaction();
    addItem(db_, "Items", "C", 3, 3);
    DAO_ASSERT_OK(tx->commit());
    EXPECT_FALSE(tx->isActive());
    EXPECT_EQ(codeOf(tx->commit()), ErrorCode::ObjectClosed);
  }
  EXPECT_EQ(codesOf(db_, "Items"), (QStringList{"A", "C"}));
  {
    Result<Transaction> tx = db_.beginTransaction();
    DAO_ASSERT_OK(db_.execute("DELETE * FROM Items"));
    EXPECT_TRUE(codesOf(db_, "Items").isEmpty());
  }
  EXPECT_EQ(codesOf(db_, "Items"), (QStringList{"A", "C"})) << "an emptied table comes back";
}

TEST_F(DaoTransactions, NestedTransactionsAreSavepoints) {
  Result<Transaction> outer = db_.beginTransaction();
  DAO_ASSERT_OK(outer);
  addItem(db_, "Items", "B", 2, 2);
  {
    Database other = open("Data.db");
    Result<Transaction> inner = other.beginTransaction();
    DAO_ASSERT_OK(inner);
    addItem(other, "Items", "X", 9, 9);
  }
  {
    Result<Transaction> inner = db_.beginTransaction();
    addItem(db_, "Items", "C", 3, 3);
    DAO_ASSERT_OK(inner->commit());
  }
  DAO_ASSERT_OK(outer->commit());
  EXPECT_EQ(codesOf(db_, "Items"), (QStringList{"A", "B", "C"}));
}

TEST_F(DaoTransactions, DdlRolledBackLeavesTheCatalogAsItWas) {
  {
    Result<Transaction> tx = db_.beginTransaction();
    DAO_ASSERT_OK(db_.execute("Select * INTO ItemsCopy FROM Items"));
    DAO_ASSERT_OK(db_.dropTable("Items"));
    EXPECT_EQ(*db_.tableNames(), QStringList{"ItemsCopy"});
  }
  EXPECT_EQ(*db_.tableNames(), QStringList{"Items"});
  EXPECT_EQ(codesOf(db_, "Items"), QStringList{"A"});
  // The catalog keeps working after the rollback.
  DAO_ASSERT_OK(db_.execute("CREATE TABLE Other (X Integer)"));
  EXPECT_EQ(*db_.tableNames(), (QStringList{"Items", "Other"}));
}

TEST_F(DaoTransactions, AcrossTwoFilesRolledBackLeavesBothUnchanged) {
  Result<Recordset> logBefore = history_.openRecordset("Log");  // opened before the transaction
  {
    Result<Transaction> tx = db_.beginTransaction({history_});
    DAO_ASSERT_OK(tx);
    addItem(db_, "Items", "B", 2, 2);
    addItem(history_, "Log", "H2", 2, 2);
    DAO_ASSERT_OK(logBefore->edit());
    DAO_ASSERT_OK(logBefore->setValue("Qty", 42));
    DAO_ASSERT_OK(logBefore->update());
    DAO_ASSERT_OK(history_.execute("CREATE TABLE Extra (X Integer)"));
    EXPECT_EQ(codesOf(history_, "Log"), (QStringList{"H", "H2"}));
  }
  EXPECT_EQ(codesOf(db_, "Items"), QStringList{"A"});
  EXPECT_EQ(codesOf(history_, "Log"), QStringList{"H"});
  EXPECT_EQ(*history_.tableNames(), QStringList{"Log"});
  DAO_ASSERT_OK(logBefore->moveFirst());
  EXPECT_EQ(*logBefore->value("Qty"), Value::integer(1));
  // A fresh engine (another connection) sees the files as they were.
  Engine other;
  Database check = *other.defaultWorkspace().openDatabase(file(kHistory), OpenMode::Shared, "local");
  EXPECT_EQ(codesOf(check, "Log"), QStringList{"H"});
}

TEST_F(DaoTransactions, AcrossTwoFilesCommittedTogether) {
  {
    Result<Transaction> tx = db_.beginTransaction({history_});
    DAO_ASSERT_OK(tx);
    Result<Recordset> items = db_.openRecordset("Items");
    DAO_ASSERT_OK(items->deleteRow());
    addItem(history_, "Log", "A", 1, 1);
    DAO_ASSERT_OK(tx->commit());
  }
  EXPECT_EQ(codesOf(db_, "Items"), QStringList{});
  EXPECT_EQ(codesOf(history_, "Log"), (QStringList{"H", "A"}));
  Engine other;
  Database check = *other.defaultWorkspace().openDatabase(file(kHistory), OpenMode::Shared, "local");
  EXPECT_EQ(codesOf(check, "Log"), (QStringList{"H", "A"}));
  // The attachment ended with the transaction: the file is free for its own transactions again.
  Result<Transaction> own = history_.beginTransaction();
  DAO_ASSERT_OK(own);
  addItem(history_, "Log", "B", 1, 1);
  DAO_ASSERT_OK(own->commit());
}

// A savepoint rolls back what was written to every file of the outer transaction, also to files it
// does not name itself: what the layer remembers of those files goes too.
TEST_F(DaoTransactions, ASavepointRolledBackForgetsTheFirstRowsOfFilesItDidNotName) {
  addItem(history_, "Log", "K", 1, 1);
  const auto firstLog = [this] {
    Result<Recordset> rs =
        history_.openRecordset(Query("Log").where("Qty >= ?", {1}).firstRow(), RecordsetType::Dynaset);
    return rs.ok() ? codes(*rs) : QStringList{"<error>"};
  };
  Result<Transaction> outer = db_.beginTransaction({history_});
  DAO_ASSERT_OK(outer);
  EXPECT_EQ(firstLog(), QStringList{"H"});
  {
    Result<Transaction> inner = db_.beginTransaction();
    DAO_ASSERT_OK(inner);
    Result<Recordset> h =
        history_.openRecordset(Query("Log").where("Code = ?", {QString("H")}), RecordsetType::Dynaset);
    DAO_ASSERT_OK(h);
    DAO_ASSERT_OK(h->deleteRow());
    EXPECT_EQ(firstLog(), QStringList{"K"});
  }
  EXPECT_EQ(codesOf(history_, "Log"), (QStringList{"H", "K"}));
  EXPECT_EQ(firstLog(), QStringList{"H"});
  DAO_ASSERT_OK(outer->commit());
  EXPECT_EQ(firstLog(), QStringList{"H"});
}

// On a full disk or an I/O error inside a transaction SQLite rolls the whole transaction back by itself.
// The layer then refuses further writes on the connection with that error until the outer transaction
// ends, so nothing is committed row by row behind the caller's back, and the commit reports the error.
TEST_F(DaoTransactions, ATransactionSQLiteRolledBackByItselfRefusesWritesAndItsCommitFails) {
  sqlite3* raw = internal::Access::state(db_)->conn->db();
  const auto pragma = [raw](const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
  };
  const auto write = [this](const QString& code) -> Status {
    Result<Recordset> rs = db_.openRecordset("Items");
    if (!rs) return rs.error();
    Resume r;
    r(rs->addNew());
    r(rs->setValue("Code", code));
    r(rs->update());
    return r.failed() ? Status(r.last()) : Status();
  };

  Result<Transaction> outer = db_.beginTransaction();
  DAO_ASSERT_OK(outer);
  DAO_ASSERT_OK(write("B"));
  Error failure;
  {
    Result<Transaction> inner = db_.beginTransaction();
    DAO_ASSERT_OK(inner);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA page_count", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    const std::string pages = std::to_string(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    pragma("PRAGMA max_page_count = " + pages);
    Status full;
    for (int i = 0; i < 5000 && full.ok(); ++i) full = write(QStringLiteral("F%1").arg(i));
    ASSERT_FALSE(full.ok()) << "the file never filled";
    failure = full.error();
    pragma("PRAGMA max_page_count = 1073741823");

    const Status after = write("C");
    ASSERT_FALSE(after.ok()) << "a write after the rollback ran on its own";
    EXPECT_EQ(after.error().code, failure.code);
    EXPECT_EQ(after.error().description, failure.description);
    EXPECT_EQ(codeOf(db_.beginTransaction()), failure.code) << "a new savepoint would start afresh";
    EXPECT_EQ(codeOf(db_.execute("CREATE TABLE Other (X Integer)")), failure.code);
    EXPECT_EQ(codeOf(inner->commit()), failure.code);
  }
  const Status committed = outer->commit();
  ASSERT_FALSE(committed.ok());
  EXPECT_EQ(committed.error().code, failure.code);
  EXPECT_EQ(committed.error().description, failure.description);
  EXPECT_EQ(codesOf(db_, "Items"), QStringList{"A"});
  EXPECT_EQ(*db_.tableNames(), QStringList{"Items"});

  // Once the outer transaction has ended the connection writes as before.
  Result<Transaction> next = db_.beginTransaction();
  DAO_ASSERT_OK(next);
  DAO_ASSERT_OK(write("D"));
  DAO_ASSERT_OK(next->commit());
  DAO_ASSERT_OK(write("E"));
  EXPECT_EQ(codesOf(db_, "Items"), (QStringList{"A", "D", "E"}));
}

TEST_F(DaoTransactions, CopyToAnotherFileInsideATransaction) {
  {
    Result<Transaction> tx = db_.beginTransaction();
    DAO_ASSERT_OK(db_.copyTable("Items", history_, "Archive"));
    DAO_ASSERT_OK(db_.dropTable("Items"));
  }
  EXPECT_EQ(*db_.tableNames(), QStringList{"Items"});
  {
    Result<Transaction> tx = db_.beginTransaction({history_});
    DAO_ASSERT_OK(db_.copyTable("Items", history_, "Archive"));
    DAO_ASSERT_OK(db_.dropTable("Items"));
    DAO_ASSERT_OK(tx->commit());
  }
  EXPECT_EQ(*db_.tableNames(), QStringList{});
  EXPECT_EQ(codesOf(history_, "Archive"), QStringList{"A"});
}

// A copy between two files each inside a transaction of its own would read the source as last
// committed and miss what its transaction wrote, nor could it write through the source's transaction
// to a file another transaction holds: it is refused, and nothing is made.
TEST_F(DaoTransactions, CopyBetweenTwoFilesEachInATransactionOfItsOwnIsRefused) {
  struct Case {
    const char* name;
    Database* source;
    const char* table;
    Database* destination;
  };
  const Case cases[] = {{"ItemsToHistory", &db_, "Items", &history_}, {"LogToItems", &history_, "Log", &db_}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Transaction> reading = c.source->beginTransaction();
    DAO_ASSERT_OK(reading);
    addItem(*c.source, c.table, "NEW", 2, 2);
    Result<Transaction> writing = c.destination->beginTransaction();
    DAO_ASSERT_OK(writing);
    const Status copied = c.source->copyTable(c.table, *c.destination, "Copy");
    ASSERT_FALSE(copied.ok());
    EXPECT_EQ(copied.error().code, ErrorCode::FileInUse);
    EXPECT_EQ(*c.destination->tableExists("Copy"), false);
    DAO_ASSERT_OK(writing->commit());
    DAO_ASSERT_OK(reading->commit());
    EXPECT_EQ(*c.destination->tableExists("Copy"), false);
  }
  // One transaction open: the copy reads what it wrote.
  Result<Transaction> reading = db_.beginTransaction();
  addItem(db_, "Items", "LAST", 3, 3);
  DAO_ASSERT_OK(db_.copyTable("Items", history_, "Copy"));
  DAO_ASSERT_OK(reading->commit());
  EXPECT_EQ(codesOf(history_, "Copy"), (QStringList{"A", "NEW", "LAST"}));
}

// Every file joined to a transaction keeps the journal and the syncing of a file opened on its own:
// one rollback journal behaviour for the file, whichever connection writes it.
TEST_F(DaoTransactions, AttachedFilesJournalAndSyncAsTheMainFile) {
  const auto settings = [](Database& db) {
    sqlite3* raw = internal::Access::state(db)->conn->db();
    const auto one = [raw](const std::string& sql) {
      sqlite3_stmt* stmt = nullptr;
      QString out = "<error>";
      if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
      sqlite3_finalize(stmt);
      return out;
    };
    QStringList out;
    sqlite3_stmt* list = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(raw, "PRAGMA database_list", -1, &list, nullptr), SQLITE_OK);
    while (sqlite3_step(list) == SQLITE_ROW) {
      const std::string schema = reinterpret_cast<const char*>(sqlite3_column_text(list, 1));
      if (schema == "temp") continue;
      out << QString::fromStdString(schema == "main" ? schema : "attached") + ' ' +
                 one("PRAGMA \"" + schema + "\".journal_mode") + ' ' +
                 one("PRAGMA \"" + schema + "\".synchronous");
    }
    sqlite3_finalize(list);
    return out;
  };
  const QStringList both{"main truncate 2", "attached truncate 2"};
  {
    Result<Transaction> tx = db_.beginTransaction({history_});
    DAO_ASSERT_OK(tx);
    EXPECT_EQ(settings(db_), both);
    DAO_ASSERT_OK(tx->commit());
  }
  ASSERT_TRUE(QDir(folder_.path()).mkdir("Other"));
  Database other = create("Other/Other.db");
  makeItems(other, "Log");
  {
    // The file copied from is attached to the transaction's connection for the copy.
    Result<Transaction> tx = history_.beginTransaction();
    DAO_ASSERT_OK(tx);
    DAO_ASSERT_OK(other.copyTable("Log", history_, "FromOther"));
    EXPECT_EQ(settings(history_), both);
    DAO_ASSERT_OK(tx->commit());
  }
  {
    // The file copied to joins the transaction of the file copied from.
    Result<Transaction> tx = history_.beginTransaction();
    DAO_ASSERT_OK(tx);
    DAO_ASSERT_OK(history_.copyTable("Log", other, "FromHistory"));
    EXPECT_EQ(settings(history_), both);
    DAO_ASSERT_OK(tx->commit());
  }
  EXPECT_EQ(codesOf(history_, "FromOther"), QStringList{});
  EXPECT_EQ(codesOf(other, "FromHistory"), QStringList{"H"});
}

TEST_F(DaoTransactions, RefusedBeginnings) {
  Database ro = open(kHistory, OpenMode::ReadOnly, "local");
  EXPECT_EQ(codeOf(ro.beginTransaction()), ErrorCode::ReadOnly);
  EXPECT_EQ(codeOf(db_.beginTransaction({ro})), ErrorCode::ReadOnly);
  Result<Transaction> own = history_.beginTransaction();
  DAO_ASSERT_OK(own);
  EXPECT_EQ(codeOf(db_.beginTransaction({history_})), ErrorCode::FileInUse);
  EXPECT_EQ(openTransactionCount(), 1);
  own->rollback();
  EXPECT_EQ(openTransactionCount(), 0);
  assertNoOpenTransaction();
}

TEST_F(DaoTransactions, CloseAllEndsAnOpenTransaction) {
  Result<Transaction> tx = db_.beginTransaction({history_});
  addItem(db_, "Items", "B", 2, 2);
  engine_->closeAll();
  EXPECT_FALSE(tx->isActive());
  EXPECT_EQ(codeOf(tx->commit()), ErrorCode::ObjectClosed);
  tx->rollback();
  Database reopened = open("Data.db");
  EXPECT_EQ(codesOf(reopened, "Items"), QStringList{"A"});
}

}  // namespace
}  // namespace dao::test
