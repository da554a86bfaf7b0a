/*
 * Tests the turbo list form of the summary report, where the client sends a run of 20-character
 * codes and gets back one 180-character record per code. A request built by List carries the
 * group, the outlet type, a literal "1", the form token and the codes. Replies come as batch
 * messages whose head names a code, each awaiting an acknowledgement with that code (AckCodes)
 * before the next is sent, and a final kEnd message. Each message carries the record of the code
 * before the one it names, so the first batch has no record and kEnd carries the last code's
 * record.
 */
#include <gtest/gtest.h>

#include "report_world.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

const QByteArray kTurbo = "@@GetAll-ARReportSummaryTurbo@@";
const QByteArray kBatch = "@@ARReportSummaryAllSalesmanTurbo-InProgress@@";
const QByteArray kEnd = "@@EOF-ARSummaryAllSalesmanTurbo@@";
const QByteArray kAck = "@@ARReportSendingAccepted@@";

QByteArray List(const QString& form, const QString& codes, const QString& group = "",
                const QString& type = "") {
  // Fields sit side by side with no separators, so the server finds each part by its fixed offset;
  // the form token and codes follow straight after the single "1".
  return kTurbo + (Pad(group) + Pad(type) + "1" + form + codes).toLatin1();
}

// Acknowledges every list batch with the code it names.
void AckCodes(test::WireClient& client, const QByteArray& reply) {
  // The 20 characters after the head are the code the batch names; trimmed, they are what the
  // server expects back, e.g. kBatch + Pad("B") + ... is acknowledged with "B".
  if (reply.startsWith(kBatch)) client.ack(kAck, reply.mid(kBatch.size(), 20).trimmed());
}

QString Codes(const QStringList& codes) {
  QString list;
  // Concatenated 20-character fields: Codes({"A", "B"}) is 40 characters long.
  for (const QString& c : codes) list += Pad(c);
  return list;
}

// " 0" in every number field.
QString EmptyRecord(const QString& code) {
  QString r = Pad(code);
  // One code field plus eight number fields makes nine 20-character fields, the 180 characters
  // every list record takes.
  for (int k = 0; k < 8; ++k) r += Pad(" 0");
  return r;
}

class SummaryListTest : public ReportWorld {};

TEST_F(SummaryListTest, SalesmanListSendsEachRecordOneMessageLate) {
  // A's two rows are summed field by field: 2+1 gives " 3", 100+0 gives " 100" and 10+20 gives "
  // 30". Giros are counted per summary row: O1/G1 has GA and GB (2, 100+30+50 = 180) and O1/G2 has
  // GA (1, 5), so A's record ends with " 3" and " 185".
  addSummary({"O1", "R1", "A", "G1", 2, 100, 10, 5, 1, 11});
  addSummary({"O1", "R1", "A", "G2", 1, 0, 20});  // no sales: still summed
  addSummary({"O2", "R2", "B", "G1", 4, -30.5});
  // With no outlet type in the request, the WHOLESALE row still feeds C's record.
  addSummary({"O3", "R2", "C", "G1", 1, 7, 0, 0, 0, 0, "WHOLESALE"});
  // Giros of A: O1/G1 A, B, A; O1/G2 A again (another summary row counts on its own).
  addCard({"O1", "I1", "G1", 9, 45300, 30, 50, 0, 0, 0, 0, "GA", 100});
  addCard({"O1", "I2", "G1", 9, 45300, 30, 50, 0, 0, 0, 0, "GB", 30});
  addCard({"O1", "I3", "G1", 9, 45300, 30, 50, 0, 0, 0, 0, "GA", 50});
  addCard({"O1", "I4", "G2", 16, 45300, 30, 50, 0, 0, 0, 0, "GA", 5});

  auto client = reportClient();
  client->send(List("@@SummaryAllSalesman@@", Codes({"A", "B", "C"})));
  const auto replies = collect(*client, kEnd, AckCodes);
  // Non-negative numbers carry a leading blank, as " 100" here; B's negative total shows as
  // "-30.5" with no blank.
  const QString a = Pad("A") + Pad(" 3") + Pad(" 100") + Pad(" 30") + Pad(" 5") + Pad(" 1") + Pad(" 11") +
                    Pad(" 3") + Pad(" 185");
  const QString b = Pad("B") + Pad(" 4") + Pad("-30.5") + Pad(" 0") + Pad(" 0") + Pad(" 0") + Pad(" 0") +
                    Pad(" 0") + Pad(" 0");
  const QString c = Pad("C") + Pad(" 1") + Pad(" 7") + Pad(" 0") + Pad(" 0") + Pad(" 0") + Pad(" 0") +
                    Pad(" 0") + Pad(" 0");
  // Three codes give four messages, because each record travels one message late and kEnd carries
  // the last one.
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0], kBatch + PadBytes("A"));
  EXPECT_EQ(replies[1], kBatch + PadBytes("B") + a.toLatin1());
  EXPECT_EQ(replies[2], kBatch + PadBytes("C") + b.toLatin1());
  EXPECT_EQ(replies[3], kEnd + c.toLatin1());
  EXPECT_EQ(a.size(), 180);
  // No customer data is fetched for a list.
  EXPECT_TRUE(callCycle.framesReceived().isEmpty());
}

// Sub-route R1 has sales of 10 (G1), 20 (G2, WHOLESALE) and 40 (G1, WHOLESALE), so each filter
// leaves a distinct sum: all 70, G1 50, WHOLESALE 60, both 40. "Combine All" filters nothing and
// gives 70 like a blank group.
TEST_F(SummaryListTest, GroupAndOutletTypeNarrowEachCode) {
  addSummary({"O1", "R1", "A", "G1", 1, 10});
  addSummary({"O2", "R1", "A", "G2", 1, 20, 0, 0, 0, 0, "WHOLESALE"});
  addSummary({"O3", "R1", "A", "G1", 1, 40, 0, 0, 0, 0, "WHOLESALE"});
  struct Case {
    QString group, type, sales;
  } cases[] = {{"", "", " 70"},
               {"G1", "", " 50"},
               {"", "WHOLESALE", " 60"},
               {"G1", "WHOLESALE", " 40"},
               {"Combine All", "", " 70"}};
  for (const Case& c : cases) {
    auto client = reportClient();
    client->send(List("@@SummaryAllGeoGraphy@@", Pad("R1"), c.group, c.type));
    const auto replies = collect(*client, kEnd, AckCodes);
    ASSERT_EQ(replies.size(), 1u);
    // Skipping kEnd, the 20-character code field and the first number field leaves the sales field
    // of R1's only record.
    EXPECT_EQ(replies[0].mid(kEnd.size() + 40, 20), PadBytes(c.sales.toLatin1())) << c.group.toStdString();
  }
}

// A batch is sent when the 25th code of a run is reached and carries the 24 records before it. For
// 60 codes that is R25 with 24 records, R50 with 25, and kEnd with the remaining 11 (24 + 25 + 11
// = 60).
TEST_F(SummaryListTest, SubRouteListsBatchAtEveryTwentyFifthCode) {
  auto codes = [](int n) {
    QStringList list;
    // Codes are zero-padded to two digits, R01 to R60, so they keep their order as text.
    for (int k = 1; k <= n; ++k) list << QStringLiteral("R%1").arg(k, 2, 10, QChar('0'));
    return list;
  };
  struct Case {
    int codes;
    std::vector<std::pair<QByteArray, int>> messages;  // head, records
  } cases[] = {
      {0, {{kEnd, 0}}},
      {24, {{kEnd, 24}}},
      {25, {{kBatch + PadBytes("R25"), 24}, {kEnd, 1}}},
      {60, {{kBatch + PadBytes("R25"), 24}, {kBatch + PadBytes("R50"), 25}, {kEnd, 11}}},
  };
  for (const Case& c : cases) {
    auto client = reportClient();
    client->send(List("@@SummaryAllGeoGraphy@@", Codes(codes(c.codes))));
    const auto replies = collect(*client, kEnd, AckCodes);
    ASSERT_EQ(replies.size(), c.messages.size()) << c.codes;
    for (size_t m = 0; m < replies.size(); ++m) {
      EXPECT_TRUE(replies[m].startsWith(c.messages[m].first)) << c.codes << " message " << m;
      EXPECT_EQ(replies[m].size(), c.messages[m].first.size() + 180 * c.messages[m].second) << c.codes;
    }
    if (c.codes == 24) {
      // With 24 codes the single kEnd message holds all records, and the 24th starts 23 × 180
      // characters after the head; a code with no rows gets zeros.
      EXPECT_EQ(replies[0].mid(kEnd.size() + 23 * 180), EmptyRecord("R24").toLatin1());
    }
  }
}

// The asserted rule: a 30-character list (one full field plus a 10-character tail) gives only R1's
// record, while a 50-character list whose last field is 10 characters gives all three.
TEST_F(SummaryListTest, ListCodesOfThirtyAndFiftyCharacters) {
  auto client = reportClient();
  client->send(List("@@SummaryAllGeoGraphy@@", Pad("R1") + "R2        "));
  auto replies = collect(*client, kEnd, AckCodes);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], kEnd + EmptyRecord("R1").toLatin1());

  // " R2 " comes back trimmed as R2 in its record.
  client->send(List("@@SummaryAllGeoGraphy@@", Pad("R1") + Pad(" R2 ") + Pad("R3", 10)));
  replies = collect(*client, kEnd, AckCodes);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], kEnd + (EmptyRecord("R1") + EmptyRecord("R2") + EmptyRecord("R3")).toLatin1());
}

// The first batch names A and carries no record; advancing the clock by 3701ms lets it time out,
// and the identical message is sent again.
TEST_F(SummaryListTest, ALostAcknowledgementResendsUnlessTheClientNamedTheCode) {
  auto client = reportClient();
  client->send(List("@@SummaryAllSalesman@@", Codes({"A", "B"})));
  const auto first = client->nextReply();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, kBatch + PadBytes("A"));
  h.advance(3701ms);
  const auto again = client->nextReply();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  // Acknowledged after the next watchdog: the code named is this batch's, so it counts as delivered.
  client->ack(kAck, "A");
  // After the late acknowledgement the list goes on: B's batch carries A's empty record and kEnd
  // carries B's.
  const auto rest = collect(*client, kEnd, AckCodes);
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0], kBatch + PadBytes("B") + EmptyRecord("A").toLatin1());
}

// Closing after the first batch must let the report session end, which the harness sees as no live
// entry left in its registry.
TEST_F(SummaryListTest, AClientClosingStopsTheList) {
  auto client = reportClient();
  client->send(List("@@SummaryAllSalesman@@", Codes({"A", "B", "C"})));
  ASSERT_TRUE(client->nextReply());
  client->close();
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
}

}  // namespace
}  // namespace si::reports::testing
