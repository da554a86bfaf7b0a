/*
 * Tests the turbo summary report, whose request carries a group, an outlet type, a one-character
 * lookup flag and a selection. Each outlet with sales becomes a 730-character record: eight
 * 20-character fields, a customer block, then the giro count and giro amount. Records go out in
 * batches headed by kBatch and a 20-character running count, which the client must echo back
 * (AckBatches), and kEnd carries the rest. A held-back record keeps the count one ahead of what
 * has been sent. OpenGiroWalk and CountOpenGiros, which compute the giro figures, are also checked
 * against each other directly.
 */
#include <gtest/gtest.h>

#include "net/slot_state.h"
#include "report_world.h"
#include "reports/ar_reports.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

const QByteArray kTurbo = "@@GetAll-ARReportSummaryTurbo@@";
const QByteArray kBatch = "@@ARReportSummaryTurbo-InProgress@@";
const QByteArray kEnd = "@@EOF-ARReportSummaryTurbo@@";
const QByteArray kAck = "@@ARReportSendingAccepted@@";

QByteArray Turbo(const QString& group, char lookup, const QString& selection, const QString& type = "") {
  // Group, type, the single lookup character and then the selection, with no separators between
  // them.
  return kTurbo + (Pad(group) + Pad(type) + QChar::fromLatin1(lookup) + selection).toLatin1();
}

// Acknowledges every batch with the count it carries.
void AckBatches(test::WireClient& client, const QByteArray& reply) {
  // The 20 characters after the head hold the running count, e.g. " 25" once trimmed, and that is
  // what the acknowledgement must name.
  if (reply.startsWith(kBatch)) client.ack(kAck, reply.mid(kBatch.size(), 20).trimmed());
}

class SummaryTurboTest : public ReportWorld {};

TEST_F(SummaryTurboTest, RecordCarriesAmountsGirosAndCustomerData) {
  // O2's negative sales still produce a record, while O3's zero sales produce none.
  addSummary({"O1", "SR1", "S1", "G1", 3, 1500.25, 200, 50, 10, 150.5});
  addSummary({"O2", "SR2", "S2", "G1", 1, -10});
  addSummary({"O3", "SR2", "S2", "G1", 2, 0, 40});  // no sales: never sent
  // Giros of O1 in G1, in the order stored: A, B, A.
  addCard({"O1", "I1", "G1", 9, 45300, 30, 500, 0, 0, 0, 0, "A", 100});
  addCard({"O1", "I2", "G1", 16, 45301, 30, 400, 0, 0, 0, 0, " B ", 30});
  addCard({"O1", "I3", "G1", 9, 45302, 30, 600, 0, 0, 0, 0, "A", 50});
  addCard({"O1", "I4", "G2", 9, 45302, 30, 600, 0, 0, 0, 0, "C", 70});   // another group
  addCard({"O1", "I5", "G1", 12, 45302, 30, 600, 0, 0, 0, 0, "D", 80});  // a credit note
  addCard({"O1", "I6", "G1", 9, 45302, 30, 0, 0, 0, 0, 0, "E", 90});     // no sales
  addCard({"O1", "I7", "G1", 9, 45302, 30, 10, 0, 0, 0, 0, "", 5});      // no giro number

  serveLookups(2);
  auto client = reportClient();
  client->send(Turbo("G1", '1', ""));
  // Two records fit in the single kEnd message, so no acknowledgement is needed.
  const auto replies = collect(*client, kEnd);
  ASSERT_EQ(replies.size(), 1u);
  const QString o1 = Pad("O1") + Pad("SR1") + Pad("3") + Pad("1500.25") + Pad("200") + Pad("50") + Pad("10") +
                     Pad("150.5") + FoundBlock("O1", "S1", "SR1") + Pad("2") + Pad("180");
  const QString o2 = Pad("O2") + Pad("SR2") + Pad("1") + Pad("-10") + Pad("0") + Pad("0") + Pad("0") +
                     Pad("0") + FoundBlock("O2", "S2", "SR2") + Pad("0") + Pad("0");
  // 8 × 20 + the customer block + 2 × 20 = 730 characters per record.
  EXPECT_EQ(o1.size(), 730);
  EXPECT_EQ(replies[0], kEnd + (o1 + o2).toLatin1());
  EXPECT_EQ(askedCodes(), (QStringList{"O1", "O2"}));
  // Lookups go out in record order and carry the request's group.
  EXPECT_EQ(askedGroups(), (QStringList{"G1", "G1"}));
}

TEST_F(SummaryTurboTest, TheGiroWalkOfEveryOutletAgreesWithTheCountPerOutlet) {
  // Outlet and group match regardless of case, so o1/G1, O1/g1 and O1/G1 all belong to O1 in G1:
  // giros A and B, amounts 10 + 20 + 1 = 31. The card for "O2 " is not counted under O2.
  addCard({"o1", "I1", "G1", 9, 45300, 30, 5, 0, 0, 0, 0, "A", 10});
  addCard({"O1", "I2", "g1", 16, 45300, 30, 5, 0, 0, 0, 0, "B", 20});
  addCard({"O1", "I3", "G2", 9, 45300, 30, 5, 0, 0, 0, 0, "C", 30});
  addCard({"O1", "I4", "G1", 9, 45300, 30, 5, 0, 0, 0, 0, "A", 1});
  addCard({"O2", "I5", "G1", 9, 45300, 30, 5, 0, 0, 0, 0, "A", 40});
  addCard({"O3", "I6", "G1", 9, 45300, 30, 0, 0, 0, 0, 0, "A", 50});  // no sales
  addCard({"O2 ", "I7", "G1", 9, 45300, 30, 5, 0, 0, 0, 0, "D", 60});  // a trailing blank counts
  struct Case {
    QString outlet, group;
    qint32 count;
    double amount;
  } cases[] = {{"O1", "G1", 2, 31}, {"o1", "G2", 1, 30}, {"O2", "G1", 1, 40},
               {"O0", "G1", 0, 0},  // behind the walk: asked on its own
               {"O1", "G1", 2, 31}, {"O3", "G1", 0, 0},  {"O9", "G1", 0, 0}};
  // The same trimmed site code goes to both computations so that their results can be compared.
  const QString site = siteCode.trimmed();
  // One walk answers all the cases in order, including O0, which sorts before outlets already
  // walked, and O1 asked a second time. A fresh database for CountOpenGiros gives an independent
  // count for each case.
  OpenGiroWalk walk(summary(), site);
  for (const Case& c : cases) {
    dao::Database db = summary();
    const auto walked = walk.giros(c.outlet, c.group);
    const auto single = CountOpenGiros(db, site, c.outlet, c.group);
    ASSERT_TRUE(walked.ok() && single.ok());
    EXPECT_EQ(walked->count, c.count) << c.outlet.toStdString() << " " << c.group.toStdString();
    EXPECT_EQ(walked->amount, c.amount) << c.outlet.toStdString();
    EXPECT_EQ(single->count, c.count) << c.outlet.toStdString();
    EXPECT_EQ(single->amount, c.amount) << c.outlet.toStdString();
  }
}

TEST_F(SummaryTurboTest, WithoutLookupTheCustomerPiecesReadNotAvailable) {
  // The request names "General", which matches the row's "$General$" group.
  addSummary({"O1", "SR1", "S1", "$General$", 1, 10});
  auto client = reportClient();
  client->send(Turbo("General", '0', ""));
  const auto replies = collect(*client, kEnd);
  ASSERT_EQ(replies.size(), 1u);
  const QString record = Pad("O1") + Pad("SR1") + Pad("1") + Pad("10") + Pad("0") + Pad("0") + Pad("0") +
                         Pad("0") + NotAvailableBlock("S1", "SR1") + Pad("0") + Pad("0");
  EXPECT_EQ(replies[0], kEnd + record.toLatin1());
  EXPECT_TRUE(callCycle.framesReceived().isEmpty());
}

TEST_F(SummaryTurboTest, CombineAllAndBlankGroupLookUpAsGeneral) {
  addSummary({"O1", "SR1", "S1", "X", 1, 10});
  for (const QString& group : {QStringLiteral("Combine All"), QString()}) {
    serveLookups(1);
    auto client = reportClient();
    client->send(Turbo(group, '1', ""));
    EXPECT_EQ(collect(*client, kEnd).size(), 1u);
  }
  // Both "Combine All" and a blank group ask the customer lookup for "$General$", and neither
  // keeps out the row in group X.
  EXPECT_EQ(askedGroups(), (QStringList{"$General$", "$General$"}));
}

// Salesman N24 owns 24 selling outlets, N25 owns 25 and N50 owns 50; N0 owns only Z, which has
// zero sales.
TEST_F(SummaryTurboTest, BatchesOfTwentyFiveWithTheCountOneAhead) {
  // Salesman Nk has k outlets with sales.
  for (int n : {24, 25, 50}) {
    for (int k = 0; k < n; ++k)
      addSummary({QStringLiteral("N%1-%2").arg(n).arg(k, 2, 10, QChar('0')), "R",
                  QStringLiteral("N%1").arg(n), "G", 1, 1});
  }
  addSummary({"Z", "R", "N0", "G", 1, 0});
  struct Case {
    int salesman;
    std::vector<std::pair<QByteArray, int>> messages;  // head (token and count field), records
  } cases[] = {
      {0, {{kEnd, 0}}},
      {24, {{kEnd, 24}}},
      {25, {{kBatch + " 25" + QByteArray(17, ' '), 24}, {kEnd, 1}}},
      {50,
       {{kBatch + " 25" + QByteArray(17, ' '), 24}, {kBatch + " 50" + QByteArray(17, ' '), 25}, {kEnd, 1}}},
  };
  for (const Case& c : cases) {
    auto client = reportClient();
    client->send(Turbo("", '0', QStringLiteral("@@BySalesman@@N%1").arg(c.salesman)));
    const auto replies = collect(*client, kEnd, AckBatches);
    ASSERT_EQ(replies.size(), c.messages.size()) << c.salesman;
    for (size_t m = 0; m < replies.size(); ++m) {
      const auto& [head, records] = c.messages[m];
      EXPECT_TRUE(replies[m].startsWith(head)) << c.salesman << " message " << m;
      EXPECT_EQ(replies[m].size(), head.size() + 730 * records) << c.salesman << " message " << m;
    }
  }
}

TEST_F(SummaryTurboTest, LostAcknowledgementSendsTheBatchAgainAndALateOneNamingTheCountDelivers) {
  // 26 outlets: a first batch counting 25 with 24 records, then kEnd with the remaining 2.
  for (int k = 0; k < 26; ++k)
    addSummary({QStringLiteral("O%1").arg(k, 2, 10, QChar('0')), "R", "S", "G", 1, 1});
  auto client = reportClient();
  client->send(Turbo("", '0', ""));
  const auto first = client->nextReply();
  ASSERT_TRUE(first && first->startsWith(kBatch + " 25"));
  // No acknowledgement: after the watchdog the same batch comes again.
  h.advance(3701ms);
  const auto again = client->nextReply();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  // The acknowledgement naming the count arrives, but only after the next watchdog: still delivered.
  client->ack(kAck, " 25");
  const auto end = client->nextReply();
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->startsWith(kEnd));
  // Once the late " 25" is accepted, kEnd carries records 25 and 26 (2 × 730 characters).
  EXPECT_EQ(end->size(), kEnd.size() + 2 * 730);
}

TEST_F(SummaryTurboTest, TwoClientsAtOnceEachGetTheirOwnGroupAndGiros) {
  // Thirty outlets in each of two groups: the first batch of either client fills and waits for an
  // acknowledgement.
  for (int k = 0; k < 30; ++k) {
    addSummary({QStringLiteral("A%1").arg(k, 2, 10, QChar('0')), "R", "S", "GA", 1, 1});
    addSummary({QStringLiteral("B%1").arg(k, 2, 10, QChar('0')), "R", "S", "GB", 1, 1});
  }
  addCard({"A00", "I1", "GA", 9, 45300, 30, 10, 0, 0, 0, 0, "X", 7});
  addCard({"A00", "I2", "GA", 9, 45300, 30, 10, 0, 0, 0, 0, "Y", 8});
  addCard({"B00", "I3", "GB", 9, 45300, 30, 10, 0, 0, 0, 0, "X", 3});
  auto slow = reportClient();
  auto quick = reportClient();
  slow->send(Turbo("GA", '0', ""));
  const auto slowBatch = slow->nextReply();
  ASSERT_TRUE(slowBatch && slowBatch->startsWith(kBatch));
  // While the first waits for its acknowledgement, the second runs to its end.
  quick->send(Turbo("GB", '0', ""));
  const auto quickReplies = collect(*quick, kEnd, AckBatches);
  slow->ack(kAck, " 25");
  const auto slowRest = collect(*slow, kEnd, AckBatches);

  auto outlets = [](const std::vector<QByteArray>& replies) {
    QByteArray all;
    for (const QByteArray& r : replies)
      all += r.startsWith(kEnd) ? r.mid(kEnd.size()) : r.mid(kBatch.size() + 20);
    std::vector<QByteArray> records;
    for (int at = 0; at < all.size(); at += 730) records.push_back(all.mid(at, 730));
    return records;
  };
  std::vector<QByteArray> slowAll{*slowBatch};
  slowAll.insert(slowAll.end(), slowRest.begin(), slowRest.end());
  const auto a = outlets(slowAll);
  const auto b = outlets(quickReplies);
  ASSERT_EQ(a.size(), 30u);
  ASSERT_EQ(b.size(), 30u);
  for (const QByteArray& r : a) EXPECT_TRUE(r.startsWith("A")) << r.left(20).constData();
  for (const QByteArray& r : b) EXPECT_TRUE(r.startsWith("B")) << r.left(20).constData();
  // The last 40 characters of each first record (from offset 690) are the giro count and amount:
  // A00 has X 7 and Y 8 (2, 15), and B00 has X 3 (1, 3). Each session keeps its own giro figures.
  EXPECT_EQ(a[0].mid(690), PadBytes("2") + PadBytes("15"));
  EXPECT_EQ(b[0].mid(690), PadBytes("1") + PadBytes("3"));
}

TEST_F(SummaryTurboTest, AClientClosingMidStreamStopsTheReport) {
  for (int k = 0; k < 60; ++k)
    addSummary({QStringLiteral("O%1").arg(k, 2, 10, QChar('0')), "R", "S", "G", 1, 1});
  auto client = reportClient();
  client->send(Turbo("", '0', ""));
  ASSERT_TRUE(client->nextReply());
  client->close();
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  // Nothing is left armed: time passing sends nothing anywhere.
  h.advance(10s);
  EXPECT_EQ(h.registry.live(), 0);
}

}  // namespace
}  // namespace si::reports::testing
