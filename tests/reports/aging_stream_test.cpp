/*
 * Exercises the record-by-record aging report, where the server sends one outlet's record at a
 * time and the client's answer to each record chooses the next one. SetUp seeds three outlets of
 * one sub-route and salesman, each with a single invoice in a different bucket. run serves the
 * customer look-ups, sends the request with a selection and collects replies to the end token,
 * while Answers replies from a queue. Other tests drive the client by hand to time the watchdog or
 * to change cards between records. The last comparison checks this report's records against the
 * turbo report's for the same outlet.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "report_world.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

const QByteArray kRequest = "@@GetAll-ARReportAging@@";
const QByteArray kHeader = "@@SendingARReportHeaderAging@@";
const QByteArray kPrepare = "@@SendingARReportAgingPrepareForHeader@@";
const QByteArray kRecord = "@@SendingARReportAging@@";
const QByteArray kEnd = "@@EOF-ARReportAging@@";
const QByteArray kHeaderAck = "@@ARReportSendingAccepted@@";
const QByteArray kAnswer = "@@ARReportAging-Accepted@@";

// Acknowledges the header, answers the prepare message with 1 and the records with the answers given,
// in order.
Answer Answers(std::deque<QByteArray> answers) {
  // The queue is shared, so every copy of the returned callback pops from one queue and each
  // answer is used once; once it runs dry, records get no answer at all.
  auto left = std::make_shared<std::deque<QByteArray>>(std::move(answers));
  return [left](test::WireClient& client, const QByteArray& reply) {
    if (reply.startsWith(kHeader)) {
      client.ack(kHeaderAck);
    } else if (reply == kPrepare) {
      // The prepare message always gets 1, so the queue's first answer goes to the first record.
      client.ack(kAnswer, "1");
    } else if (!left->empty()) {
      client.ack(kAnswer, left->front());
      left->pop_front();
    }
  };
}

// Bucket k holds amount and the other six hold 0; a k outside 0 to 6 gives all zeros.
QString Buckets(int k, const QString& amount) {
  QString fields;
  for (int b = 0; b < 7; ++b) fields += Pad(b == k ? amount : QStringLiteral("0"));
  return fields;
}

// The outlet codes of the records among the replies, in order.
QStringList Outlets(const std::vector<QByteArray>& replies) {
  QStringList outlets;
  for (const QByteArray& r : replies) {
    // Only record messages count, and the outlet is the 20 characters after the record token.
    if (r.startsWith(kRecord)) outlets << QString::fromLatin1(r.mid(kRecord.size(), 20)).trimmed();
  }
  return outlets;
}

class AgingStreamTest : public ReportWorld {
 protected:
  void SetUp() override {
    ReportWorld::SetUp();
    // O1 is 10 days past due (bucket 1), O2 is 70 days past due (bucket 2), and O3 is not due for
    // three more days (bucket 0).
    for (const char* outlet : {"O1", "O2", "O3"}) addSummary({outlet, "SR", "SM", "G1", 1, 1});
    addInvoice("O1", "G1", 10, 100);
    addInvoice("O2", "G1", 70, 200);
    addInvoice("O3", "G1", -3, 300);
  }
  void addInvoice(const QString& outlet, const QString& group, int daysPastDue, double sales,
                  double debitNotes = 0) {
    // The last argument fills the debit-note field, which the resend test shows adding to the aged
    // amount.
    addCard({outlet, "I", group, 9, workingDate - 30 - daysPastDue, 30, sales, 0, 0, 0, debitNotes});
  }
  std::vector<QByteArray> run(const QByteArray& selection, std::deque<QByteArray> answers, int lookups) {
    // One look-up is served per record expected, revisits included, before the client connects.
    serveLookups(lookups);
    auto client = reportClient();
    client->send(kRequest + selection);
    return collect(*client, kEnd, Answers(std::move(answers)));
  }
};

// Over rows O1, O2 and O3, the cases show 1 moving to the next row, 2 to the previous row, 3 to
// the first row, 4 to the last row and 5 ending the walk; a 1 on the last row also ends it.
TEST_F(AgingStreamTest, TheClientsAnswersWalkTheRows) {
  struct Case {
    std::deque<QByteArray> answers;
    QStringList outlets;
  } cases[] = {
      {{"1", "1", "2", "4", "1"}, {"O1", "O2", "O3", "O2", "O3"}},
      {{"1", "3", "5"}, {"O1", "O2", "O1"}},
      {{"2", "5"}, {"O1", "O1"}},  // before the first row: the first row again
      {{"5"}, {"O1"}},
      {{"4", "1"}, {"O1", "O3"}},
      {{" 1.4", "1.5", "5"}, {"O1", "O2", "O1"}},  // rounded: 1, then 2 (half to even) goes back
  };
  for (const Case& c : cases) {
    const auto replies = run("", c.answers, c.outlets.size());
    EXPECT_EQ(Outlets(replies), c.outlets) << c.answers.size();
    EXPECT_EQ(replies.back(), kEnd);
  }
}

// The header leads with the default bounds 30 and 60. A record is the 24-byte token plus 690
// bytes: the 20-byte outlet, seven 20-byte buckets and the customer block, 714 in all.
TEST_F(AgingStreamTest, RecordsCarryTheBucketsAndTheCustomerMastersData) {
  const auto replies = run("", {"1", "1", "1"}, 3);
  ASSERT_EQ(replies.size(), 6u);
  EXPECT_TRUE(replies[0].startsWith(kHeader + PadBytes("30") + PadBytes("60")));
  EXPECT_EQ(replies[1], kPrepare);
  const QString o1 = Pad("O1") + Buckets(1, "100") + FoundBlock("O1", "O1-11", "O1-10");
  const QString o2 = Pad("O2") + Buckets(2, "200") + FoundBlock("O2", "O2-11", "O2-10");
  const QString o3 = Pad("O3") + Buckets(0, "300") + FoundBlock("O3", "O3-11", "O3-10");
  EXPECT_EQ(replies[2], kRecord + o1.toLatin1());
  EXPECT_EQ(replies[2].size(), 714);
  EXPECT_EQ(replies[3], kRecord + o2.toLatin1());
  EXPECT_EQ(replies[4], kRecord + o3.toLatin1());
  EXPECT_EQ(replies[5], kEnd);
  // All three look-ups ask with an empty group.
  EXPECT_EQ(askedGroups(), (QStringList{"", "", ""}));
}

// An answer outside the known ones resends the current row, computed from fresh card data. The
// invoice added after O1 went out (100 days past due, sales 1, debit notes 0.5) shows up as 1.5 in
// bucket 3, beside the original 100 in bucket 1.
TEST_F(AgingStreamTest, AnyOtherAnswerSendsTheSameRowAgainComputedAnew) {
  serveLookups(3);
  auto client = reportClient();
  client->send(kRequest);
  ASSERT_TRUE(client->nextReply());
  client->ack(kHeaderAck);
  ASSERT_EQ(client->nextReply().value_or("<none>"), kPrepare);
  client->ack(kAnswer, "1");
  const auto first = client->nextReply();
  ASSERT_TRUE(first && first->startsWith(kRecord + "O1"));
  addInvoice("O1", "G1", 100, 1, 0.5);
  client->ack(kAnswer, "7");
  const auto again = client->nextReply();
  ASSERT_TRUE(again);
  // The first 160 bytes are the outlet and its seven buckets.
  EXPECT_EQ(again->mid(kRecord.size(), 160),
            (Pad("O1") + Pad("0") + Pad("100") + Pad("0") + Pad("1.5") + Pad("0") + Pad("0") + Pad("0"))
                .toLatin1());
  // "@@ARReportSummary-Accepted@@" answers as 1.
  client->ack("@@ARReportSummary-Accepted@@", "9");
  const auto next = client->nextReply();
  ASSERT_TRUE(next && next->startsWith(kRecord + "O2"));
  client->ack(kAnswer, "5");
  EXPECT_EQ(client->nextReply().value_or("<none>"), kEnd);
}

// After 3701 ms without an answer the walk moves on to O2 instead of resending O1. Answer 0 holds
// the walk with nothing sent until the same wait passes, and then O3 follows.
TEST_F(AgingStreamTest, WithoutAnAnswerTheWalkMovesOnAndAnAnswerZeroWaitsForTheWatchdog) {
  serveLookups(3);
  auto client = reportClient();
  client->send(kRequest);
  ASSERT_TRUE(client->nextReply());
  client->ack(kHeaderAck);
  ASSERT_EQ(client->nextReply().value_or("<none>"), kPrepare);
  client->ack(kAnswer, "1");
  ASSERT_TRUE(client->nextReply().value_or("").startsWith(kRecord + "O1"));
  h.advance(3701ms);
  // No resend of O1: the next row comes.
  ASSERT_TRUE(client->nextReply().value_or("").startsWith(kRecord + "O2"));
  client->ack(kAnswer, "0");
  EXPECT_TRUE(client->expectSilence());
  h.advance(3701ms);
  ASSERT_TRUE(client->nextReply().value_or("").startsWith(kRecord + "O3"));
  client->ack(kAnswer, "1");
  EXPECT_EQ(client->nextReply().value_or("<none>"), kEnd);
}

// Answer 5 to the prepare message still leads to O1's record; the 5 that follows, given to that
// record, is what brings the end message.
TEST_F(AgingStreamTest, AStopAnsweringThePrepareMessageDoesNotEndTheReport) {
  serveLookups(1);
  auto client = reportClient();
  client->send(kRequest);
  ASSERT_TRUE(client->nextReply());
  client->ack(kHeaderAck);
  ASSERT_EQ(client->nextReply().value_or("<none>"), kPrepare);
  client->ack(kAnswer, "5");
  ASSERT_TRUE(client->nextReply().value_or("").startsWith(kRecord + "O1"));
  client->ack(kAnswer, "5");
  EXPECT_EQ(client->nextReply().value_or("<none>"), kEnd);
}

// O4 is the only outlet on SR2 and has an empty salesman, so the combined selection finds it with
// a blank 20-character salesman field ahead of the sub-route. An unknown selection, a list
// selection and a salesman text with quotes each give only the header, prepare and end, three
// replies.
TEST_F(AgingStreamTest, SelectionsOfTheRecordByRecordAging) {
  addSummary({"O4", "SR2", "", "G1", 1, 1});
  struct Case {
    QByteArray selection;
    QStringList outlets;
  } cases[] = {
      {"@@BySubRoute@@SR2", {"O4"}},
      {"@@BySalesman@@SM", {"O1", "O2", "O3"}},
      {"@@BySubRouteAndSalesman@@" + PadBytes("") + "SR2", {"O4"}},
      {"@@Unknown@@", {}},
      {"@@SummaryAllSalesman@@" + PadBytes("SM"), {}},
      {"@@BySalesman@@SM' Or '1'='1", {}},
  };
  for (const Case& c : cases) {
    const auto replies = run(c.selection, {"1", "1", "1"}, c.outlets.size());
    EXPECT_EQ(Outlets(replies), c.outlets) << c.selection.constData();
    EXPECT_EQ(replies.size(), 3u + c.outlets.size()) << c.selection.constData();
  }
}

// P1 has one summary row per group, so the plain walk sends P1 twice. After sorting, each of those
// records' first 160 bytes must match the P1 records picked out of the turbo end message. G1 holds
// 100 in bucket 1; G2 holds 50 in bucket 2 at 70 days and 25 in bucket 6 at 200 days.
TEST_F(AgingStreamTest, ThePlainAndTheTurboAgingOfAnOutletWithTwoGroupsAgree) {
  addSummary({"P1", "SR", "SM", "G1", 1, 1});
  addSummary({"P1", "SR", "SM", "G2", 1, 1});
  addInvoice("P1", "G1", 10, 100);
  addInvoice("P1", "G2", 70, 50);
  addInvoice("P1", "G2", 200, 25);
  // Five rows (O1 to O3 and P1 twice) need five answers and five look-ups.
  const auto plain = run("@@BySubRouteAndSalesman@@" + PadBytes("SM") + "SR", {"1", "1", "1", "1", "1"}, 5);
  auto client = reportClient();
  // The turbo request has empty group and type fields, lookup flag 0 and the salesman selection;
  // its five records stay under a batch of 25, so a bare acknowledgement serves each reply.
  client->send("@@GetAll-ARReportAgingTurbo@@" + PadBytes("") + PadBytes("") + "0@@BySalesman@@SM");
  const auto turbo = collect(*client, "@@EOF-ARReportAgingTurbo@@",
                             [](test::WireClient& c, const QByteArray&) { c.ack(kHeaderAck); });
  std::vector<QByteArray> fromPlain;
  for (const QByteArray& r : plain) {
    if (r.startsWith(kRecord + "P1")) fromPlain.push_back(r.mid(kRecord.size(), 160));
  }
  std::vector<QByteArray> fromTurbo;
  const QByteArray end = turbo.back().mid(QByteArray("@@EOF-ARReportAgingTurbo@@").size());
  // Turbo records follow the end token at a 690-byte stride, and each starts with its outlet code.
  for (int at = 0; at < end.size(); at += 690) {
    if (end.mid(at, 2) == "P1") fromTurbo.push_back(end.mid(at, 160));
  }
  std::sort(fromPlain.begin(), fromPlain.end());
  std::sort(fromTurbo.begin(), fromTurbo.end());
  const QByteArray g1 = (Pad("P1") + Buckets(1, "100")).toLatin1();
  const QByteArray g2 =
      (Pad("P1") + Pad("0") + Pad("0") + Pad("50") + Pad("0") + Pad("0") + Pad("0") + Pad("25")).toLatin1();
  EXPECT_EQ(fromPlain, (std::vector<QByteArray>{g2, g1}));  // sorted
  EXPECT_EQ(fromTurbo, fromPlain);
}

// Closing after the first record must bring the registry's live count to zero and keep it there
// ten seconds on, with a single frame recorded by callCycle.
TEST_F(AgingStreamTest, AClientClosingMidWalkEndsTheReport) {
  serveLookups(1);
  auto client = reportClient();
  client->send(kRequest);
  ASSERT_TRUE(client->nextReply());
  client->ack(kHeaderAck);
  ASSERT_TRUE(client->nextReply());
  client->ack(kAnswer, "1");
  ASSERT_TRUE(client->nextReply());
  client->close();
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  h.advance(10s);
  EXPECT_EQ(h.registry.live(), 0);
  EXPECT_EQ(callCycle.framesReceived().size(), 1);
}

}  // namespace
}  // namespace si::reports::testing
