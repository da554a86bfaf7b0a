/*
 * Tests three detail lists. Pending AR rows are picked by date and by one of three query forms,
 * the payments or credit notes of one invoice are listed, and a customer group's open invoices are
 * listed on the invoice socket. Each request is a token followed by padded fields. Each reply is a
 * record that the client acknowledges, and an end message closes the list. Column pulls one field
 * out of every record so that whole lists can be compared. The tests also check that malformed or
 * quote-carrying inputs get the end message alone, and which list sends a timed-out record again.
 */
#include <gtest/gtest.h>

#include <functional>

#include "report_world.h"

namespace si::reports::testing {
namespace {

// Each list has its own request token, record token and end message; the invoice-socket list also
// has a no-records message.
const QByteArray kPending = "@@GetAll-ARReportDetailsPending@@";
const QByteArray kPendingRecord = "@@SendingARReportDetailPending@@";
const QByteArray kPendingEnd = "@@EOF-ARReportDetailPending@@";
const QByteArray kPayments = "@@GetPaymentCNCustomer@@";
const QByteArray kPaymentRecord = "@@SendingPaymentCNCustomer@@";
const QByteArray kPaymentEnd = "@@EOF-SendingPaymentCN@@";
const QByteArray kDetailAck = "@@ARReportDetail-Accepted@@";
const QByteArray kDetailsSI = "@@GetAllDetailsSI@@";
const QByteArray kDetailsSIRecord = "@@SendingDetailsSI@@";
const QByteArray kDetailsSIEnd = "@@AllDetailsSI-EOF@@";
const QByteArray kNoRecords = "@@AllDetailsSI-NoRecords@@";

// Requests and expected records share this layout: each field is padded by Pad and joined with no
// separator.
QByteArray Fields(const QStringList& fields) {
  QString text;
  for (const QString& f : fields) text += Pad(f);
  return text.toLatin1();
}

// Acknowledges every reply, end message included; collect alone decides where to stop.
void AckDetail(test::WireClient& client, const QByteArray&) {
  client.ack(kDetailAck);
}

// The invoice socket takes its own acknowledgement token.
void AckDetailsSI(test::WireClient& client, const QByteArray&) {
  client.ack("@@AllDetailsSIisAccepted@@");
}

// The 20-character field at `position` (from 1) of every record after its token.
QStringList Column(const std::vector<QByteArray>& replies, const QByteArray& token, int position) {
  QStringList values;
  for (const QByteArray& reply : replies)
    if (reply.startsWith(token)) values << QString::fromLatin1(reply.mid(token.size() + position - 1, 20).trimmed());
  return values;
}

class DetailListsTest : public ReportWorld {};

TEST_F(DetailListsTest, PendingRowsOfTheSixQueryForms) {
  CardRow p1{"C1", "P1", "G1", 12, 45300, 0, -10};
  p1.reference = "ABC-1";
  CardRow p2{"C2", "P2", "G1", 22, 45301, 0, -20};
  p2.reference = "XYZ";
  CardRow p3{"C10", "P3", "", 12, 45300, 0, -30};
  p3.reference = "abc9";
  // The rows are added out of order; the form-0 case shows P1 and P3 (date 45300) ahead of P2
  // (45301), so the reply does not follow insertion.
  addPending(p2);
  addPending(p3);
  addPending(p1);
  // Form 0 lists every row. Form 1 finds the text anywhere in the reference regardless of case, so
  // "abc" finds ABC-1 and abc9. Form 2 matches the customer against the client's * and ? pattern
  // within one group. A date flag of 1, even with a leading space, keeps only that day's rows.
  struct Case {
    QStringList request;  // date flag, date, form, text, group
    QStringList numbers;
  } cases[] = {
      {{"0", "", "0"}, {"P1", "P3", "P2"}},
      {{" 1", "45300", "0"}, {"P1", "P3"}},
      {{"0", "", "1", "abc"}, {"P1", "P3"}},
      {{"1", "45301", "1", "Y"}, {"P2"}},
      {{"0", "", "2", "C1*", "G1"}, {"P1"}},  // the client's pattern; C10 has no group
      {{"0", "", "2", "C1?", ""}, {"P3"}},    // a blank group is the blank group, not every group
      {{"1", "45300", "2", "C*", "G1"}, {"P1"}},
      {{"1", "", "0"}, {}},  // no date: the end message alone
      {{"1", "13 Or 1=1", "0"}, {}},
      {{"2", "", "0"}, {}},
      {{"0", "", "3"}, {}},
      {{"0", "", "1", "O'B"}, {}},
  };
  for (const Case& c : cases) {
    auto client = reportClient();
    client->send(kPending + Fields(c.request));
    const auto replies = collect(*client, kPendingEnd, AckDetail);
    // Field 21 is each record's pending number.
    EXPECT_EQ(Column(replies, kPendingRecord, 21), c.numbers) << c.request.join('|').toStdString();
    // The list ends with the end message even when nothing matched.
    EXPECT_EQ(replies.back(), kPendingEnd);
  }
  auto client = reportClient();
  client->send(kPending + Fields({"0", "", "1", "XYZ"}));
  const auto replies = collect(*client, kPendingEnd, AckDetail);
  ASSERT_EQ(replies.size(), 2u);
  // The date leads, then the number, kind and reference, then the amount; the customer closes the
  // record.
  EXPECT_EQ(replies[0], kPendingRecord + Fields({"45301", "P2", "22", "XYZ", "-20", "0", "0", "0", "0", "1", "0", "C2"}));
}

TEST_F(DetailListsTest, PaymentsAndCreditNotesOfOneInvoice) {
  addCard({"C1", "INV1", "G1", 9, 45300, 30, 100});
  CardRow paid{"C1", "INV1", "G1", 13, 45300, 0, 0, 0, 40};
  paid.paymentDate = 45310;
  paid.documentName = "  DOC";
  paid.reference = "PAY-1";
  addCard(paid);
  addCard({"C1", "INV1", "G1", 12, 45300, 0, 0, 0, 0, 5});
  addCard({"C1", "INV1", "G1", 22, 45300, 0, 0, 0, 0, 6});
  addCard({"C1", "INV2", "G1", 13, 45300, 0, 0, 0, 7});  // another invoice
  // Kind 12 brings the rows of kinds 12 and 22, and kind 13 brings the payment. The invoice row
  // and INV2's payment never appear. A wrong day, a blank or non-numeric kind, or a non-numeric
  // day gets the end message alone.
  struct Case {
    QString kind, day;
    QStringList types;
  } cases[] = {{"12", "45300", {"12", "22"}}, {"  12", "45300", {"12", "22"}}, {"13", "45300", {"13"}},
               {"13", "45301", {}},           {"13 Or 1=1", "45300", {}},        {"", "45300", {}},
               {"13", "x", {}}};
  for (const Case& c : cases) {
    auto client = reportClient();
    client->send(kPayments + Fields({c.kind, "C1", "INV1", c.day}));
    const auto replies = collect(*client, kPaymentEnd, AckDetail);
    // Field 41 is the row's kind.
    EXPECT_EQ(Column(replies, kPaymentRecord, 41), c.types) << c.kind.toStdString();
    EXPECT_EQ(replies.back(), kPaymentEnd);
  }
  auto client = reportClient();
  client->send(kPayments + Fields({"13", "C1", "INV1", "45300"}));
  const auto replies = collect(*client, kPaymentEnd, AckDetail);
  ASSERT_EQ(replies.size(), 2u);
  // The document name keeps its leading spaces in the reply.
  EXPECT_EQ(replies[0], kPaymentRecord + Fields({"45300", "INV1", "13", "PAY-1", "45310", "40", "0"}) +
                            Pad("  DOC").toLatin1() + Fields({"", "1", "0"}));
}

TEST_F(DetailListsTest, OpenInvoicesOnTheInvoiceSocketCarryTheAccessSuffix) {
  // Only G1's rows of kinds 9 and 16 are listed; the payment row and the $General$ row stay out.
  CardRow first{"C1", "INV1", "G1", 9, 45300, 30, 0, 1, 2, 3, 4, "GIRO", 9};
  first.taxInvoiceCode = "TX";
  addCard(first);
  addCard({"C1", "INV2", "G1", 16, 45301, 30, 50});
  addCard({"C1", "INV3", "G1", 13, 45301, 30, 50});  // a payment
  addCard({"C1", "INV4", "$General$", 9, 45301, 30, 50});

  auto fresh = invoiceClient();
  fresh->send(kDetailsSI + Fields({"C1", "G1"}));
  auto replies = collect(*fresh, kDetailsSIEnd, AckDetailsSI);
  ASSERT_EQ(replies.size(), 3u);
  // Before any stamp request, the first field is blank and the end message has no suffix.
  EXPECT_EQ(replies[0], kDetailsSIRecord + Fields({"", "45300", "INV1", "", "0", "2", "3", "4", "1", "30", "1", "TX",
                                                   "", "9", "GIRO"}));
  EXPECT_EQ(replies[2], kDetailsSIEnd);

  // The connection's last stamp request names the suffix.
  fresh->send("@@GetDateDetailsSI@@Stamp1");
  // The stamp request's own reply is taken off the queue before the next list.
  ASSERT_TRUE(fresh->nextReply());
  fresh->send(kDetailsSI + Fields({"C1", "G1"}));
  replies = collect(*fresh, kDetailsSIEnd, AckDetailsSI);
  // Both records now start with the stamp, and the end message carries it too.
  EXPECT_EQ(Column(replies, kDetailsSIRecord, 1), (QStringList{"Stamp1", "Stamp1"}));
  EXPECT_EQ(replies.back(), kDetailsSIEnd + "Stamp1");

  // The group is taken literally; nothing found gets the no-records message alone.
  for (const QString& group : {QStringLiteral("General"), QString(), QStringLiteral("O'G")}) {
    fresh->send(kDetailsSI + Fields({"C1", group}));
    // collect stops at the no-records message, so that one reply is all that comes.
    EXPECT_EQ(collect(*fresh, kNoRecords, AckDetailsSI).size(), 1u) << group.toStdString();
  }
}

TEST_F(DetailListsTest, ATimedOutRecordIsSentAgainOnlyInThePendingList) {
  addPending({"C1", "P1", "G1", 12, 45300, 0, -1});
  addPending({"C1", "P2", "G1", 12, 45301, 0, -1});
  addCard({"C1", "INV1", "G1", 13, 45300, 0, 0, 0, 1});
  addCard({"C1", "INV1", "G1", 13, 45300, 0, 0, 0, 2});
  addCard({"C1", "INV1", "G1", 9, 45300, 30, 5});
  addCard({"C1", "INV2", "G1", 9, 45301, 30, 5});
  // keyPosition picks a field that tells records apart: 21 the pending number, 101 the payment's
  // sixth field (amount 1, then 2), 41 the invoice number.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<test::WireClient>()> connect;
    QByteArray request, token;
    int keyPosition;
    QStringList afterTimeOut;  // the first record, then what the time-out brings
  } cases[] = {
      {"pending", [&] { return reportClient(); }, kPending + Fields({"0", "", "0"}), kPendingRecord, 21,
       {"P1", "P1"}},
      {"payments", [&] { return reportClient(); }, kPayments + Fields({"13", "C1", "INV1", "45300"}),
       kPaymentRecord, 101, {"1", "2"}},
      {"invoice socket", [&] { return invoiceClient(); }, kDetailsSI + Fields({"C1", "G1"}), kDetailsSIRecord, 41,
       {"INV1", "INV2"}},
  };
  for (const Case& c : cases) {
    auto client = c.connect();
    client->send(c.request);
    // The placeholder makes a missing reply fail the comparison rather than stop the loop.
    const QByteArray first = client->nextReply().value_or("<none>");
    // The first record is left unacknowledged while the clock passes its wait.
    h.advance(std::chrono::milliseconds(3701));
    const std::vector<QByteArray> replies{first, client->nextReply().value_or("<none>")};
    // Only the pending list repeats P1; the other two go on to their next record.
    EXPECT_EQ(Column(replies, c.token, c.keyPosition), c.afterTimeOut) << c.name;
    client->close();
    // Each case waits for its connection to be released so the next case starts with none live.
    ASSERT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  }
}

}  // namespace
}  // namespace si::reports::testing
