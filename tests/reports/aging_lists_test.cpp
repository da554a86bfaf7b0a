/*
 * Drives the list forms of the aging report through a fake report client and checks the wire
 * messages that come back; in these forms the request names salesmen or sub-routes and the server
 * answers with one summed record per code. Each test seeds summary and card rows through
 * ReportWorld. It then builds a request from a token, padded group and type fields, the lookup
 * flag "0" and the selection, and collects replies up to the end token while AckAll answers each
 * one. run checks and strips the header and prepare replies, so the tests compare only batches and
 * the end message. Timing tests move the harness clock past the resend wait and watch the harness
 * registry's live count.
 */
#include <gtest/gtest.h>

#include <map>

#include "report_world.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

const QByteArray kTurbo = "@@GetAll-ARReportAgingTurbo@@";
const QByteArray kTurboNew = "@@GetAll-ARReportAgingTurboNew@@";
const QByteArray kHeader = "@@SendingARReportHeaderAging@@";
const QByteArray kPrepare = "@@SendingARReportAgingPrepareForHeader@@";
const QByteArray kPrepareAllSalesman = "@@SendingARReportAgingPrepareForHeaderAllSalesman@@";
// Batch messages carry a 20-character key right after this token, and AckAll echoes that key back.
const QByteArray kBatch = "@@ARAgingAllSalesmanTurbo-InProgress@@";
const QByteArray kEnd = "@@EOF-ARAgingAllSalesmanTurbo@@";
const QByteArray kAck = "@@ARReportSendingAccepted@@";
const QString kSalesmen = "@@SummaryAllSalesman@@";
const QString kSubRoutes = "@@SummaryAllGeoGraphy@@";

// An empty group or type still takes its full padded width, so the lookup flag and the selection
// always start at the same offset.
QByteArray Request(const QByteArray& token, const QString& selection, const QString& group = "",
                   const QString& type = "") {
  return token + (Pad(group) + Pad(type) + "0" + selection).toLatin1();
}

// Acknowledges the header and the prepare message, and every batch with the key it carries.
void AckAll(test::WireClient& client, const QByteArray& reply) {
  // The key is the 20 characters after the batch token, trimmed; a header, prepare or end reply is
  // acknowledged with an empty key.
  client.ack(kAck, reply.startsWith(kBatch) ? reply.mid(kBatch.size(), 20).trimmed() : QByteArray());
}

// Joins the codes as padded fields, the form in which the server reads a list.
QString Codes(const QStringList& codes) {
  QString list;
  for (const QString& c : codes) list += Pad(c);
  return list;
}

// A code's sums, bucket by bucket ("0" where none is given).
QString Sums(std::map<int, QString> sums) {
  QString fields;
  for (int b = 0; b < 7; ++b) fields += Pad(sums.count(b) ? sums[b] : QStringLiteral("0"));
  return fields;
}

class AgingListsTest : public ReportWorld {
 protected:
  void addInvoice(const QString& outlet, const QString& group, int daysPastDue, double sales,
                  double payments = 0) {
    // The card is dated workingDate - 30 - daysPastDue with a 30-day term, so it falls due exactly
    // daysPastDue days before the working date; daysPastDue 70, for example, lands in bucket 2
    // below.
    addCard({outlet, "I", group, 9, workingDate - 30 - daysPastDue, 30, sales, 0, payments});
  }
  // The replies after the header and the prepare message, which are checked here.
  std::vector<QByteArray> run(const QByteArray& request, const QByteArray& prepare) {
    auto client = reportClient();
    client->send(request);
    // collect answers every reply with AckAll and stops at the end token.
    auto replies = collect(*client, kEnd, AckAll);
    EXPECT_GE(replies.size(), 3u);
    // Returning empty keeps the indexing below from running past the end; the failed EXPECT above
    // already marks the test.
    if (replies.size() < 3) return {};
    EXPECT_TRUE(replies[0].startsWith(kHeader));
    EXPECT_EQ(replies[1], prepare);
    return {replies.begin() + 2, replies.end()};
  }
};

// With no codes, or a list too short to hold one, the header and prepare still go out and the end
// message follows with no record.
TEST_F(AgingListsTest, AnEmptyListSendsTheEndMessageAlone) {
  EXPECT_EQ(run(Request(kTurbo, kSalesmen), kPrepareAllSalesman), (std::vector<QByteArray>{kEnd}));
  EXPECT_EQ(run(Request(kTurboNew, kSubRoutes), kPrepare), (std::vector<QByteArray>{kEnd}));
  // Fewer than ten characters are no code.
  EXPECT_EQ(run(Request(kTurbo, kSubRoutes + "R1"), kPrepare), (std::vector<QByteArray>{kEnd}));
}

// Records trail their keys by one message: the batch keyed A is empty, the batch keyed B carries
// A's sums, and the end message carries the last code's.
TEST_F(AgingListsTest, ASalesmanListSendsEachRecordOneMessageLate) {
  addSummary({"OA1", "R", "A", "G1", 1, 1});
  addSummary({"OB1", "R", "B", "G1", 1, 1});
  addSummary({"OB1", "R", "B", "G2", 1, 1});
  addInvoice("OA1", "G1", 10, 100);
  addInvoice("OA1", "G1", 20, 0, 500);  // no sales, a credit balance: aged and counted all the same
  addInvoice("OB1", "G1", 70, 50);
  addInvoice("OB1", "G2", 200, 30);
  addInvoice("OB1", "G3", 5, 1000);  // a group without a summary row
  // A: both cards fall in bucket 1 (10 and 20 days past due), so 100 sales less 500 paid gives
  // -400. B: 50 lands in bucket 2 at 70 days and 30 in bucket 6 at 200 days, and its G3 card is
  // left out for want of a summary row. C has no rows, so all its sums are 0.
  const QString a = Pad("A") + Sums({{1, "-400"}});
  const QString b = Pad("B") + Sums({{2, "50"}, {6, "30"}});
  const QString c = Pad("C") + Sums({});
  const QByteArray request = Request(kTurbo, kSalesmen + Codes({"A", "B", "C"}));
  EXPECT_EQ(run(request, kPrepareAllSalesman),
            (std::vector<QByteArray>{kBatch + PadBytes("A"), kBatch + PadBytes("B") + a.toLatin1(),
                                     kBatch + PadBytes("C") + b.toLatin1(), kEnd + c.toLatin1()}));

  // The second command adds the number of card rows per bucket.
  const QString countsA = a + Sums({{1, "2"}});
  // B's two cards fall in buckets 2 and 6, one row each; A's two cards both count in bucket 1,
  // although one has no sales.
  const QString countsB = b + Sums({{2, "1"}, {6, "1"}});
  const QString countsC = c + Sums({});
  // A code plus seven sums plus seven counts makes fifteen padded fields, 300 characters.
  EXPECT_EQ(countsA.size(), 300);
  EXPECT_EQ(
      run(Request(kTurboNew, kSalesmen + Codes({"A", "B", "C"})), kPrepareAllSalesman),
      (std::vector<QByteArray>{kBatch + PadBytes("A"), kBatch + PadBytes("B") + countsA.toLatin1(),
                               kBatch + PadBytes("C") + countsB.toLatin1(), kEnd + countsC.toLatin1()}));
}

// Sub-route lists send a batch keyed by every 25th code, carrying the 160-byte records (a code and
// seven sums) that come before it. With 60 codes, the batch keyed R25 holds R01 to R24, the batch
// keyed R50 holds R25 to R49, and the end message holds R50 to R60, eleven records.
TEST_F(AgingListsTest, ASubRouteListSendsAMessageAtEveryTwentyFifthCode) {
  struct Case {
    int codes;
    std::vector<std::pair<QByteArray, int>> messages;  // head, records
  } cases[] = {
      {24, {{kEnd, 24}}},
      {25, {{kBatch + PadBytes("R25"), 24}, {kEnd, 1}}},
      {60, {{kBatch + PadBytes("R25"), 24}, {kBatch + PadBytes("R50"), 25}, {kEnd, 11}}},
  };
  for (const Case& c : cases) {
    QStringList codes;
    // Two-digit codes R01, R02 and so on make the 25th and 50th codes exactly R25 and R50, the
    // expected batch keys.
    for (int k = 1; k <= c.codes; ++k) codes << QStringLiteral("R%1").arg(k, 2, 10, QChar('0'));
    const auto replies = run(Request(kTurbo, kSubRoutes + Codes(codes)), kPrepare);
    ASSERT_EQ(replies.size(), c.messages.size()) << c.codes;
    for (size_t m = 0; m < replies.size(); ++m) {
      const auto& [head, records] = c.messages[m];
      EXPECT_TRUE(replies[m].startsWith(head)) << c.codes << " message " << m;
      // Each message is its head plus 160 bytes per record, with no separators.
      EXPECT_EQ(replies[m].size(), head.size() + 160 * records) << c.codes << " message " << m;
    }
    // The end message of 60 codes carries the records of codes 50 to 60.
    if (c.codes == 60) { EXPECT_EQ(replies.back().mid(kEnd.size(), 20), PadBytes("R50")); }
  }
}

// A 30-character list (one full field and a ten-character tail) yields only its first code, while
// a 50-character list with the same kind of tail yields three; every code comes back with zero
// sums.
TEST_F(AgingListsTest, ListsOfThirtyAndFiftyCharactersReadOneAndThreeCodes) {
  const auto ends = [&](const QString& codes) {
    const auto replies = run(Request(kTurbo, kSubRoutes + codes), kPrepare);
    return replies.empty() ? QByteArray() : replies.back();
  };
  EXPECT_EQ(ends(Pad("X1") + Pad("X2", 10)), kEnd + (Pad("X1") + Sums({})).toLatin1());
  EXPECT_EQ(ends(Pad("X1") + Pad("X2") + Pad("X3", 10)),
            kEnd + (Pad("X1") + Sums({}) + Pad("X2") + Sums({}) + Pad("X3") + Sums({})).toLatin1());
}

// Only salesman S's outlets O1 to O3 are summed, so O4's 80 never counts. No filter or "Combine
// All" gives 10 + 20 + 40 = 70, group G1 gives O1 + O3 = 50, type SHOP gives O3's 40, and G1 with
// RETAIL gives O1's 10. A group text holding quotes and Or is matched as it stands and finds
// nothing.
TEST_F(AgingListsTest, CodeQueriesTakeTheGroupAndTheOutletTypeWhenGiven) {
  addSummary({"O1", "R", "S", "G1", 1, 1, 0, 0, 0, 0, "RETAIL"});
  addSummary({"O2", "R", "S", "G2", 1, 1, 0, 0, 0, 0, "RETAIL"});
  addSummary({"O3", "R", "S", "G1", 1, 1, 0, 0, 0, 0, "SHOP"});
  addSummary({"O4", "R", "T", "G1", 1, 1, 0, 0, 0, 0, "SHOP"});
  addInvoice("O1", "G1", 0, 10);
  addInvoice("O2", "G2", 0, 20);
  addInvoice("O3", "G1", 0, 40);
  addInvoice("O4", "G1", 0, 80);
  struct Case {
    QString group, type;
    QString sum;
  } cases[] = {
      {"", "", "70"},         {"Combine All", "", "70"}, {"G1", "", "50"},          {"", "SHOP", "40"},
      {"G1", "RETAIL", "10"}, {"G2", "SHOP", "0"},       {"G1' Or '1'='1", "", "0"}};
  for (const Case& c : cases) {
    const auto replies = run(Request(kTurbo, kSalesmen + Codes({"S"}), c.group, c.type), kPrepareAllSalesman);
    // One empty batch keyed S comes first, then the end message with S's record; its total sits in
    // bucket 0 because each invoice falls due on the working date itself.
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], kEnd + (Pad("S") + Sums({{0, c.sum}})).toLatin1())
        << c.group.toStdString() << "/" << c.type.toStdString();
  }
}

// The first batch is sent again once 3701 ms pass without an acknowledgement. Acknowledging with
// the key A then brings the batch keyed B, whose first 20 bytes after the token are checked.
TEST_F(AgingListsTest, ATimedOutBatchIsSentAgainUntilTheClientNamesItsKey) {
  auto client = reportClient();
  client->send(Request(kTurbo, kSalesmen + Codes({"A", "B"})));
  ASSERT_TRUE(client->nextReply());
  client->ack(kAck);
  ASSERT_EQ(client->nextReply().value_or("<none>"), kPrepareAllSalesman);
  client->ack(kAck);
  const auto first = client->nextReply();
  ASSERT_EQ(first.value_or("<none>"), kBatch + PadBytes("A"));
  h.advance(3701ms);
  EXPECT_EQ(client->nextReply().value_or("<none>"), *first);
  client->ack(kAck, "A");
  EXPECT_EQ(client->nextReply().value_or("<none>").left(kBatch.size() + 20), kBatch + PadBytes("B"));
}

// After the close, the registry's live count must reach zero and still be zero ten seconds on,
// well past the 3.7-second resend wait seen above.
TEST_F(AgingListsTest, AClientClosingDuringABatchEndsTheListWithNothingLeftArmed) {
  auto client = reportClient();
  client->send(Request(kTurboNew, kSalesmen + Codes({"A", "B", "C"})));
  ASSERT_TRUE(client->nextReply());
  client->ack(kAck);
  ASSERT_TRUE(client->nextReply());
  client->ack(kAck);
  ASSERT_TRUE(client->nextReply());
  client->close();
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  h.advance(10s);
  EXPECT_EQ(h.registry.live(), 0);
}

}  // namespace
}  // namespace si::reports::testing
