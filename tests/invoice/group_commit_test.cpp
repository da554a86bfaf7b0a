// End steps that arrive together commit together: one transaction, a savepoint each, numbers in the
// order they were taken; a posting that fails costs only itself, a commit that fails costs the group
// and leaves every slot as it was. Re-sent messages join them: one on another year's file commits in a
// group of its own, and what is held already is looked up inside the group.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ar/ar_tables.h"
#include "database/layouts/invoice_layouts.h"
#include "invoice/intake_steps.h"
#include "invoice/period_log_posting.h"
#include "road_fixture.h"

namespace si::invoice::testing {
namespace {

const QByteArray kError = "@@SendingInvoice-Error@@";
const QByteArray kFollowUp = "@@EOF-DetailInvoice-FoUp@@";
const QByteArray kHeaderAccepted = "@@ReSendHeader-Accepted@@";
const QByteArray kDetailAccepted = "@@ReSendDetail-Accepted@@";
const QByteArray kARLineAccepted = "@@ReSendARData-Accepted@@";

QByteArray Completed(int number) {
  return "@@SendingAllInvoice-Completed@@C/SI/" + QByteArray::number(number).rightJustified(7, '0');
}

// Another connection's read transaction on a file: it keeps SQLite's shared lock, so a commit into
// the file cannot take its exclusive lock.
class ReadLock {
 public:
  explicit ReadLock(const QString& path) {
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr),
              SQLITE_OK);
  }
  ~ReadLock() {
    (void)sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

class GroupCommitTest : public InvoiceRoadTest {
 protected:
  struct Station {
    std::unique_ptr<test::WireClient> client;
    TestInvoice invoice;
  };

  // Stations that have each staged an invoice of their own outlet (OUT<k>, or the given ones).
  std::vector<Station> staged(int n, std::vector<const char*> outlets = {}) {
    std::vector<Station> stations;
    for (int k = 0; k < n; ++k) {
      Station station{connect(), InvoiceWithLines(QStringLiteral("G-%1").arg(nextInvoice_++), 2)};
      station.invoice.outlet =
          k < static_cast<int>(outlets.size()) ? QLatin1String(outlets[k]) : QStringLiteral("OUT%1").arg(k);
      test::WireClient& c = *station.client;
      EXPECT_EQ(exchange(c, RequestCommand()), "@@SI-ReadyToAccept@@");
      EXPECT_EQ(exchange(c, HeaderCommand(station.invoice)), "@@SendingInvoiceHeader-Accepted@@");
      for (int line = 0; line < 2; ++line) {
        EXPECT_EQ(exchange(c, LineCommand(station.invoice, line)),
                  "@@SendingInvoiceDetail-Accepted@@" + QByteArray::number(line + 1));
      }
      stations.push_back(std::move(station));
    }
    return stations;
  }

  // Every station sends its end step before the server reads any; the replies in station order.
  std::vector<QByteArray> endTogether(std::vector<Station>& stations) {
    for (Station& s : stations) s.client->queue(EndCommand());
    std::vector<QByteArray> replies;
    for (Station& s : stations) replies.push_back(s.client->nextReply().value_or("<none>"));
    return replies;
  }

  // The end steps of the stations and the given re-sent messages, each from a station of its own, all
  // queued before the server reads any; the replies in that order ("<none>" for none). The senders of
  // the last `unanswered` messages, expected to hear nothing, are read last, by a short bound.
  std::vector<QByteArray> togetherWith(std::vector<Station>& stations, const std::vector<QByteArray>& resent,
                                       std::size_t unanswered = 0) {
    std::vector<std::unique_ptr<test::WireClient>> senders;
    for (std::size_t k = 0; k < resent.size(); ++k) senders.push_back(connect());
    commitsBefore_ = groupCommit.commits();
    postingsBefore_ = groupCommit.postings();
    for (Station& s : stations) s.client->queue(EndCommand());
    for (std::size_t k = 0; k < resent.size(); ++k) senders[k]->queue(resent[k]);
    std::vector<QByteArray> replies;
    for (Station& s : stations) replies.push_back(s.client->nextReply().value_or("<none>"));
    for (std::size_t k = 0; k < senders.size(); ++k) {
      test::WireClient& sender = *senders[k];
      const bool silent = k + unanswered >= senders.size() && sender.expectSilence();
      replies.push_back(silent ? QByteArray("<none>") : sender.nextReply().value_or("<none>"));
    }
    return replies;
  }
  qint64 commitsSince() const { return groupCommit.commits() - commitsBefore_; }
  qint64 postingsSince() const { return groupCommit.postings() - postingsBefore_; }

  // The end steps' replies carry the numbers before + 1 .. before + n, each its invoice's logged one.
  void expectCompleted(const std::vector<Station>& stations, const std::vector<QByteArray>& replies,
                       int before) {
    const std::map<QString, int> logged = loggedNumbers();
    std::vector<int> numbers;
    for (std::size_t k = 0; k < stations.size(); ++k) {
      const QString number = stations[k].invoice.number;
      ASSERT_TRUE(logged.count(number)) << number.toStdString();
      EXPECT_EQ(replies[k], Completed(logged.at(number)));
      numbers.push_back(logged.at(number));
    }
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t k = 0; k < numbers.size(); ++k) EXPECT_EQ(numbers[k], before + static_cast<int>(k) + 1);
  }

  QString detailLogOf(const QString& periodCode) const {
    return PeriodLogTablesFor(periodCode, siteCode.trimmed()).detail;
  }
  QString headerLogOf(const QString& periodCode) const {
    return PeriodLogTablesFor(periodCode, siteCode.trimmed()).header;
  }

  // The logged confirmation number of each invoice, by invoice number.
  std::map<QString, int> loggedNumbers() {
    std::map<QString, int> numbers;
    dao::Database db = history();
    for (const StoredRow& row : ReadRows(db, headerLog())) {
      numbers[TextIn(row, "NumberInvoice")] = static_cast<int>(NumberIn(row, "ServerConfirmNumber"));
    }
    return numbers;
  }

 private:
  int nextInvoice_ = 0;
  qint64 commitsBefore_ = 0;
  qint64 postingsBefore_ = 0;
};

// A re-sent line of one item, `count` identical copies, in the week `periodCode` names.
QByteArray ResentLine(const QString& number, const QString& item, const QString& count,
                      const QString& periodCode) {
  TestInvoice invoice = InvoiceWithLines(number, 1);
  invoice.lines[0].item = item;
  return ResentDetailCommand(invoice, {.count = count, .period = periodCode});
}

// A re-sent AR sales line (kind 9) of outlet C1, 1234.50 with 100 tax, archived in 2024 if anywhere.
QByteArray ResentARSalesLine() {
  FixedMessage m(220);
  m.put(1, 20, QStringLiteral("7"))
      .put(21, 20, QStringLiteral("45300"))
      .put(41, 20, QStringLiteral("INV1"))
      .put(61, 20, QStringLiteral("C1"))
      .put(81, 20, QStringLiteral("9"))
      .put(101, 20, QStringLiteral("REF1"))
      .put(121, 20, QStringLiteral("100"))
      .put(141, 20, QStringLiteral("30"))
      .put(161, 20, QStringLiteral("G1"))
      .put(181, 20, QStringLiteral("2024"))
      .put(201, 20, QStringLiteral("1234.50"));
  return "@@Re-SendMissedARData@@" + m.text().toLatin1();
}

TEST_F(GroupCommitTest, EndStepsQueuedTogetherShareOneCommitAndNumberWithoutGaps) {
  for (int n : {2, 5, 8}) {
    SCOPED_TRACE(n);
    const int before = storedConfirmNumber();
    std::vector<Station> stations = staged(n);
    const qint64 commitsBefore = groupCommit.commits();
    const std::vector<QByteArray> replies = endTogether(stations);
    EXPECT_LT(groupCommit.commits() - commitsBefore, n) << "every end step committed alone";

    const std::map<QString, int> logged = loggedNumbers();
    std::vector<int> numbers;
    for (int k = 0; k < n; ++k) {
      const QString number = stations[k].invoice.number;
      ASSERT_TRUE(logged.count(number)) << number.toStdString();
      EXPECT_EQ(replies[k], Completed(logged.at(number)));
      numbers.push_back(logged.at(number));
    }
    std::sort(numbers.begin(), numbers.end());
    for (int k = 0; k < n; ++k) EXPECT_EQ(numbers[k], before + k + 1);
    EXPECT_EQ(storedConfirmNumber(), before + n);
  }
  dao::Database db = history();
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 2u * (2 + 5 + 8));
}

TEST_F(GroupCommitTest, APostingTheLogRefusesCostsOnlyItselfAndItsFollowUpRepeatsTheRefusal) {
  MakeLogWithUniqueColumn(history(), headerLog(), database::InvoiceHeaderLayout(), "OutletCode");
  MakeLog(history(), detailLog(), database::InvoiceDetailLayout());
  auto earlier = connect();
  ASSERT_EQ(postOver(*earlier, InvoiceWithLines(QStringLiteral("EARLIER"), 1)), Completed(1));

  // The third station's outlet is logged already: its header row is refused after it took a number.
  std::vector<Station> stations = staged(4, {"OUTA", "OUTB", "OUT1", "OUTC"});
  const std::vector<QByteArray> replies = endTogether(stations);
  EXPECT_EQ(replies[2], kError);
  std::vector<int> numbers;
  for (int k : {0, 1, 3}) {
    ASSERT_TRUE(replies[k].startsWith("@@SendingAllInvoice-Completed@@C/SI/")) << replies[k].toStdString();
    numbers.push_back(replies[k].right(7).toInt());
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(storedConfirmNumber(), 4);
  EXPECT_EQ(loggedNumbers().count(QStringLiteral("G-2")), 0u);
  dao::Database db = history();
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 1u + 3 * 2);
  EXPECT_EQ(exchange(*stations[2].client, kFollowUp), kError);
  EXPECT_EQ(exchange(*stations[0].client, kFollowUp), replies[0]);
}

TEST_F(GroupCommitTest, ACommitThatFailsFailsTheGroupLeavesEverySlotAsItWasAndUsesNoNumber) {
  auto earlier = connect();
  ASSERT_EQ(postOver(*earlier, InvoiceWithLines(QStringLiteral("EARLIER"), 1)), Completed(1));
  std::vector<Station> stations = staged(3);
  {
    const ReadLock reader(history().path());
    for (const QByteArray& reply : endTogether(stations)) EXPECT_EQ(reply, kError);
    EXPECT_EQ(storedConfirmNumber(), 1);
    EXPECT_EQ(loggedNumbers().size(), 1u);
    for (int slot = 2; slot <= 4; ++slot) {
      EXPECT_EQ(slotState(slot).InvoiceIntakeState, kEndArrived);
      EXPECT_EQ(slotState(slot).CurrentConfirmNumber, 0);
    }
    EXPECT_EQ(exchange(*stations[1].client, kFollowUp), kError);
  }
  // The invoices are still staged: their end steps post them now.
  const std::vector<QByteArray> replies = endTogether(stations);
  std::vector<int> numbers;
  for (const QByteArray& reply : replies) numbers.push_back(reply.right(7).toInt());
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(loggedNumbers().size(), 4u);
}

TEST_F(GroupCommitTest, AStationClosingBeforeItsReplyCostsTheOthersNothing) {
  std::vector<Station> stations = staged(3);
  stations[1].client->queue(EndCommand());
  stations[1].client->close();
  stations[0].client->queue(EndCommand());
  stations[2].client->queue(EndCommand());
  const QByteArray first = stations[0].client->nextReply().value_or("<none>");
  const QByteArray third = stations[2].client->nextReply().value_or("<none>");
  h.settle();
  const std::map<QString, int> logged = loggedNumbers();
  ASSERT_TRUE(logged.count(QStringLiteral("G-0")) && logged.count(QStringLiteral("G-2")));
  EXPECT_EQ(first, Completed(logged.at(QStringLiteral("G-0"))));
  EXPECT_EQ(third, Completed(logged.at(QStringLiteral("G-2"))));
  // Whether or not the closed station's invoice was taken, the numbers have no gap.
  EXPECT_EQ(storedConfirmNumber(), static_cast<int>(logged.size()));
}

// The end step of station A waits for its group; in that turn A's connection ends and the slot is left
// free, or taken by station B, which starts an invoice of its own (and stages its lines). A's posting
// finds its slot no longer serving A: it writes nothing, takes no number and leaves the slot as it is.
// An end step sent afterwards posts the invoice the slot holds then.
TEST_F(GroupCommitTest, AnEndStepWhoseSlotChangesHandsWhileItWaitsForItsGroupPostsNothing) {
  enum class Then { SlotLeftFree, NewInvoiceStarted, OtherInvoiceStaged };
  const struct {
    Then then;
    const char* name;
  } cases[] = {{Then::SlotLeftFree, "slot left free"},
               {Then::NewInvoiceStarted, "new invoice started"},
               {Then::OtherInvoiceStaged, "other invoice staged"}};
  int k = 0;
  int posted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ++k;
    const TestInvoice mine = InvoiceWithLines(QStringLiteral("MINE-%1").arg(k), 2);
    const TestInvoice other = InvoiceWithLines(QStringLiteral("OTHER-%1").arg(k), 3);
    FakeClient a = adoptFake();
    const int slot = a.connection->slot();
    ASSERT_EQ(fakeStep(a, RequestCommand()), "@@SI-ReadyToAccept@@");
    ASSERT_EQ(fakeStep(a, HeaderCommand(mine)), "@@SendingInvoiceHeader-Accepted@@");
    for (int line = 0; line < 2; ++line) ASSERT_TRUE(fakeStep(a, LineCommand(mine, line)).startsWith("@@"));
    const auto before = everything();

    // A's end step runs up to its group, whose turn has not come yet.
    a.control->arrive(requestFrame(EndCommand()));
    h.scheduler.drain();
    a.control->peerClose();
    h.scheduler.drain();
    std::optional<FakeClient> b;
    if (c.then != Then::SlotLeftFree) {
      b = adoptFake();
      ASSERT_EQ(b->connection->slot(), slot);
      ASSERT_EQ(fakeStep(*b, RequestCommand()), "@@SI-ReadyToAccept@@");
    }
    if (c.then == Then::OtherInvoiceStaged) {
      ASSERT_EQ(fakeStep(*b, HeaderCommand(other)), "@@SendingInvoiceHeader-Accepted@@");
      for (int line = 0; line < 3; ++line) {
        ASSERT_TRUE(fakeStep(*b, LineCommand(other, line)).startsWith("@@"));
      }
    }
    const QString errorText = slotState(slot).LastErrorText;
    const qint16 intakeState = slotState(slot).InvoiceIntakeState;
    h.settle();  // the group's turn

    EXPECT_TRUE(before == everything()) << "the posting wrote";
    EXPECT_EQ(storedConfirmNumber(), posted);
    EXPECT_EQ(slotState(slot).LastErrorText.toStdString(), errorText.toStdString());
    EXPECT_EQ(slotState(slot).InvoiceIntakeState, intakeState);
    EXPECT_EQ(slotState(slot).CurrentConfirmNumber, posted);
    EXPECT_EQ(errorRecord(slot).toStdString(), "");
    EXPECT_EQ(h.registry.live(), 0);

    // An end step sent now posts what the slot holds: A's invoice when A came back to it, else B's.
    if (!b) {
      b = adoptFake();
      ASSERT_EQ(b->connection->slot(), slot);
    }
    if (c.then != Then::NewInvoiceStarted) {
      EXPECT_EQ(fakeStep(*b, EndCommand(), false), Completed(++posted));
      const QString expected = c.then == Then::OtherInvoiceStaged ? other.number : mine.number;
      const std::map<QString, int> logged = loggedNumbers();
      ASSERT_TRUE(logged.count(expected)) << expected.toStdString();
      EXPECT_EQ(logged.at(expected), posted);
    }
    b->control->peerClose();
    h.settle();
  }
  dao::Database db = history();
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 2u + 3u);
}

TEST_F(GroupCommitTest, AResentLineOfAnotherYearCommitsInAGroupOfItsOwnBesideTheCurrentPostings) {
  const QString lastYear = QStringLiteral("20231205");
  const QString thisYear = QStringLiteral("20240301");
  {
    SCOPED_TRACE("all commit");
    std::vector<Station> stations = staged(3);
    const std::vector<QByteArray> replies = togetherWith(
        stations,
        {ResentLine(QStringLiteral("R-1"), QStringLiteral("ITEMC"), QStringLiteral("1"), thisYear),
         ResentLine(QStringLiteral("R-2"), QStringLiteral("ITEMO"), QStringLiteral("1"), lastYear)});
    expectCompleted(stations, replies, 0);
    EXPECT_EQ(replies[3], kDetailAccepted);
    EXPECT_EQ(replies[4], kDetailAccepted);
    EXPECT_EQ(postingsSince(), 5);
    // The current postings share their files; last year's line cannot join them.
    EXPECT_GE(commitsSince(), 2);
    EXPECT_LE(commitsSince(), 3);
  }
  const auto lastYearRows = yearRows(QStringLiteral("2023"), detailLogOf(lastYear));
  ASSERT_EQ(lastYearRows.size(), 1u);
  EXPECT_EQ(TextIn(lastYearRows[0], "InvoiceNumber"), "R-2");
  EXPECT_TRUE(yearRows(QStringLiteral("2024"), detailLogOf(lastYear)).empty());
  EXPECT_TRUE(yearRows(QStringLiteral("2023"), detailLogOf(thisYear)).empty());
  const auto thisYearRows = yearRows(QStringLiteral("2024"), detailLogOf(thisYear));
  ASSERT_EQ(thisYearRows.size(), 1u);
  EXPECT_EQ(TextIn(thisYearRows[0], "InvoiceNumber"), "R-1");
  dao::Database db = history();
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 3u * 2);

  {
    SCOPED_TRACE("last year's file cannot commit");
    auto file = openers.OpenFileHistoryOfYear(QStringLiteral("2023"), database::YearFilePurpose::Read);
    ASSERT_TRUE(file.ok() && file->has_value());
    const QByteArray refused =
        ResentLine(QStringLiteral("R-3"), QStringLiteral("ITEMO"), QStringLiteral("1"), lastYear);
    std::vector<Station> stations = staged(2);
    std::unique_ptr<test::WireClient> sender = connect();
    {
      const ReadLock reader((**file).path());
      for (Station& s : stations) s.client->queue(EndCommand());
      sender->queue(refused);
      std::vector<QByteArray> replies;
      for (Station& s : stations) replies.push_back(s.client->nextReply().value_or("<none>"));
      // Only last year's group failed: the end steps are posted, the line is stored nowhere.
      expectCompleted(stations, replies, 3);
      EXPECT_TRUE(sender->expectSilence());
      EXPECT_EQ(yearRows(QStringLiteral("2023"), detailLogOf(lastYear)).size(), 1u);
    }
    EXPECT_EQ(exchange(*sender, refused), kDetailAccepted);
    EXPECT_EQ(yearRows(QStringLiteral("2023"), detailLogOf(lastYear)).size(), 2u);
  }
}

TEST_F(GroupCommitTest, IdenticalResentMessagesInOneGroupAreStoredOnce) {
  const QString week = QStringLiteral("20240301");
  const QByteArray header =
      ResentHeaderCommand(InvoiceWithLines(QStringLiteral("R-H"), 2), QStringLiteral("42"), week);
  const QByteArray line =
      ResentLine(QStringLiteral("R-H"), QStringLiteral("ITEM1"), QStringLiteral("2"), week);
  const QByteArray arLine = ResentARSalesLine();
  std::vector<Station> none;
  const std::vector<QByteArray> replies = togetherWith(none, {header, line, arLine, header, line, arLine});
  const QByteArray expected[] = {kHeaderAccepted, kDetailAccepted, kARLineAccepted};
  for (std::size_t k = 0; k < replies.size(); ++k) EXPECT_EQ(replies[k], expected[k % 3]) << k;
  EXPECT_EQ(postingsSince(), 6);
  EXPECT_LT(commitsSince(), 6) << "every re-sent message committed alone";

  EXPECT_EQ(yearRows(QStringLiteral("2024"), headerLogOf(week)).size(), 1u);
  const auto lines = yearRows(QStringLiteral("2024"), detailLogOf(week));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(NumberIn(lines[0], "NoUrut"), 1);
  EXPECT_EQ(NumberIn(lines[1], "NoUrut"), 2);
  const auto card = cardRows();
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(NumberIn(card[0], "SalesAmount"), 1234.5);
  const auto summary = summaryRows();
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(NumberIn(summary[0], "NumberOfInvoice"), 1);
  EXPECT_EQ(NumberIn(summary[0], "SalesAmount"), 1234.5);
  EXPECT_EQ(storedConfirmNumber(), 0);
}

TEST_F(GroupCommitTest, AResentLineTheLogRefusesCostsOnlyItselfAndWritesNoneOfItsCopies) {
  const QString week = QStringLiteral("20240301");
  // The week's log takes an item once: the refused line's second copy is turned away after its first
  // was written.
  MakeLogWithUniqueColumn(history(), detailLogOf(week), database::InvoiceDetailLayout(), "ItemCode");
  std::vector<Station> stations = staged(3);
  const std::vector<QByteArray> replies =
      togetherWith(stations,
                   {ResentLine(QStringLiteral("R-G"), QStringLiteral("ITEMG"), QStringLiteral("1"), week),
                    ResentLine(QStringLiteral("R-R"), QStringLiteral("ITEMR"), QStringLiteral("2"), week)},
                   1);
  expectCompleted(stations, replies, 0);
  EXPECT_EQ(replies[3], kDetailAccepted);
  EXPECT_EQ(replies[4], "<none>");
  EXPECT_EQ(postingsSince(), 5);
  EXPECT_LT(commitsSince(), 5) << "every posting committed alone";
  const auto rows = yearRows(QStringLiteral("2024"), detailLogOf(week));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(TextIn(rows[0], "ItemCode"), "ITEMG");
  dao::Database db = history();
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 3u * 2);
}

}  // namespace
}  // namespace si::invoice::testing
