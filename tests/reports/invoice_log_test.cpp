/*
 * Tests the invoice-header log query of the yearly history file: the 72-field record and its
 * formats, and the day, payment kind, column pattern and date kind that select and order headers.
 * It also covers requests that must select nothing, older tables without a second date, the resend
 * timing and a client closing mid-stream. Headers are written into a 2024 period table through
 * addHeader. Each query is asked over the wire, with replies acknowledged by a running count.
 */
#include <gtest/gtest.h>

#include "database/layouts/invoice_layouts.h"
#include "database/layouts/table_layout.h"
#include "history_world.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

const QByteArray kAsk = "@@GetInvoiceFromServerLogPeriod@@";
const QByteArray kRecord = "@@SendingInvoiceLogFromServer@@";
const QByteArray kEnd = "@@EOF-InvoiceLogFromServer@@";
const QByteArray kAck = "@@SAReportSendingAccepted@@";

QByteArray Request(const QString& period, const QString& date, const QString& selector,
                   const QString& pattern, const QString& payment, const QString& dateKind = "0") {
  // Layout: the period, 12 blanks, then padded day, column selector, pattern, payment kind and
  // date kind. Date kind defaults to "0", the invoice date.
  return kAsk +
         (period + QString(12, ' ') + Pad(date) + Pad(selector) + Pad(pattern) + Pad(payment) + Pad(dateKind))
             .toLatin1();
}

Answer AckCount() {
  auto count = std::make_shared<int>(0);
  return [count](test::WireClient& client, const QByteArray&) {
    client.ack(kAck, QByteArray::number(++*count));
  };
}

class InvoiceLogTest : public HistoryWorld {
 protected:
  QString table(const QString& period = "20240302") {
    return "InvoiceHeaderLogFilePeriod" + period + siteCode.trimmed();
  }
  void addHeader(const Columns& columns) { addRow(table(), columns, &database::CreateInvoiceHeaderLogTable); }
  std::vector<QByteArray> ask(const QByteArray& request) {
    auto client = reportClient();
    client->send(request);
    auto replies = collect(*client, kEnd, AckCount());
    EXPECT_EQ(replies.back(), kEnd);
    return replies;
  }
  QStringList numbers(const QByteArray& request) {
    QStringList values;
    for (const QByteArray& r : ask(request)) {
      // The invoice number is the second 20-character field.
      if (r.startsWith(kRecord)) values << QString::fromLatin1(r.mid(kRecord.size() + 20, 20)).trimmed();
    }
    return values;
  }
};

TEST_F(InvoiceLogTest, TheRecordHoldsSeventyTwoFieldsInTheirWidths) {
  addHeader({{"DateInvoice", dao::Value::date(45352)},
             {"NumberInvoice", T("INV/1")},
             {"OutletCode", T("O1")},
             {"OutletName", T("Shop")},
             {"CreditLimit", D(0.5)},
             {"SalesmanCode", T("S01")},
             {"PaymentMethod", dao::Value::integer(1)},
             {"TotalNetValue", D(-1250)},
             {"WareHouseCode", T("W1")},
             {"DetailRecNoStart", dao::Value::single(3)},
             {"ServerConfirmNumber", D(77)},
             {"CustTaxNumber", T(" ")},
             {"Status", dao::Value::integer(1)},
             {"GroupProduct", T("$General$")},
             {"SecondDate", dao::Value::date(45353.25)},
             {"CallsBy", T("Bob")}});
  const auto replies = ask(Request("20240302", "", "0", "", "0"));
  ASSERT_EQ(replies.size(), 2u);
  auto blanks = [](int n20, int n50 = 0) { return QString(20 * n20 + 50 * n50, ' '); };
  // 55 fields of 20 and 17 of 50 give 1950 bytes, plus the 31-byte tag makes 1981. A blank tax
  // number is sent blank and Status 1 goes out as " 1". "$General$" loses its dollar signs, and
  // the second date keeps its fraction.
  const QString expected =
      Pad("45352") + Pad("INV/1") + Pad("O1") + blanks(1) + Pad("Shop", 50) + blanks(2) + Pad(".5") +
      blanks(2) + Pad("S01") + blanks(2) + Pad("1") + blanks(5) + Pad("-1250") + blanks(2) + Pad("W1") +
      Pad("3") + blanks(1) + Pad("77") + blanks(0, 3) + blanks(8) + blanks(0, 4) + blanks(1) + blanks(0, 2) +
      blanks(7) + blanks(0, 3) + blanks(4) + Pad(" 1") + blanks(1) + blanks(0, 3) + blanks(1) + blanks(0, 1) +
      blanks(3) + Pad("45353.25") + blanks(1) + Pad("General") + Pad("Bob");
  EXPECT_EQ(replies[0], kRecord + expected.toLatin1());
  EXPECT_EQ(replies[0].size(), 1981);
}

TEST_F(InvoiceLogTest, DayPaymentKindAndColumnSelectTheHeaders) {
  auto header = [&](double day, const char* number, const char* salesman, int method, const char* taxNumber,
                    double secondDate) {
    addHeader({{"DateInvoice", dao::Value::date(day)},
               {"NumberInvoice", T(number)},
               {"SalesmanCode", T(salesman)},
               {"PaymentMethod", dao::Value::integer(method)},
               {"CustTaxNumber", taxNumber ? T(taxNumber) : dao::Value::null()},
               {"SecondDate", secondDate ? dao::Value::date(secondDate) : dao::Value::null()}});
  };
  // INV/C/3 is the credit note. INV/4 has second date 0, which is stored as Null, and INV/C/3 has
  // a Null tax number.
  header(45352, "INV/1", "S01", 0, "T1", 45361);
  header(45352, "INV/2", "S02", 1, " ", 45360);
  header(45353, "INV/C/3", "S01", 0, nullptr, 45352);
  header(45353, "INV/4", "S01", 1, "T4", 0);
  const QStringList all{"INV/1", "INV/2", "INV/4", "INV/C/3"};
  const QString p = "20240302";
  struct Case {
    const char* name;
    QByteArray request;
    QStringList numbers;
  } cases[] = {
      {"everything", Request(p, "", "0", "zzz", "0"), all},
      {"a day", Request(p, "45353", "0", "", "0"), {"INV/4", "INV/C/3"}},
      {"cash without credit notes", Request(p, "", "0", "", "1"), {"INV/1"}},
      {"credit without credit notes", Request(p, "", "0", "", "2"), {"INV/2", "INV/4"}},
      {"credit notes", Request(p, "", "0", "", "3"), {"INV/C/3"}},
      {"day, kind and salesman", Request(p, "45352", "1", "S0*", "2"), {"INV/2"}},
      {"any tax number: blank and Null are none", Request(p, "", "6", "*", "0"), {"INV/1", "INV/4"}},
      {"a tax number pattern", Request(p, "", "6", "T?", "0"), {"INV/1", "INV/4"}},
      {"selector 11", Request(p, "", "11", "zzz", "0"), all},
      {"selector -1", Request(p, "", "-1", "zzz", "0"), all},
      {"an empty pattern", Request(p, "", "3", "", "0"), {}},
      {"by second date", Request(p, "", "0", "", "0", "1"), {"INV/4", "INV/C/3", "INV/2", "INV/1"}},
      {"on a second date", Request(p, "45360", "0", "", "0", "1"), {"INV/2"}},
      {"date kind 1.5", Request(p, "45360", "0", "", "0", "1.5"), {}},
      {"payment kind 4", Request(p, "", "0", "", "4"), {}},
      {"payment kind -1", Request(p, "", "0", "", "-1"), {}},
      {"blank payment kind", Request(p, "", "0", "", ""), {}},
      {"lettered payment kind", Request(p, "", "0", "", "x"), {}},
      {"selector beyond 16 bits", Request(p, "", "40000", "", "0"), {}},
      {"a quote in the pattern", Request(p, "", "1", "' Or '1'='1", "0"), {}},
      {"text after the day", Request(p, "45352 Or 1=1", "0", "", "0"), {}},
      {"a missing year", Request("20990302", "", "0", "", "0"), {}},
      {"a bad year", Request("../x    ", "", "0", "", "0"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers(c.request), c.numbers) << c.name;
}

TEST_F(InvoiceLogTest, ATableWithoutSecondDateSortsByInvoiceDate) {
  using namespace database::fields;
  const database::TableLayout older{
      {Date("DateInvoice"), Text("NumberInvoice", 20), Integer("PaymentMethod")}, {}};
  const auto create = [&](dao::Database& db, const QString& name) {
    return database::CreateTable(db, name, older);
  };
  addRow(table("20240303"), {{"DateInvoice", dao::Value::date(45360)}, {"NumberInvoice", T("A")}}, create);
  addRow(table("20240303"), {{"DateInvoice", dao::Value::date(45359)}, {"NumberInvoice", T("B")}}, create);
  // With no second-date column, date kind 1 sorts and filters by the invoice date, so B (45359)
  // comes before A (45360).
  const auto replies = ask(Request("20240303", "", "0", "", "0", "1"));
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].mid(kRecord.size() + 20, 20), PadBytes("B"));
  EXPECT_EQ(replies[0].size(), 1981);
  // Offset 1901 is the second-date field, the fourth-last 20-wide field. It is blank when the
  // column is missing.
  EXPECT_EQ(replies[0].mid(1901, 20), QByteArray(20, ' '));
  EXPECT_EQ(numbers(Request("20240303", "45360", "0", "", "0", "1")), QStringList{"A"});
}

TEST_F(InvoiceLogTest, TheFirstWaitOfARecordIsTheLongOne) {
  addHeader({{"DateInvoice", dao::Value::date(45352)}, {"NumberInvoice", T("N1")}});
  addHeader({{"DateInvoice", dao::Value::date(45353)}, {"NumberInvoice", T("N2")}});
  auto client = reportClient();
  client->send(Request("20240302", "", "0", "", "0"));
  const auto first = client->nextReply();
  ASSERT_TRUE(first && first->startsWith(kRecord));
  // After 3701 ms the first record is not yet resent. The resend comes only after a second 3701
  // ms, so the first wait lies between the two.
  h.advance(3701ms);
  EXPECT_TRUE(client->expectSilence());
  h.advance(3701ms);
  EXPECT_EQ(client->nextReply().value_or("<none>"), *first);
  // A late acknowledgement of another record does not count.
  client->ack(kAck, "7");
  // Despite its count of 7, the acknowledgement moves the stream on to N2.
  const auto second = client->nextReply();
  ASSERT_TRUE(second && second->mid(kRecord.size() + 20, 20) == PadBytes("N2"));
  // N2 also gets the long first wait: 7402 ms is two short waits.
  h.advance(7402ms);
  EXPECT_EQ(client->nextReply().value_or("<none>"), *second);
  client->ack(kAck, "2");
  EXPECT_EQ(client->nextReply().value_or("<none>"), kEnd);
}

TEST_F(InvoiceLogTest, AClientClosingMidStreamEndsTheQuery) {
  for (int k = 0; k < 4; ++k)
    addHeader({{"DateInvoice", dao::Value::date(45352 + k)}, {"NumberInvoice", T("N")}});
  auto client = reportClient();
  client->send(Request("20240302", "", "0", "", "0"));
  ASSERT_TRUE(client->nextReply());
  client->close();
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  // Four headers plus the end tag: a new session after the close still sees every row.
  EXPECT_EQ(ask(Request("20240302", "", "0", "", "0")).size(), 5u);
}

}  // namespace
}  // namespace si::reports::testing
