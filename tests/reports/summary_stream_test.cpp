/*
 * Tests the record-by-record summary report, where each summary row with sales goes out as its own
 * kRecord message, ordered by outlet code, and a bare kEnd closes the stream. The client sends
 * kRequest, optionally followed by a selection, and acknowledges each record with its running
 * number through AckRecords; the next record is sent only after that acknowledgement. Before
 * sending a record the server asks for the customer through callCycle, and the tests script those
 * replies either by hand or with serveLookups. The tests cover the record layout, selections, a
 * timed-out record and a client closing mid-stream.
 */
#include <gtest/gtest.h>

#include "report_world.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

const QByteArray kRequest = "@@GetAll-ARReportSummary@@";
const QByteArray kRecord = "@@SendingARReportSummary@@";
const QByteArray kEnd = "@@EOF-ARReportSummary@@";
const QByteArray kAck = "@@ARReportSummary-Accepted@@";

// Acknowledges every record with its running number.
Answer AckRecords() {
  // The counter is shared so every copy of the returned callable advances the same count: the
  // first record is acknowledged with "1", the second with "2".
  auto count = std::make_shared<int>(0);
  return [count](test::WireClient& client, const QByteArray& reply) {
    if (reply.startsWith(kRecord)) client.ack(kAck, QByteArray::number(++*count));
  };
}

class SummaryStreamTest : public ReportWorld {};

TEST_F(SummaryStreamTest, EachRowItsOwnMessageWithTheCustomerMastersData) {
  addSummary({"O2", "SR2", "S2", "G1", 1, 20});
  // Records come out sorted by outlet: O1's two rows, then O2, even though O2 was added first.
  addSummary({"O1", "SR1", "S1", "G1", 3, 1500.25, 200, 50, 10, 150.5});
  addSummary({"O1", "SR1", "S1", "G2", 1, 7});
  addSummary({"O3", "SR1", "S1", "G1", 1, 0, 9});  // no sales: passed over
  // The lookups are answered in order: the first two with a customer record built from the code at
  // offset 131 of the request body, the third with no customer found.
  callCycle.accept();
  for (int k = 0; k < 2; ++k) {
    callCycle.readFrame().answer(
        [](const QByteArray& body) { return "@@FindCustomer@@" + CustomerRecord(body.mid(40 + 91)); });
  }
  callCycle.readFrame().reply("@@FindCustomer@@@@NoFindCustomers@@");

  auto client = reportClient();
  client->send(kRequest);
  const auto replies = collect(*client, kEnd, AckRecords());
  ASSERT_EQ(replies.size(), 4u);
  const QString first = Pad("O1") + Pad("O1-10") + Pad("3") + Pad("1500.25") + Pad("200") + Pad("50") +
                        Pad("10") + Pad("150.5") + FoundBlock("O1", "O1-11", "O1-10");
  EXPECT_EQ(replies[0], kRecord + first.toLatin1());
  // One record with the customer block fills 716 bytes including the head.
  EXPECT_EQ(replies[0].size(), 716);
  EXPECT_EQ(replies[1].left(kRecord.size() + 80),
            kRecord + (Pad("O1") + Pad("O1-10") + Pad("1") + Pad("7")).toLatin1());
  // An unknown customer: "N/A" everywhere the customer master fills, the row's own code first.
  const QString third = Pad("O2") + Pad("N/A") + Pad("1") + Pad("20") + Pad("0") + Pad("0") + Pad("0") +
                        Pad("0") + NotAvailableBlock("N/A", "N/A");
  EXPECT_EQ(replies[2], kRecord + third.toLatin1());
  EXPECT_EQ(replies[3], kEnd);
  // One lookup per record sent, none for O3's zero-sales row, and each with an empty group.
  EXPECT_EQ(askedCodes(), (QStringList{"O1", "O1", "O2"}));
  EXPECT_EQ(askedGroups(), (QStringList{"", "", ""}));
}

// The rows differ in sub-route and salesman, and O3 has a blank salesman, so each selection leaves
// a distinct set of outlets. BySubRouteAndSalesman takes a 20-character salesman field and then
// the sub-route, and a blank salesman field picks O3.
TEST_F(SummaryStreamTest, SelectionsOfTheRecordByRecordReport) {
  addSummary({"O1", "SR1", "S1", "G1", 1, 10});
  addSummary({"O2", "SR2", "S1", "G1", 1, 20});
  addSummary({"O3", "SR2", "", "G1", 1, 30});
  struct Case {
    QByteArray selection;
    QStringList outlets;
  } cases[] = {
      {"", {"O1", "O2", "O3"}},
      {"@@BySubRoute@@SR2", {"O2", "O3"}},
      {"@@BySalesman@@S1", {"O1", "O2"}},
      {"@@BySubRouteAndSalesman@@" + PadBytes("S1") + "SR2", {"O2"}},
      {"@@BySubRouteAndSalesman@@" + PadBytes("") + "SR2", {"O3"}},
      {"@@SummaryAllSalesman@@" + PadBytes("S1"), {}},
      {"@@Unknown@@", {}},
      {"@@BySalesman@@S1' Or '1'='1", {}},
  };
  for (const Case& c : cases) {
    // One scripted lookup per record expected, since each record asks once.
    serveLookups(c.outlets.size());
    auto client = reportClient();
    client->send(kRequest + c.selection);
    const auto replies = collect(*client, kEnd, AckRecords());
    QStringList outlets;
    for (const QByteArray& r : replies) {
      // The outlet code is the first 20-character field of each record.
      if (r.startsWith(kRecord)) outlets << QString::fromLatin1(r.mid(kRecord.size(), 20)).trimmed();
    }
    EXPECT_EQ(outlets, c.outlets) << c.selection.constData();
    EXPECT_EQ(replies.back(), kEnd);
  }
}

TEST_F(SummaryStreamTest, ATimedOutRecordIsSentAgainUnlessTheLastAcknowledgementNamedIt) {
  addSummary({"O1", "SR1", "S1", "G1", 1, 10});
  addSummary({"O2", "SR1", "S1", "G1", 1, 20});
  serveLookups(2);
  auto client = reportClient();
  client->send(kRequest);
  const auto first = client->nextReply();
  ASSERT_TRUE(first && first->startsWith(kRecord + "O1"));
  // Without an acknowledgement, advancing 3701ms makes the same record arrive again.
  h.advance(3701ms);
  const auto again = client->nextReply();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  // An acknowledgement of record 1 that comes only after the next watchdog still counts.
  client->ack(kAck, "1");
  auto second = client->nextReply();
  ASSERT_TRUE(second && second->startsWith(kRecord + "O2"));
  client->ack(kAck, "2");
  EXPECT_EQ(client->nextReply().value_or("<none>"), kEnd);
}

TEST_F(SummaryStreamTest, AClientClosingMidStreamStopsTheReport) {
  for (int k = 0; k < 5; ++k) addSummary({QStringLiteral("O%1").arg(k), "SR1", "S1", "G1", 1, 10});
  serveLookups(5);
  auto client = reportClient();
  client->send(kRequest);
  ASSERT_TRUE(client->nextReply());
  client->close();
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  // Only one customer lookup reached callCycle, so no further rows were prepared after the close.
  EXPECT_EQ(callCycle.framesReceived().size(), 1);
}

}  // namespace
}  // namespace si::reports::testing
