// End steps that arrive together commit together: one transaction, a savepoint each, numbers in the
// order they were taken; a posting that fails costs only itself, a commit that fails costs the group
// and leaves every slot as it was.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "database/layouts/invoice_layouts.h"
#include "invoice/intake_steps.h"
#include "road_fixture.h"

namespace si::invoice::testing {
namespace {

const QByteArray kError = "@@SendingInvoice-Error@@";
const QByteArray kFollowUp = "@@EOF-DetailInvoice-FoUp@@";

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
      station.invoice.outlet = k < static_cast<int>(outlets.size()) ? QLatin1String(outlets[k])
                                                                      : QStringLiteral("OUT%1").arg(k);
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
};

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

}  // namespace
}  // namespace si::invoice::testing
