// The support-file move over a history file that the invoice road writes: invoices confirmed after a
// support file was copied stay in their week's logs, and a file of an earlier year still moves whole.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <string>
#include <vector>

#include "calendar/master_world.h"
#include "calendar/support_move.h"
#include "dao/recordset.h"
#include "dao/workspace.h"
#include "invoice/invoice_log_lookups.h"
#include "invoice/period_log_posting.h"
#include "invoice/road_fixture.h"
#include "platform/file_names.h"
#include "support/warning_log.h"

namespace si::calendar {
namespace {

using invoice::testing::NumberIn;
using invoice::testing::ReadRows;
using invoice::testing::RoadInvoice;
using invoice::testing::RoadLine;
using invoice::testing::StoredRow;
using invoice::testing::TestInvoice;
using invoice::testing::TextIn;
using testing::Start;

// Texts as the failure messages print them.
using Texts = std::vector<std::string>;
Texts AsTexts(const QStringList& texts) {
  Texts out;
  for (const QString& text : texts) out.push_back(text.toStdString());
  return out;
}
Texts Notices(const QString& file) {
  return {(kMovingTableSupport + file).toStdString(), kMovingTableSupportDone.toStdString()};
}

// The completion reply carrying confirmation number n.
std::string Completed(int n) {
  return ("@@SendingAllInvoice-Completed@@C/SI/" + QByteArray::number(n).rightJustified(7, '0'))
      .toStdString();
}

const QString kSupport2024 = QStringLiteral("SvTrnSI2024.Sup");
const QString kSupport2023 = QStringLiteral("SvTrnSI2023.Sup");

TestInvoice Sale(const char* number, double date) {
  TestInvoice invoice =
      RoadInvoice(QLatin1String(number), {RoadLine(QStringLiteral("ITEM1"), 1, 1, 100, 0, 60)});
  invoice.date = date;
  invoice.totalNetValue = 100;
  return invoice;
}

class SupportMovePostingTest : public invoice::testing::InvoiceRoadTest {
 protected:
  SupportMovePostingTest() { QDir(folder()).mkpath(QStringLiteral("Support")); }

  QString folder() const { return f.folder.path(); }
  QString supportPath(const QString& name) const {
    return platform::ResolveUnder(folder(), QStringLiteral("Support/") + name);
  }
  QString historyPath(const QString& year) const {
    return f.protocol->PathOf(database::FileOpeners::SvTrnSI(year));
  }
  QString site() const { return siteCode.trimmed(); }
  invoice::PeriodLogTables logsOf(const QString& periodCode) const {
    return invoice::PeriodLogTablesFor(periodCode, site());
  }

  // The server's current week: week w of period month m of the year.
  void weekOf(const QString& year, int month, int w) {
    period.LocalPeriodMonth = static_cast<qint16>(month);
    period.LocalPeriodWeek = w;
    period.ClosingGroupPeriodCodes[static_cast<std::size_t>(w - 1)] =
        year + QStringLiteral("%1%2").arg(month, 2, 10, QLatin1Char('0')).arg(w, 2, 10, QLatin1Char('0'));
  }

  // A station sends the invoice over the transaction socket; the completion reply.
  std::string send(const TestInvoice& invoice) {
    auto client = connect();
    return client ? postOver(*client, invoice).toStdString() : "<no connection>";
  }

  // Another program copies the history file of the year into the Support folder.
  void copyHistoryToSupport(const QString& year, const QString& name) {
    QFile::remove(supportPath(name));
    ASSERT_TRUE(QFile::copy(historyPath(year), supportPath(name)));
    // A copy made at another time than any earlier one of the same name.
    QFile placed(supportPath(name));
    ASSERT_TRUE(placed.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        placed.setFileTime(QDateTime(QDate(2024, 3, 1), QTime(8, 0), QTimeZone::utc()).addSecs(++copies_),
                           QFileDevice::FileModificationTime));
  }

  // The other program adds an invoice of its own to the logs of a week in its support file.
  void addToSupportLogs(const QString& name, const QString& periodCode, const QString& number, double date) {
    auto db = f.engine.defaultWorkspace().openDatabase(supportPath(name), dao::OpenMode::Shared,
                                                       f.passwords.openPassword(database::FileMode::Local));
    ASSERT_TRUE(db.ok());
    const invoice::PeriodLogTables logs = logsOf(periodCode);
    for (const QString& table : {logs.header, logs.detail}) {
      auto rows = db->openRecordset(table);
      ASSERT_TRUE(rows.ok()) << table.toStdString();
      ASSERT_TRUE(rows->addNew().ok());
      if (table == logs.header) {
        ASSERT_TRUE(rows->setValue(QStringLiteral("DateInvoice"), dao::Value::date(date)).ok());
        ASSERT_TRUE(rows->setValue(QStringLiteral("NumberInvoice"), dao::Value::text(number)).ok());
      } else {
        ASSERT_TRUE(rows->setValue(QStringLiteral("InvoiceNumber"), dao::Value::text(number)).ok());
      }
      ASSERT_TRUE(rows->update().ok());
      rows->close();
    }
    db->close();
  }

  // The request of the server master: the notices its requester receives.
  Texts move(SupportMover& mover) {
    QStringList notices;
    auto ended = Start<bool>(h, [&mover, &notices]() -> QCoro::Task<bool> {
      co_await mover.run([&notices](QString notice) -> QCoro::Task<bool> {
        notices << notice;
        co_return true;
      });
      co_return true;
    });
    EXPECT_TRUE(h.pumpUntil([&ended] { return ended->has_value(); }));
    return AsTexts(notices);
  }
  Texts move() { return move(mover); }

  // The rows of a table of a year's history file, read through a handle of its own.
  std::vector<StoredRow> rowsOf(const QString& year, const QString& table) {
    auto db = f.protocol->Open(database::FileOpeners::SvTrnSI(year), {QString(), false, false, nullptr});
    EXPECT_TRUE(db.ok()) << year.toStdString();
    if (!db.ok()) return {};
    return ReadRows(*db, table);
  }
  Texts numbersIn(const QString& year, const QString& table, const char* column) {
    QStringList numbers;
    for (const StoredRow& row : rowsOf(year, table)) numbers << TextIn(row, column);
    numbers.sort();
    return AsTexts(numbers);
  }
  Texts headers(const QString& year, const QString& periodCode) {
    return numbersIn(year, logsOf(periodCode).header, "NumberInvoice");
  }
  Texts lines(const QString& year, const QString& periodCode) {
    return numbersIn(year, logsOf(periodCode).detail, "InvoiceNumber");
  }
  Texts cardNumbers() {
    QStringList numbers;
    for (const StoredRow& row : cardRows()) numbers << TextIn(row, "NumberTRN");
    numbers.sort();
    return AsTexts(numbers);
  }
  double statusOf(const QString& year, const QString& periodCode, const QString& number) {
    for (const StoredRow& row : rowsOf(year, logsOf(periodCode).header)) {
      if (TextIn(row, "NumberInvoice") == number) return NumberIn(row, "Status");
    }
    return -1;
  }

  net::ListenerClosingLock lock{h.scheduler};
  SupportMover mover{*f.protocol, lock, {}};
  int copies_ = 0;
};

constexpr double kMarch6 = 45357;
const QString kWeek1 = QStringLiteral("20240301");
const QString kWeek2 = QStringLiteral("20240302");

// A support file copied from this year's history file before SI/CY/0002 was confirmed: the week's logs
// keep SI/CY/0002 (and the duplicate test still finds it), the file stays for the operator, named in
// the log; the file's other week moves. A repeated move, also after a restart, applies nothing again
// and keeps the file; a fresh copy placed by the operator moves and goes.
TEST_F(SupportMovePostingTest, AWeekHoldingInvoicesTheSupportFileLacksKeepsItsLogsAndTheFileStays) {
  weekOf(QStringLiteral("2024"), 3, 1);
  ASSERT_EQ(send(Sale("SI/CX/0001", kMarch6 - 7)), Completed(1));
  weekOf(QStringLiteral("2024"), 3, 2);
  ASSERT_EQ(send(Sale("SI/CY/0001", kMarch6)), Completed(2));
  ASSERT_NO_FATAL_FAILURE(copyHistoryToSupport(QStringLiteral("2024"), kSupport2024));
  ASSERT_NO_FATAL_FAILURE(addToSupportLogs(kSupport2024, kWeek1, QStringLiteral("SI/CX/0009"), kMarch6 - 6));
  ASSERT_EQ(send(Sale("SI/CY/0002", kMarch6)), Completed(3));
  const Texts card = cardNumbers();
  ASSERT_EQ(card, Texts({"SI/CX/0001", "SI/CY/0001", "SI/CY/0002"}));

  const QString year = QStringLiteral("2024");
  const Texts bothWeek2 = {"SI/CY/0001", "SI/CY/0002"};
  const auto expectHeld = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(headers(year, kWeek2), bothWeek2);
    EXPECT_EQ(lines(year, kWeek2), bothWeek2);
    EXPECT_EQ(headers(year, kWeek1), Texts({"SI/CX/0001", "SI/CX/0009"})) << "the other week moved";
    EXPECT_EQ(lines(year, kWeek1), Texts({"SI/CX/0001", "SI/CX/0009"}));
    EXPECT_TRUE(QFile::exists(supportPath(kSupport2024))) << "kept for the operator";
    EXPECT_EQ(cardNumbers(), card);
  };
  {
    test::WarningLog log;
    EXPECT_EQ(move(), Notices(kSupport2024));
    expectHeld("the move");
    EXPECT_TRUE(log.holds({kSupport2024, logsOf(kWeek2).header})) << log.lines().join(u'\n').toStdString();
    EXPECT_FALSE(log.holds({logsOf(kWeek1).header}));
  }
  // The station that did not get its reply sends SI/CY/0002 again: its logged number, nothing booked.
  EXPECT_EQ(send(Sale("SI/CY/0002", kMarch6)), Completed(3));
  EXPECT_EQ(storedConfirmNumber(), 3);
  expectHeld("the invoice sent again");

  // Week 1 takes a status since; a repeated move neither applies the file's week again nor loops.
  invoice::StatusUpdate update{kWeek1, QString::number(kMarch6 - 7), QStringLiteral("SI/CX/0001"),
                               QStringLiteral("U1"), QStringLiteral("2")};
  ASSERT_TRUE(invoice::SetInvoiceStatus(ctx, update).ok());
  ASSERT_EQ(statusOf(year, kWeek1, QStringLiteral("SI/CX/0001")), 2);
  {
    test::WarningLog log;
    EXPECT_EQ(move(), Notices(kSupport2024));
    expectHeld("a repeated move");
    EXPECT_EQ(statusOf(year, kWeek1, QStringLiteral("SI/CX/0001")), 2) << "not applied twice";
    EXPECT_TRUE(log.holds({kSupport2024})) << "still named";
  }

  // The next start: another engine on the same program folder, after the week's next invoice.
  ASSERT_EQ(send(Sale("SI/CY/0003", kMarch6)), Completed(4));
  f.engine.closeAll();
  {
    dao::Engine engine;
    database::OpenProtocol protocol(engine, f.library, f.prompter, f.passwords, folder(),
                                    f.library.SiteCode());
    net::ListenerClosingLock restartedLock{h.scheduler};
    SupportMover restarted{protocol, restartedLock, {}};
    EXPECT_EQ(move(restarted), Notices(kSupport2024));
    engine.closeAll();
  }
  EXPECT_EQ(headers(year, kWeek2), Texts({"SI/CY/0001", "SI/CY/0002", "SI/CY/0003"}));
  EXPECT_EQ(statusOf(year, kWeek1, QStringLiteral("SI/CX/0001")), 2);
  EXPECT_TRUE(QFile::exists(supportPath(kSupport2024)));

  // The operator places a fresh copy of the history file under the same name: it moves and goes.
  ASSERT_NO_FATAL_FAILURE(copyHistoryToSupport(year, kSupport2024));
  {
    test::WarningLog log;
    EXPECT_EQ(move(), Notices(kSupport2024));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
  }
  EXPECT_FALSE(QFile::exists(supportPath(kSupport2024)));
  EXPECT_EQ(headers(year, kWeek2), Texts({"SI/CY/0001", "SI/CY/0002", "SI/CY/0003"}));
  EXPECT_EQ(lines(year, kWeek2), Texts({"SI/CY/0001", "SI/CY/0002", "SI/CY/0003"}));
}

// A support file of last year carrying that year's logs as the history file holds them, and more: its
// tables replace the history's whole and the file goes; this year's file is left alone.
TEST_F(SupportMovePostingTest, ASupportFileOfAnEarlierYearStillMovesWhole) {
  const QString week = QStringLiteral("20231204");
  constexpr double kDecember20 = 45280;
  weekOf(QStringLiteral("2023"), 12, 4);
  ASSERT_EQ(send(Sale("SI/CX/0001", kDecember20)), Completed(1));
  ASSERT_NO_FATAL_FAILURE(copyHistoryToSupport(QStringLiteral("2023"), kSupport2023));
  ASSERT_NO_FATAL_FAILURE(addToSupportLogs(kSupport2023, week, QStringLiteral("SI/CX/0009"), kDecember20));
  weekOf(QStringLiteral("2024"), 3, 2);
  ASSERT_EQ(send(Sale("SI/CY/0001", kMarch6)), Completed(2));

  test::WarningLog log;
  EXPECT_EQ(move(), Notices(kSupport2023));
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
  EXPECT_FALSE(QFile::exists(supportPath(kSupport2023)));
  EXPECT_EQ(headers(QStringLiteral("2023"), week), Texts({"SI/CX/0001", "SI/CX/0009"}));
  EXPECT_EQ(lines(QStringLiteral("2023"), week), Texts({"SI/CX/0001", "SI/CX/0009"}));
  EXPECT_EQ(headers(QStringLiteral("2024"), kWeek2), Texts{"SI/CY/0001"});
  EXPECT_EQ(cardNumbers(), Texts({"SI/CX/0001", "SI/CY/0001"}));
}

}  // namespace
}  // namespace si::calendar
