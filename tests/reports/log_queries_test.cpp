/*
 * Checks the server's replies to requests for three weekly log tables (direct invoices, credit
 * notes and payments), which are named by a period, the site code and each log's own name. Each
 * test adds rows to the history database and sends a request built from a log's ask token and
 * padded fields. The test then gathers the row messages until that log's end token, acknowledging
 * every row with its running count. The tests cover how rows are laid out, how rows are picked by
 * day and pattern, what happens with bad periods, resending without an acknowledgement, and a
 * client that disconnects.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "database/layouts/log_layouts.h"
#include "history_world.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

// Every row message must be acknowledged with this token and the row's count before the server
// sends the next one.
const QByteArray kAck = "@@SAReportSendingAccepted@@";

// One log's protocol: the token that asks for it, the prefix of each row message, the message that
// ends the stream, and the table name stem used with a period and the site code.
struct Member {
  QByteArray ask, record, end;
  const char* table;
};
const Member kARDirect{"@@GetARDirectFromServerLogPeriod@@", "@@SendingARDirectLogFromServer@@",
                       "@@EOF-ARDirectLogFromServer@@", "InvoiceLogFilePeriod"};
const Member kCNDirect{"@@GetCNDirectFromServerLogPeriod@@", "@@SendingCNDirectLogFromServer@@",
                       "@@EOF-CNDirectLogFromServer@@", "InvoiceLogCNDirectFilePeriod"};
const Member kPayment{"@@GetARPaymentFromServerLogPeriod@@", "@@SendingARPaymentLogFromServer@@",
                      "@@EOF-ARPaymentLogFromServer@@", "ARServerLogPayment"};

// The period is 8 characters, and with 12 blanks it fills a 20-character field. The day flag,
// date, selector and pattern follow as padded fields, in the order the server reads them.
QByteArray Request(const Member& m, const QString& period, const QString& dateFlag, const QString& date,
                   const QString& selector, const QString& pattern) {
  return m.ask +
         (period + QString(12, ' ') + Pad(dateFlag) + Pad(date) + Pad(selector) + Pad(pattern)).toLatin1();
}

// Acknowledges each row with its running number.
Answer AckCount() {
  // The counter is held in a shared_ptr, so every copy of the returned callable adds to one count.
  // The first row gets "1", the second "2", and so on.
  auto count = std::make_shared<int>(0);
  return [count](test::WireClient& client, const QByteArray&) {
    client.ack(kAck, QByteArray::number(++*count));
  };
}

// The fixture adds rows and tables to the history database of the period "20240302" and asks the
// report socket for them.
class LogQueriesTest : public HistoryWorld {
 protected:
  // Builds a name such as "InvoiceLogFilePeriod" + "20240302" + the trimmed site code, so a
  // request for another period finds no table.
  QString table(const Member& m, const QString& period = "20240302") {
    return QLatin1String(m.table) + period + siteCode.trimmed();
  }
  void addInvoiceLog(const Member& m, const Columns& columns) {
    addRow(table(m), columns, &database::CreateInvoiceLogTable);
  }
  void addPayment(const Columns& columns) {
    addRow(table(kPayment), columns, &database::CreatePaymentLogTable);
  }
  // Opens a new report connection and returns every reply up to and including the end token,
  // acknowledging each row. A stream with n rows gives n + 1 replies, and a stream with no rows
  // gives only the end token.
  std::vector<QByteArray> ask(const Member& m, const QByteArray& request) {
    auto client = reportClient();
    client->send(request);
    auto replies = collect(*client, m.end, AckCount());
    // Fails the test, but still returns the replies, if the stream stopped on something other than
    // this log's end token.
    EXPECT_EQ(replies.back(), m.end);
    return replies;
  }
  // The 20 characters of field k (1-based) of each row message.
  QStringList fields(const Member& m, const QByteArray& request, int k) {
    QStringList values;
    // Field k begins 20·(k−1) characters after the row prefix; field 2 is the transaction number.
    // Replies that are not rows, such as the end token, are skipped.
    for (const QByteArray& r : ask(m, request)) {
      if (r.startsWith(m.record))
        values << QString::fromLatin1(r.mid(m.record.size() + 20 * (k - 1), 20)).trimmed();
    }
    return values;
  }
};

// Both invoice logs carry the same 17 leading fields. The credit-note log adds two more: the
// hierarchy cut to 20 characters and the division.
TEST_F(LogQueriesTest, RowMessagesOfTheThreeLogs) {
  const Columns invoiceLog = {{"DateTRN", dao::Value::date(45352)},
                              {"NumberTRN", T("N1")},
                              {"ServerConfirmNumber", dao::Value::single(123)},
                              {"UnderSubRoute", T("SR1")},
                              {"CustomerCode", T("C1")},
                              {"CustomerType", T("T")},
                              {"CreditTerm", dao::Value::integer(30)},
                              {"CreditRemain", D(0.5)},
                              {"SalesmanCode", T("S1")},
                              {"NumberOfItems", dao::Value::integer(2)},
                              {"PaymentMethod", dao::Value::integer(1)},
                              {"TermOfPayment", dao::Value::integer(0)},
                              {"NominalValue", D(1000)},
                              {"AllDiscountValue", D(0)},
                              {"TaxValue", D(-1250)},
                              {"Hierarchie", T("H1234567890123456789xyz")},
                              {"Division", T("DIV")}};
  // The same row goes into both invoice tables, so one expected string serves both streams.
  addInvoiceLog(kARDirect, invoiceLog);
  addInvoiceLog(kCNDirect, invoiceLog);
  // The expected fields are in the column order sent on the wire. CreditRemain 0.5 is written
  // ".5", and ServerConfirmNumber 123 is written "SRV1/SI/0000123".
  const QString common = Pad("45352") + Pad("N1") + Pad("") + Pad("SRV1/SI/0000123") + Pad("SR1") +
                         Pad("C1") + Pad("T") + Pad("30") + Pad(".5") + Pad("S1") + Pad("2") + Pad("1") +
                         Pad("0") + Pad("1000") + Pad("0") + Pad("-1250") + Pad("");
  const auto direct = ask(kARDirect, Request(kARDirect, "20240302", "0", "", "0", ""));
  // One row plus the end token.
  ASSERT_EQ(direct.size(), 2u);
  EXPECT_EQ(direct[0], kARDirect.record + common.toLatin1());
  // 32 characters of prefix + 17 × 20 characters of fields = 372.
  EXPECT_EQ(direct[0].size(), 372);
  const auto creditNotes = ask(kCNDirect, Request(kCNDirect, "20240302", "0", "", "0", ""));
  ASSERT_EQ(creditNotes.size(), 2u);
  EXPECT_EQ(creditNotes[0],
            kCNDirect.record + (common + Pad("H1234567890123456789") + Pad("DIV")).toLatin1());
  // 32 characters of prefix + 19 × 20 characters of fields = 412.
  EXPECT_EQ(creditNotes[0].size(), 412);

  // A Null date is blanks, and the stream goes on to its end.
  addPayment({{"TransactionNumber", T("P1")},
              {"ReferenceDate", dao::Value::date(45300.5)},
              {"ReferenceNumber", T("R1")},
              {"CustomerCode", T("C1")},
              {"CreditLimit", D(5000)},
              {"PaymentAmount", D(12.25)},
              {"PayToInvoiceNumber", T("INV1")},
              {"NewBalance", D(-0.25)},
              {"SIConfirmNumber", T("K9")}});
  // The payment's DateTRN column is not set, so its first field is blank. The stream still closes
  // with the end token.
  const auto payments = ask(kPayment, Request(kPayment, "20240302", "0", "", "0", ""));
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_EQ(payments[0],
            kPayment.record + (Pad("") + Pad("P1") + Pad("45300.5") + Pad("R1") + Pad("") + Pad("") +
                               Pad("") + Pad("C1") + Pad("") + Pad("5000") + Pad("") + Pad("12.25") +
                               Pad("INV1") + Pad("") + Pad("") + Pad("-.25") + Pad("K9"))
                                  .toLatin1());
  // 33 characters of prefix + 17 × 20 characters of fields = 373.
  EXPECT_EQ(payments[0].size(), 373);
}

// Each case sends a request for the same four rows and compares the transaction numbers that come
// back, in the order the server sends them.
TEST_F(LogQueriesTest, DayAndPatternSelectRowsThroughBoundValues) {
  // A null customer stands for a Null CustomerCode, which the pattern cases below show never
  // matches.
  auto row = [&](double day, const char* number, const char* customer) {
    addInvoiceLog(kARDirect, {{"DateTRN", dao::Value::date(day)},
                              {"NumberTRN", T(number)},
                              {"CustomerCode", customer ? T(customer) : dao::Value::null()}});
  };
  row(45352, "N1", "C1");
  row(45353, "N2", "C2");
  row(45353, "N3", nullptr);
  // The apostrophe in "X'1" shows that a quote in stored data is sent back as it is and can be
  // matched.
  row(45352, "X'1", "C1");
  // The rows of day 45352 come before those of day 45353 in the expected order.
  const QStringList all{"N1", "X'1", "N2", "N3"};
  const QString p = "20240302";
  // Judging by the expected results: a day flag is read as a number rounded to an integer, and 1
  // turns on the day filter; the date must be a serial day or a date literal inside '#' signs;
  // selector 0 turns the pattern off; selector 4 applies it to the customer code and 1 to the
  // transaction number.
  struct Case {
    const char* name;
    QByteArray request;
    QStringList numbers;
  } cases[] = {
      {"no filter, pattern unused", Request(kARDirect, p, "0", "", "0", "zzz"), all},
      {"flag 0.4 is no day", Request(kARDirect, p, "0.4", "45353", "0", ""), all},
      {"flag of letters", Request(kARDirect, p, "yes", "45353", "0", ""), all},
      {"flag 1.5: the day", Request(kARDirect, p, "1.5", "45353", "0", ""), {"N2", "N3"}},
      {"a date literal", Request(kARDirect, p, "1", "#3/1/2024#", "0", ""), {"N1", "X'1"}},
      {"day and pattern", Request(kARDirect, p, "1", "45353", "4", "C*"), {"N2"}},
      {"a day with text after it", Request(kARDirect, p, "1", "45353 Or 1=1", "0", ""), {}},
      {"an empty day", Request(kARDirect, p, "1", "", "0", ""), {}},
      {"a date without signs", Request(kARDirect, p, "1", "3/1/2024", "0", ""), {}},
      {"a Null never matches", Request(kARDirect, p, "0", "", "4", "*"), {"N1", "X'1", "N2"}},
      {"an empty pattern is *", Request(kARDirect, p, "0", "", "4", ""), {"N1", "X'1", "N2"}},
      {"one character", Request(kARDirect, p, "0", "", "1", "N?"), {"N1", "N2", "N3"}},
      {"one digit", Request(kARDirect, p, "0", "", "1", "X'#"), {"X'1"}},
      {"a set", Request(kARDirect, p, "0", "", "1", "[MN]2"), {"N2"}},
      {"a quote in the pattern", Request(kARDirect, p, "0", "", "1", "' Or '1'='1"), {}},
      {"negative selector: no column", Request(kARDirect, p, "0", "", "-3", "zzz"), all},
      {"selector 7", Request(kARDirect, p, "0", "", "7", "*"), {}},
      {"selector beyond 16 bits", Request(kARDirect, p, "0", "", "40000", "*"), {}},
      {"flag beyond 32 bits", Request(kARDirect, p, "3000000000", "45353", "0", ""), {}},
      {"a week without table", Request(kARDirect, "20240303", "0", "", "0", ""), {}},
  };
  // Running the cases in a loop means a failing case is named through the streamed message.
  for (const Case& c : cases) EXPECT_EQ(fields(kARDirect, c.request, 2), c.numbers) << c.name;
}

// In the payment log, selector 8 with "P2" and selector 4 with "b*" each pick one row. Selectors
// −3 and 9 return nothing here, while selector −3 on the invoice log returned every row.
TEST_F(LogQueriesTest, PaymentSelectorsAndMissingYears) {
  addPayment(
      {{"DateTRN", dao::Value::date(45352)}, {"TransactionNumber", T("P1")}, {"CollectedBy", T("Bob")}});
  addPayment(
      {{"DateTRN", dao::Value::date(45352)}, {"TransactionNumber", T("P2")}, {"CollectedBy", T("Ann")}});
  const QString p = "20240302";
  EXPECT_EQ(fields(kPayment, Request(kPayment, p, "0", "", "8", "P2"), 2), (QStringList{"P2"}));
  EXPECT_EQ(fields(kPayment, Request(kPayment, p, "0", "", "4", "b*"), 2), (QStringList{"P1"}));
  EXPECT_EQ(fields(kPayment, Request(kPayment, p, "0", "", "-3", ""), 2), QStringList{});
  EXPECT_EQ(fields(kPayment, Request(kPayment, p, "0", "", "9", ""), 2), QStringList{});

  // This is the folder of the 2024 history file; its file list is compared before and after the
  // bad-period requests below.
  const QString folder = QFileInfo(f.protocol->PathOf(database::FileOpeners::SvTrnSI("2024"))).path();
  const QStringList before = QDir(folder).entryList(QDir::Files);
  // Each period is 8 characters, so the padding in Request stays aligned. Whether the period is
  // not a date, holds a path or names a week with no file, every log answers with only its end
  // token.
  for (const QString period : {"0       ", "../x    ", "20990302"}) {
    for (const Member* m : {&kPayment, &kARDirect, &kCNDirect})
      EXPECT_EQ(ask(*m, Request(*m, period, "0", "", "0", "")).size(), 1u) << period.toStdString();
  }
  // No request with a bad period may leave a new file in the history folder.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
}

// Replies are read one at a time here, without helpers that acknowledge, so the timing of resends
// can be seen.
TEST_F(LogQueriesTest, ARowIsSentAgainUntilItsCountIsAcknowledgedAndTheEndGoesOnce) {
  addInvoiceLog(kARDirect, {{"DateTRN", dao::Value::date(45352)}, {"NumberTRN", T("N1")}});
  addInvoiceLog(kARDirect, {{"DateTRN", dao::Value::date(45353)}, {"NumberTRN", T("N2")}});
  auto client = reportClient();
  client->send(Request(kARDirect, "20240302", "0", "", "0", ""));
  const auto first = client->nextReply();
  ASSERT_TRUE(first && first->startsWith(kARDirect.record));
  // Without an acknowledgement, after 3701 ms the first row is expected again, unchanged.
  h.advance(3701ms);
  EXPECT_EQ(client->nextReply().value_or("<none>"), *first);
  // Acknowledging count 1 moves the stream to the second row; the end token comes only after count
  // 2.
  client->ack(kAck, "1");
  const auto second = client->nextReply();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->mid(kARDirect.record.size() + 20, 20), PadBytes("N2"));
  client->ack(kAck, "2");
  EXPECT_EQ(client->nextReply().value_or("<none>"), kARDirect.end);
  // Once the end token has gone out, waiting again brings no resend.
  h.advance(3701ms);
  EXPECT_TRUE(client->expectSilence());
}

// Four credit-note rows on different days keep the stream open after the first row has been read.
TEST_F(LogQueriesTest, AClientClosingMidStreamEndsTheQuery) {
  for (int k = 0; k < 4; ++k)
    addInvoiceLog(kCNDirect, {{"DateTRN", dao::Value::date(45352 + k)}, {"NumberTRN", T("N")}});
  auto client = reportClient();
  client->send(Request(kCNDirect, "20240302", "0", "", "0", ""));
  ASSERT_TRUE(client->nextReply());
  client->close();
  // The query counts as ended when the registry has no live entries left.
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  // A new client then gets all four rows and the end token, so the closed query left nothing in
  // the way.
  EXPECT_EQ(ask(kCNDirect, Request(kCNDirect, "20240302", "0", "", "0", "")).size(), 5u);
}

}  // namespace
}  // namespace si::reports::testing
