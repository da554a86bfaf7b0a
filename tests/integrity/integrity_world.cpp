/*
 * Helpers behind IntegrityWorld. They run a coroutine job on the harness scheduler with virtual
 * time, read tables through dao as columns or row dumps, and open missing-data databases in the
 * fixture folder. They also queue the call-cycle server's found and not-found answers and run raw
 * SQL on a file over its own SQLite connection.
 */
#include "integrity_world.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include "dao/recordset.h"
#include "dao/workspace.h"
#include "net/scheduler.h"

namespace si::integrity::testing {

// Points the serving side at this world's integrity context, so the report and transaction sockets
// run their jobs against it.
IntegrityWorld::IntegrityWorld() {
  serving.integrity = &integrity;
}

// Spawns the job, then alternates between pumping events for up to 20 ms and, if the job has not
// ended, moving virtual time on by 500 ms. After 400 turns, at most 200 s of virtual time, the
// ASSERT fails; it returns from run only, not from the test.
void IntegrityWorld::run(std::function<QCoro::Task<>()> job) {
  bool done = false;
  net::OpInfo info;
  info.what = QStringLiteral("test job");
  // An exception that escapes the job becomes a test failure with its description, rather than
  // ending the process.
  info.onError = [](std::exception_ptr error) { ADD_FAILURE() << net::Describe(error).toStdString(); };
  info.onEnd = [&done] { done = true; };
  net::spawn(h.scheduler, h.registry, std::move(job), std::move(info));
  for (int turns = 0; !done && turns < 400; ++turns) {
    h.pumpUntil([&] { return done; }, std::chrono::milliseconds(20));
    if (!done) h.advance(std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(done) << "the job did not end";
}

// A field that is absent or null reads as "<null>". A table that does not open is a failure and
// yields an empty list.
QStringList IntegrityWorld::column(dao::Database db, const QString& table, const QString& name) {
  QStringList values;
  auto rs = db.openRecordset(table);
  if (!rs) {
    ADD_FAILURE() << "no table " << table.toStdString();
    return values;
  }
  for (; !rs->eof(); (void)rs->moveNext()) {
    auto v = rs->value(name);
    values << (v && !v->isNull() ? v->toTextOr() : QStringLiteral("<null>"));
  }
  return values;
}

// Returns -1 both when the table does not open and when the recordset cannot tell its count.
int IntegrityWorld::rowCount(dao::Database db, const QString& table) {
  auto rs = db.openRecordset(table);
  if (!rs) return -1;
  auto n = rs->recordCount();
  return n ? static_cast<int>(*n) : -1;
}

// One text per row, with fields joined by ';' in field order. A missing table yields the single
// entry "<no table>", so a before-and-after comparison still differs.
QStringList IntegrityWorld::dump(dao::Database db, const QString& table) {
  QStringList rows;
  auto rs = db.openRecordset(table);
  if (!rs) return {QStringLiteral("<no table>")};
  for (; !rs->eof(); (void)rs->moveNext()) {
    QStringList row;
    for (const dao::Field& field : rs->fields()) {
      auto v = rs->value(field.name);
      row << field.name + QLatin1Char('=') + (v && !v->isNull() ? v->toTextOr() : QStringLiteral("<null>"));
    }
    rows << row.join(QLatin1Char(';'));
  }
  return rows;
}

// A database file that was never made is an empty result, not an error. A file that exists but
// does not open is "<does not open>".
QStringList IntegrityWorld::findings(const char* database, const char* table) {
  const QString path = QDir(f.folder.path()).filePath(QString::fromLatin1(database));
  if (!QFileInfo::exists(path)) return {};
  auto db = f.engine.defaultWorkspace().openDatabase(path);
  if (!db) return {QStringLiteral("<does not open>")};
  return dump(*db, QString::fromLatin1(table));
}

// Answers the next question with the FindCustomer tag and a CustomerRecord for the code taken from
// the question body at offset 131 (40 + 91), trimmed. The found record therefore always names the
// asked outlet.
void IntegrityWorld::answerFound() {
  callCycle.readFrame().answer([](const QByteArray& body) {
    return "@@FindCustomer@@" + reports::testing::CustomerRecord(body.mid(40 + 91).trimmed());
  });
}

// The reply that the lookup reads as customer not found.
void IntegrityWorld::answerNotFound() {
  callCycle.readFrame().reply("@@FindCustomer@@@@NoFindCustomers@@");
}

// Runs the SQL through sqlite3 directly, outside dao. The connection is closed and the error
// message freed whether or not the statement succeeds.
void IntegrityWorld::rawSql(const QString& path, const char* sql) {
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
  char* message = nullptr;
  const int rc = sqlite3_exec(raw, sql, nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(raw);
}

}  // namespace si::integrity::testing
