/*
 * Tests of moving support files: each Support/SvTrnSI<year>.Sup carries invoice header and detail
 * log tables that are copied into that year's history file, replacing those tables whole, before
 * the support file is removed. The fixture points MasterWorld's moveTablesFromSupport hook at one
 * SupportMover, whose two callbacks write "close" and "open" into events, and which shares its
 * ListenerClosingLock with simulated backups. Most tests send the padded "@@MoveTableSupport@@"
 * request over the wire and read notices until kMovingTableSupportDone. Others call
 * MoveSupportFile directly to check, one week at a time, when a history log may be replaced.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include "calendar/master_world.h"
#include "calendar/support_move.h"
#include "calendar/support_weeks.h"
#include "dao/recordset.h"
#include "dao/workspace.h"
#include "database/layouts/invoice_layouts.h"
#include "database/openers.h"
#include "net/errors.h"
#include "platform/file_names.h"

namespace si::calendar {
namespace {

using testing::MasterWorld;
using testing::Pad;
using testing::Start;

// A header log and a detail log of the same week, in different letter case; both are tables that
// move, since IsMovedTable ignores case.
const QString kHeader24 = QStringLiteral("InvoiceHeaderLogFilePeriod20240101ABC");
const QString kDetail24 = QStringLiteral("invoicedetailslogfileperiod20240101abc");
// A week of 2023, for a support file of the year before the 2024 one.
const QString kHeader23 = QStringLiteral("InvoiceHeaderLogFilePeriod20231203ABC");

// Members are built in declaration order, and mover is declared after w and lock because it binds
// to both of them.
class SupportMoveTest : public ::testing::Test {
 protected:
  // Each move is expected to add exactly one "close" then one "open" to events, so tests can count
  // how often the listeners were closed and reopened.
  SupportMoveTest()
      : mover(*w.files.f.protocol, lock,
              {[this] { events << QStringLiteral("close"); }, [this] { events << QStringLiteral("open"); }}) {
    // Wire requests reach this fixture's mover, and so its lock and events; the connection
    // argument is not used, and notices go out only through send.
    w.ctx.hooks.moveTablesFromSupport = [this](net::ConnRef, SupportMover::Send send) {
      return mover.run(std::move(send));
    };
    // The folders must exist before any file is created or copied into them.
    QDir(folder()).mkpath(QStringLiteral("Support"));
    QDir(folder()).mkpath(QStringLiteral("SvrSI"));
  }

  QString folder() const { return w.files.f.protocol->programFolder(); }
  QString supportPath(const QString& name) const {
    return platform::ResolveUnder(folder(), QStringLiteral("Support/") + name);
  }

  // A Jet file keyed with the local password holding tables of n rows.
  dao::Database localFile(const QString& path) {
    // The file is created if missing in local mode, then opened shared with the local password,
    // the way a support file or history file is keyed.
    database::OpenProtocol& p = *w.files.f.protocol;
    p.CreateDatabaseIfMissing(path, database::FileMode::Local);
    auto db = w.files.f.engine.defaultWorkspace().openDatabase(
        path, dao::OpenMode::Shared, p.passwords().openPassword(database::FileMode::Local));
    EXPECT_TRUE(db.ok());
    // A failed open records a non-fatal failure and hands back a default Database, so the test
    // goes on to report what follows.
    return db.ok() ? *db : dao::Database();
  }
  // Tables of one Number column, n rows each: without the header fields, a history log among them holds
  // no invoice that its replacement must keep.
  void writeTables(dao::Database db, const std::vector<std::pair<QString, int>>& tables) {
    // Each table gets one Integer column holding 0 to n-1; for example {kHeader24, 3} stores 0, 1
    // and 2, so a row count shows which file's table survived.
    for (const auto& [name, rows] : tables) {
      ASSERT_TRUE(
          db.execute(QStringLiteral("CREATE TABLE ") + name + QStringLiteral(" (Number Integer)")).ok());
      auto rs = db.openRecordset(name);
      ASSERT_TRUE(rs.ok());
      for (int k = 0; k < rows; ++k) {
        ASSERT_TRUE(rs->addNew().ok());
        ASSERT_TRUE(rs->setValue(QStringLiteral("Number"), dao::Value(k)).ok());
        ASSERT_TRUE(rs->update().ok());
      }
      rs->close();
    }
    // The handle is closed before returning, so no open handle of the test remains on the file
    // when the mover runs.
    db.close();
  }
  // The history file of a year is opened through the protocol's own opener with default options,
  // the same way the mover reaches it.
  dao::Database history(const QString& year) {
    auto db =
        w.files.f.protocol->Open(database::FileOpeners::SvTrnSI(year), {QString(), false, false, nullptr});
    EXPECT_TRUE(db.ok()) << year.toStdString();
    return db.ok() ? *db : dao::Database();
  }
  // Returns -1 when the table cannot be opened, which the tests read as "this table is absent".
  static qint64 rows(dao::Database& db, const QString& table) {
    auto rs = db.openRecordset(table);
    return rs.ok() ? *rs->recordCount() : -1;
  }
  QStringList moveRequest(test::WireClient& client) {
    // The command is preceded by 43 padding characters, taken from Pad of an empty string.
    client.send((Pad(QString(), 43) + QStringLiteral("@@MoveTableSupport@@")).toLatin1());
    QStringList replies;
    // Replies are read until the done notice; if nextReply yields nothing first, the list holds
    // whatever arrived before that.
    while (auto reply = client.nextReply()) {
      replies << QString::fromLatin1(*reply);
      if (replies.back() == kMovingTableSupportDone) break;
    }
    return replies;
  }

  // A backup takes the listener-closing lock, noting `closes` when it has it, and keeps it in
  // backupHold.
  void backupHolds(const QString& closes = {}) {
    // The Hold is moved into backupHold, so the lock stays taken after the coroutine ends, until a
    // test calls release.
    auto backup = Start<bool>(w.h, [this, closes]() -> QCoro::Task<bool> {
      net::ListenerClosingLock::Hold hold = co_await lock.acquire(QStringLiteral("backup"));
      if (!closes.isEmpty()) events << closes;
      backupHold = std::move(hold);
      co_return true;
    });
    // settle runs the scheduler until it is idle; has_value then shows that the lock was actually
    // acquired rather than still awaited.
    w.h.settle();
    ASSERT_TRUE(backup->has_value());
  }

  MasterWorld w;
  QStringList events;
  net::ListenerClosingLock lock{w.h.scheduler};
  net::ListenerClosingLock::Hold backupHold;
  SupportMover mover;
};

// The 2023 file is named before the 2024 file, and both files share one close/open pair.
// Afterwards, 2024's header log has 3 rows, not 9+3, KeepMe keeps its 4 rows, and OtherTable is
// not copied because it is not a log table.
TEST_F(SupportMoveTest, LogTablesMoveWholeInNameOrderAndTheFilesGo) {
  writeTables(localFile(supportPath(QStringLiteral("SvTrnSI2024.Sup"))),
              {{kHeader24, 3}, {kDetail24, 5}, {QStringLiteral("OtherTable"), 1}});
  writeTables(localFile(supportPath(QStringLiteral("SvTrnSI2023.Sup"))), {{kHeader23, 2}});
  writeTables(localFile(w.files.f.protocol->PathOf(database::FileOpeners::SvTrnSI(QStringLiteral("2024")))),
              {{kHeader24, 9}, {QStringLiteral("KeepMe"), 4}});
  w.load();
  auto client = w.client();
  ASSERT_TRUE(client);
  EXPECT_EQ(moveRequest(*client),
            QStringList({kMovingTableSupport + QStringLiteral("SvTrnSI2023.Sup"),
                         kMovingTableSupport + QStringLiteral("SvTrnSI2024.Sup"), kMovingTableSupportDone}));
  EXPECT_EQ(events, QStringList({"close", "open"}));
  EXPECT_FALSE(QFile::exists(supportPath(QStringLiteral("SvTrnSI2024.Sup"))));
  EXPECT_FALSE(QFile::exists(supportPath(QStringLiteral("SvTrnSI2023.Sup"))));

  dao::Database h24 = history(QStringLiteral("2024"));
  EXPECT_EQ(rows(h24, kHeader24), 3) << "replaced whole";
  EXPECT_EQ(rows(h24, kDetail24), 5);
  EXPECT_EQ(rows(h24, QStringLiteral("KeepMe")), 4);
  EXPECT_EQ(rows(h24, QStringLiteral("OtherTable")), -1);
  // Leaving no table whose name starts with tmpMove shows that the copies' temporary tables were
  // all renamed or dropped.
  const QStringList names = *h24.tableNames();
  for (const QString& name : names)
    EXPECT_FALSE(name.startsWith(QStringLiteral("tmpMove"))) << name.toStdString();
  // The missing history file was made with the local password.
  dao::Database h23 = history(QStringLiteral("2023"));
  EXPECT_EQ(rows(h23, kHeader23), 2);
}

// A 2022 file that is no database, and a 2021 file whose history file is junk, both stay without a
// notice, while 2024 still moves and the listeners still close and reopen once.
TEST_F(SupportMoveTest, AFileThatDoesNotOpenOrCannotReachItsHistoryFileStays) {
  {
    QFile junk(supportPath(QStringLiteral("SvTrnSI2022.Sup")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database");
  }
  writeTables(localFile(supportPath(QStringLiteral("SvTrnSI2021.Sup"))), {{kHeader23, 2}});
  {
    QFile junk(w.files.f.protocol->PathOf(database::FileOpeners::SvTrnSI(QStringLiteral("2021"))));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("neither is this");
  }
  writeTables(localFile(supportPath(QStringLiteral("SvTrnSI2024.Sup"))), {{kHeader24, 3}});
  w.load();
  auto client = w.client();
  ASSERT_TRUE(client);
  EXPECT_EQ(moveRequest(*client),
            QStringList({kMovingTableSupport + QStringLiteral("SvTrnSI2024.Sup"), kMovingTableSupportDone}));
  EXPECT_TRUE(QFile::exists(supportPath(QStringLiteral("SvTrnSI2022.Sup"))));
  EXPECT_TRUE(QFile::exists(supportPath(QStringLiteral("SvTrnSI2021.Sup"))));
  EXPECT_FALSE(QFile::exists(supportPath(QStringLiteral("SvTrnSI2024.Sup"))));
  EXPECT_EQ(events, QStringList({"close", "open"}));
}

TEST_F(SupportMoveTest, AFailedCopyKeepsTheSupportFileAndEveryHistoryTable) {
  // A detail log whose name leaves no room for the temporary name of its copy: that copy fails.
  const QString longDetail = (kDetail24 + QStringLiteral("_")).leftJustified(60, QLatin1Char('x'));
  writeTables(localFile(supportPath(QStringLiteral("SvTrnSI2024.Sup"))), {{kHeader24, 3}, {longDetail, 5}});
  writeTables(localFile(w.files.f.protocol->PathOf(database::FileOpeners::SvTrnSI(QStringLiteral("2024")))),
              {{kHeader24, 9}});
  w.load();
  auto client = w.client();
  ASSERT_TRUE(client);
  // Only the done notice comes back: the 3-row header log was not copied either, so the file's
  // tables reach the history file all together or not at all.
  EXPECT_EQ(moveRequest(*client), QStringList{kMovingTableSupportDone});
  EXPECT_TRUE(QFile::exists(supportPath(QStringLiteral("SvTrnSI2024.Sup"))));
  dao::Database h24 = history(QStringLiteral("2024"));
  EXPECT_EQ(rows(h24, kHeader24), 9) << "nothing of the file reaches its history file";
  EXPECT_EQ(rows(h24, longDetail), -1);
  EXPECT_EQ(events, QStringList({"close", "open"}));
}

// The second request queues behind the first and then finds no file, so it sends only the done
// notice; it still closes and reopens the listeners, giving two pairs, and the lock ends free.
TEST_F(SupportMoveTest, ASecondMoveWaitsForTheFirst) {
  writeTables(localFile(supportPath(QStringLiteral("SvTrnSI2024.Sup"))), {{kHeader24, 3}});
  w.load();
  auto first = w.client();
  auto second = w.client();
  ASSERT_TRUE(first && second);
  const QByteArray request = (Pad(QString(), 43) + QStringLiteral("@@MoveTableSupport@@")).toLatin1();
  first->send(request);
  second->send(request);
  QStringList all;
  for (test::WireClient* c : {first.get(), second.get()}) {
    while (auto reply = c->nextReply()) {
      all << QString::fromLatin1(*reply);
      if (all.back() == kMovingTableSupportDone) break;
    }
  }
  EXPECT_EQ(all.count(kMovingTableSupportDone), 2);
  EXPECT_EQ(all.count(kMovingTableSupport + QStringLiteral("SvTrnSI2024.Sup")), 1) << "moved once";
  EXPECT_EQ(events, QStringList({"close", "open", "close", "open"}));
  EXPECT_FALSE(lock.held());
}

// While the backup holds the lock, the move sends nothing and does not touch the listeners; it
// starts once backupHold is released.
TEST_F(SupportMoveTest, AMoveWaitsForABackupHoldingTheListenersClosed) {
  writeTables(localFile(supportPath(QStringLiteral("SvTrnSI2024.Sup"))), {{kHeader24, 3}});
  w.load();
  ASSERT_NO_FATAL_FAILURE(backupHolds(QStringLiteral("backup closes")));
  auto client = w.client();
  ASSERT_TRUE(client);
  client->send((Pad(QString(), 43) + QStringLiteral("@@MoveTableSupport@@")).toLatin1());
  EXPECT_TRUE(client->expectSilence());
  EXPECT_EQ(events, QStringList{"backup closes"}) << "the move neither closes nor reopens meanwhile";
  EXPECT_TRUE(QFile::exists(supportPath(QStringLiteral("SvTrnSI2024.Sup"))));
  events << QStringLiteral("backup opens");
  backupHold.release();
  QStringList replies;
  while (auto reply = client->nextReply()) {
    replies << QString::fromLatin1(*reply);
    if (replies.back() == kMovingTableSupportDone) break;
  }
  EXPECT_EQ(replies,
            QStringList({kMovingTableSupport + QStringLiteral("SvTrnSI2024.Sup"), kMovingTableSupportDone}));
  EXPECT_EQ(events, QStringList({"backup closes", "backup opens", "close", "open"}));
}

// The requester leaves while its move waits for a backup: every notice then finds it gone, yet every
// file is moved and removed, and the listeners listen again.
TEST_F(SupportMoveTest, ARequesterThatLeavesAfterItsRequestStillHasEveryFileMovedAndRemoved) {
  writeTables(localFile(supportPath(QStringLiteral("SvTrnSI2023.Sup"))), {{kHeader23, 2}});
  writeTables(localFile(supportPath(QStringLiteral("SvTrnSI2024.Sup"))), {{kHeader24, 3}, {kDetail24, 5}});
  w.load();
  ASSERT_NO_FATAL_FAILURE(backupHolds());
  auto client = w.client();
  ASSERT_TRUE(client);
  client->send((Pad(QString(), 43) + QStringLiteral("@@MoveTableSupport@@")).toLatin1());
  // Waiting until one acquirer is queued makes sure the request has reached the lock before the
  // client closes.
  ASSERT_TRUE(w.h.pumpUntil([this] { return lock.waiting() == 1; }));
  client->close();
  // The master must see the disconnect before the backup lets the move start, so every notice
  // finds the requester gone.
  ASSERT_TRUE(w.h.pumpUntil([this] { return w.master->clientCount() == 0; }));
  backupHold.release();
  // Pumping ends once the mover has reopened the listeners and released the lock.
  ASSERT_TRUE(w.h.pumpUntil([this] { return events.size() == 2 && !lock.held(); }));
  EXPECT_EQ(events, QStringList({"close", "open"}));
  EXPECT_FALSE(QFile::exists(supportPath(QStringLiteral("SvTrnSI2023.Sup"))));
  EXPECT_FALSE(QFile::exists(supportPath(QStringLiteral("SvTrnSI2024.Sup"))));
  dao::Database h23 = history(QStringLiteral("2023"));
  EXPECT_EQ(rows(h23, kHeader23), 2);
  dao::Database h24 = history(QStringLiteral("2024"));
  EXPECT_EQ(rows(h24, kHeader24), 3);
  EXPECT_EQ(rows(h24, kDetail24), 5);
}

// Once a notice finds the requester gone, no other notice is tried, not even the end notice.
TEST_F(SupportMoveTest, NoNoticeIsTriedAfterOneFoundTheRequesterGone) {
  writeTables(localFile(supportPath(QStringLiteral("SvTrnSI2023.Sup"))), {{kHeader23, 2}});
  writeTables(localFile(supportPath(QStringLiteral("SvTrnSI2024.Sup"))), {{kHeader24, 3}});
  QStringList tried;
  auto ended = Start<bool>(w.h, [this, &tried]() -> QCoro::Task<bool> {
    co_await mover.run([&tried](QString notice) -> QCoro::Task<bool> {
      tried << notice;
      // A notice that throws ConnectionGone stands for a requester that has left; the co_return
      // after it is never reached.
      throw net::ConnectionGone();
      co_return true;
    });
    co_return true;
  });
  ASSERT_TRUE(w.h.pumpUntil([&ended] { return ended->has_value(); }));
  // Only the first notice was tried, yet both files were still moved and removed, and the
  // listeners were reopened.
  EXPECT_EQ(tried, QStringList{kMovingTableSupport + QStringLiteral("SvTrnSI2023.Sup")});
  EXPECT_FALSE(QFile::exists(supportPath(QStringLiteral("SvTrnSI2023.Sup"))));
  EXPECT_FALSE(QFile::exists(supportPath(QStringLiteral("SvTrnSI2024.Sup"))));
  EXPECT_EQ(events, QStringList({"close", "open"}));
}

// A move ended after its commit and before the file's removal: the next move removes the file without
// copying it again, so an invoice posted in between stays. A file placed anew is moved as usual.
TEST_F(SupportMoveTest, AFileWhoseTablesReachedTheHistoryFileIsNotAppliedTwice) {
  const QString name = QStringLiteral("SvTrnSI2024.Sup");
  writeTables(localFile(supportPath(name)), {{kHeader24, 3}, {kDetail24, 5}});
  // MoveSupportFile copies the tables but leaves the file in place, which stands for a move that
  // ended after its commit.
  ASSERT_TRUE(MoveSupportFile(*w.files.f.protocol, name).ok());
  ASSERT_TRUE(QFile::exists(supportPath(name)));
  {
    dao::Database h24 = history(QStringLiteral("2024"));
    auto posted = h24.openRecordset(kHeader24);
    ASSERT_TRUE(posted.ok());
    // A row added to the history header log after the copy, bringing it to 4 rows; a second copy
    // would bring it back to 3.
    ASSERT_TRUE(posted->addNew().ok());
    ASSERT_TRUE(posted->setValue(QStringLiteral("Number"), dao::Value(3)).ok());
    ASSERT_TRUE(posted->update().ok());
    posted->close();
    h24.close();
  }
  w.load();
  auto client = w.client();
  ASSERT_TRUE(client);
  EXPECT_EQ(moveRequest(*client), QStringList({kMovingTableSupport + name, kMovingTableSupportDone}));
  EXPECT_FALSE(QFile::exists(supportPath(name)));
  {
    dao::Database h24 = history(QStringLiteral("2024"));
    EXPECT_EQ(rows(h24, kHeader24), 4) << "the invoice posted after the copy stays";
    EXPECT_EQ(rows(h24, kDetail24), 5);
    h24.close();
  }

  // The same name again, with other contents and another time: it moves and replaces the tables.
  writeTables(localFile(supportPath(name)), {{kHeader24, 7}});
  {
    QFile placed(supportPath(name));
    ASSERT_TRUE(placed.open(QIODevice::ReadWrite));
    // The file also gets a modification time different from the first copy's, as the test's
    // comment requires.
    ASSERT_TRUE(placed.setFileTime(QDateTime(QDate(2024, 2, 1), QTime(8, 0), QTimeZone::utc()),
                                   QFileDevice::FileModificationTime));
  }
  EXPECT_EQ(moveRequest(*client), QStringList({kMovingTableSupport + name, kMovingTableSupportDone}));
  EXPECT_FALSE(QFile::exists(supportPath(name)));
  dao::Database h24 = history(QStringLiteral("2024"));
  EXPECT_EQ(rows(h24, kHeader24), 7);
  EXPECT_EQ(rows(h24, kDetail24), 5);
}

// The date is a serial day number, as passed to dao::Value::date, and number is the invoice number
// text.
struct Header {
  double date;
  const char* number;
};
using Headers = std::vector<Header>;

// A week's header log in a history file, against the same week's logs in a support file.
struct CoverCase {
  const char* name;
  // The history side of a case, given as its header rows.
  std::optional<Headers> history;  // none: the history file lacks the week's logs
  // The support side of a case, given as its header rows.
  std::optional<Headers> support;  // none: the support file carries the week's detail log alone
  // True when MoveSupportFile should report Moved and replace the week's logs.
  bool moves;
};

// Each case uses its own year, counting up from 2001, so its files and tables do not collide with
// those of other cases. The support detail log gets 3 lines and the history detail log gets 1, so
// the detail count shows which side won. For example, in "an invoice confirmed since the copy" the
// history log holds A and B but the support log holds only A, so the result is Kept, with 2 header
// rows and 1 line left.
TEST_F(SupportMoveTest, AWeekMovesOnlyWhenTheSupportHeaderLogHoldsEveryHeaderOfTheHistoryLog) {
  const CoverCase cases[] = {
      {"no log of the week in the history file", std::nullopt, Headers{{45000, "A"}}, true},
      {"an empty history log", Headers{}, Headers{{45000, "A"}}, true},
      {"every header and more, letters in another case", Headers{{45000, "si/1"}},
       Headers{{45000, "SI/1"}, {45001, "SI/2"}}, true},
      {"an invoice confirmed since the copy", Headers{{45000, "A"}, {45000, "B"}}, Headers{{45000, "A"}},
       false},
      {"the number on another day", Headers{{45000, "A"}}, Headers{{45001, "A"}}, false},
      {"the number with a trailing blank", Headers{{45000, "A "}}, Headers{{45000, "A"}}, false},
      {"the week's detail log alone", Headers{{45000, "A"}}, std::nullopt, false},
      {"the detail log alone over an empty history log", Headers{}, std::nullopt, true},
  };
  // A null rows argument leaves out the header log, but the detail log is always created, with
  // `lines` rows numbered "L".
  const auto write = [](dao::Database db, const QString& header, const QString& detail, const Headers* rows,
                        int lines) {
    if (rows) {
      ASSERT_TRUE(database::CreateInvoiceHeaderLogTable(db, header).ok());
      auto rs = db.openRecordset(header);
      ASSERT_TRUE(rs.ok());
      for (const Header& h : *rows) {
        ASSERT_TRUE(rs->addNew().ok());
        ASSERT_TRUE(rs->setValue(QStringLiteral("DateInvoice"), dao::Value::date(h.date)).ok());
        ASSERT_TRUE(
            rs->setValue(QStringLiteral("NumberInvoice"), dao::Value::text(QLatin1String(h.number))).ok());
        ASSERT_TRUE(rs->update().ok());
      }
      rs->close();
    }
    ASSERT_TRUE(database::CreateInvoiceDetailLogTable(db, detail).ok());
    auto rs = db.openRecordset(detail);
    ASSERT_TRUE(rs.ok());
    for (int k = 0; k < lines; ++k) {
      ASSERT_TRUE(rs->addNew().ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("InvoiceNumber"), dao::Value::text(QStringLiteral("L"))).ok());
      ASSERT_TRUE(rs->update().ok());
    }
    rs->close();
    db.close();
  };
  int year = 2000;
  for (const CoverCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString y = QString::number(++year);
    const QString file = QStringLiteral("SvTrnSI") + y + QStringLiteral(".Sup");
    // The header and detail names share the suffix <year>0101ABC, which is what pairs them as one
    // week.
    const QString header = QStringLiteral("InvoiceHeaderLogFilePeriod") + y + QStringLiteral("0101ABC");
    const QString detail = QStringLiteral("InvoiceDetailsLogFilePeriod") + y + QStringLiteral("0101ABC");
    ASSERT_NO_FATAL_FAILURE(
        write(localFile(supportPath(file)), header, detail, c.support ? &*c.support : nullptr, 3));
    if (c.history) {
      ASSERT_NO_FATAL_FAILURE(write(localFile(w.files.f.protocol->PathOf(database::FileOpeners::SvTrnSI(y))),
                                    header, detail, &*c.history, 1));
    }
    // Only the database outcome is asserted here; no listeners are involved, because the mover is
    // bypassed.
    auto outcome = MoveSupportFile(*w.files.f.protocol, file);
    ASSERT_TRUE(outcome.ok()) << outcome.error().description.toStdString();
    EXPECT_EQ(*outcome, c.moves ? MoveOutcome::Moved : MoveOutcome::Kept);
    dao::Database h = history(y);
    // After a move, the header log is the support file's when it carried one; otherwise it is the
    // history file's, or absent (-1). The case "the detail log alone over an empty history log"
    // moves and keeps 0 header rows with 3 lines.
    const auto& headers = c.moves && c.support ? c.support : c.history;
    EXPECT_EQ(rows(h, header), headers ? static_cast<qint64>(headers->size()) : -1);
    // The detail count follows the header's result: 3 when the week moved, 1 when it stayed.
    EXPECT_EQ(rows(h, detail), c.moves ? 3 : 1) << "the week's logs go together";
    h.close();
  }
}

// HistoryStem drops a trailing .Sup and returns a bare stem unchanged.
TEST(SupportMoveNames, StemAndTableFamilies) {
  EXPECT_EQ(HistoryStem(QStringLiteral("SvTrnSI2024.Sup")), QStringLiteral("SvTrnSI2024"));
  EXPECT_EQ(HistoryStem(QStringLiteral("SvTrnSI2024")), QStringLiteral("SvTrnSI2024"));
  // The family name may sit anywhere inside a table name, in any letter case;
  // "InvoiceDetailLogFilePeriod", without the s, matches neither family.
  EXPECT_TRUE(IsMovedTable(QStringLiteral("xINVOICEHEADERLOGFILEPERIODy")));
  EXPECT_TRUE(IsMovedTable(QStringLiteral("InvoiceDetailsLogFilePeriod20240101ABC")));
  EXPECT_FALSE(IsMovedTable(QStringLiteral("InvoiceDetailLogFilePeriod")));

  // A week's logs pair up by the rest of their names, in any letter case; a detail log alone names the
  // header log its week has in the history file.
  const auto weeks = SupportWeeks({QStringLiteral("xINVOICEHEADERLOGFILEPERIODy"), QStringLiteral("Other"),
                                   QStringLiteral("XinvoicedetailslogfileperiodY"),
                                   QStringLiteral("InvoiceDetailsLogFilePeriodxy"),
                                   QStringLiteral("aInvoiceDetailsLogFilePeriod20240101ABC")});
  // There are five names but three weeks: "Other" is dropped, and the x…y header log pairs with
  // the X…Y detail log.
  ASSERT_EQ(weeks.size(), 3u);
  std::map<QString, SupportWeek> byHeader;
  // Weeks are re-keyed by header name, so each can be looked up regardless of the key SupportWeeks
  // uses.
  for (const auto& [key, week] : weeks) byHeader[week.header] = week;
  EXPECT_EQ(byHeader[QStringLiteral("xINVOICEHEADERLOGFILEPERIODy")].tables,
            QStringList({"xINVOICEHEADERLOGFILEPERIODy", "XinvoicedetailslogfileperiodY"}));
  // A detail log alone gets a header name built from its own prefix and suffix around
  // InvoiceHeaderLogFilePeriod, and lists only itself as its tables.
  EXPECT_EQ(byHeader[QStringLiteral("InvoiceHeaderLogFilePeriodxy")].tables,
            QStringList{"InvoiceDetailsLogFilePeriodxy"});
  EXPECT_EQ(byHeader[QStringLiteral("aInvoiceHeaderLogFilePeriod20240101ABC")].tables,
            QStringList{"aInvoiceDetailsLogFilePeriod20240101ABC"});
}

}  // namespace
}  // namespace si::calendar
