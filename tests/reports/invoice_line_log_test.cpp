/*
 * Tests the two invoice-line log queries of the yearly history file: item lines selected by
 * period, day, item and discount, and the lines of one invoice selected by day and number. Rows
 * are written into a period table of the 2024 file through addLine. The tests ask over the wire
 * and acknowledge every reply with a running count from AckCount. Checks cover the fixed-width
 * record layouts and the number formats, including rounding and leading zeros. They also cover the
 * filters and the requests that must select nothing, the bonus-unit lookup, and resending on
 * timeout until an acknowledgement or a close.
 */
#include <gtest/gtest.h>

#include "dao/query.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/table_layout.h"
#include "history_world.h"
#include "reports/invoice_line_log.h"

namespace si::reports::testing {
namespace {

using namespace std::chrono_literals;

const QByteArray kAskItems = "@@GetSIDetailItemFromServerLogPeriod@@";
const QByteArray kItemRecord = "@@SendingSIDetailItemFromServerLog@@";
const QByteArray kItemEnd = "@@EOF-SIDetailItemFromServerLog@@";
const QByteArray kAskLines = "@@GetDetailsInvoiceFromServerLogPeriod@@";
const QByteArray kLineRecord = "@@SendingDetailsInvoiceLogFromServer@@";
const QByteArray kLineEnd = "@@EOF-DetailsInvoiceLogFromServer@@";
const QByteArray kAck = "@@SAReportSendingAccepted@@";

QByteArray ItemRequest(const QString& period, const QString& dateFlag, const QString& date,
                       const QString& item, const QString& pattern, const QString& discount,
                       const QString& value) {
  // Layout: the 8-character period, 12 blanks, then six padded fields: date flag, date, item
  // selector, pattern, discount selector and discount value.
  return kAskItems + (period + QString(12, ' ') + Pad(dateFlag) + Pad(date) + Pad(item) + Pad(pattern) +
                      Pad(discount) + Pad(value))
                         .toLatin1();
}

QByteArray LineRequest(const QString& period, const QString& date, const QString& number) {
  // The period is followed by 52 blanks, then the padded day and invoice number.
  return kAskLines + (period + QString(52, ' ') + Pad(date) + Pad(number)).toLatin1();
}

Answer AckCount() {
  // The counter sits in a shared_ptr so every copy of the returned callable shares it. Replies are
  // answered 1, 2, 3, … in the order they arrive.
  auto count = std::make_shared<int>(0);
  return [count](test::WireClient& client, const QByteArray&) {
    client.ack(kAck, QByteArray::number(++*count));
  };
}

class InvoiceLineLogTest : public HistoryWorld {
 protected:
  QString table(const QString& period = "20240302") {
    // The table name joins the period and the trimmed site code. The default period lies in 2024,
    // the year of the file addRow writes to.
    return "InvoiceDetailsLogFilePeriod" + period + siteCode.trimmed();
  }
  void addLine(const Columns& columns) { addRow(table(), columns, &database::CreateInvoiceDetailLogTable); }
  std::vector<QByteArray> ask(const QByteArray& request, const QByteArray& end) {
    auto client = reportClient();
    client->send(request);
    auto replies = collect(*client, end, AckCount());
    // Every query, even one that selects nothing, must end with the bare end tag and no records.
    EXPECT_EQ(replies.back(), end);
    return replies;
  }
  QStringList numbers(const QByteArray& request) {
    QStringList values;
    for (const QByteArray& r : ask(request, kItemEnd)) {
      if (r.startsWith(kItemRecord))
        values << QString::fromLatin1(r.mid(kItemRecord.size() + 20, 20)).trimmed();
    }
    return values;
  }
};

// Tests change rows by index: 0 is NoUrut, 2 is the invoice number, 4 is the item, 9 is the bonus
// code and 11 is the confirm number.
const Columns kLine = {{"NoUrut", dao::Value::single(1)},
                       {"InvoiceDate", dao::Value::date(45352)},
                       {"InvoiceNumber", T("SI1")},
                       {"StressedItemCode", dao::Value::integer(1)},
                       {"ItemCode", T("IT1")},
                       {"ItemDesc", T("Tea")},
                       {"OrderQty", D(12.5)},
                       {"PriceSet", D(0.5)},
                       {"PersenDiscount", D(2.5)},
                       {"BonusCode", T("B1")},
                       {"BonusQty", D(-1250)},
                       {"SIAccessConfirmedNumber", T("0000123456")},
                       {"BonusValue", D(3)},
                       {"Content", D(2.5)},
                       {"Disc1", D(1)},
                       {"Disc3", D(12.3456789012)},
                       {"DiscountBeforeTaxMethod", dao::Value::integer(1)},
                       {"IncrementalMethod", dao::Value::integer(0)},
                       {"ProtectProgram", dao::Value::integer(0)},
                       {"InvoiceIncludeBonus", dao::Value::integer(0)},
                       {"PersenDiscountValue", D(2.125)},
                       {"TaxValue", D(0.25)},
                       {"PrincipalName", T("Maker")}};

// Fields 1 to 22 of the line above.
QString CommonOfLine() {
  // 21 fields of 20 and one of 50. The 0.5 price is sent as ".5" with no leading zero, and the
  // description fills the 50-wide field.
  return Pad("45352") + Pad("SI1") + Pad("1") + Pad("IT1") + Pad("Tea", 50) + Pad("") + Pad("") +
         Pad("12.5") + Pad("") + Pad("") + Pad(".5") + Pad("") + Pad("") + Pad("2.5") + Pad("") + Pad("B1") +
         Pad("") + Pad("-1250") + Pad("") + Pad("") + Pad("") + Pad("");
}

TEST_F(InvoiceLineLogTest, ItemLineRecords) {
  addLine(kLine);
  Columns lettered = kLine;
  lettered[2].second = T("SI2");
  // A confirm number with a letter, to check it is not sent as text.
  lettered[11].second = T("A123");
  addLine(lettered);
  const auto replies = ask(ItemRequest("20240302", "0", "", "0", "", "0", ""), kItemEnd);
  ASSERT_EQ(replies.size(), 3u);
  // The confirm number "0000123456" goes out as 123456 without leading zeros, followed by the
  // bonus value 3. The record is 36 tag bytes plus 21 × 20 + 50 + 2 × 20 = 546.
  EXPECT_EQ(replies[0], kItemRecord + (CommonOfLine() + Pad("123456") + Pad("3")).toLatin1());
  EXPECT_EQ(replies[0].size(), 546);
  // The lettered confirm number "A123" is sent as 0.
  EXPECT_EQ(replies[1].right(40), (Pad("0") + Pad("3")).toLatin1());

  // A table of an older version without the bonus value.
  using namespace database::fields;
  // The older layout has neither a confirm number nor a bonus value. Both are still sent as 0, so
  // the record keeps its full width of 546.
  const database::TableLayout older{{Date("InvoiceDate"), Text("InvoiceNumber", 20), Text("ItemCode", 12)},
                                    {}};
  addRow(table("20240303"), {{"InvoiceDate", dao::Value::date(45359)}, {"InvoiceNumber", T("OLD")}},
         [&](dao::Database& db, const QString& name) { return database::CreateTable(db, name, older); });
  const auto old = ask(ItemRequest("20240303", "0", "", "0", "", "0", ""), kItemEnd);
  ASSERT_EQ(old.size(), 2u);
  EXPECT_EQ(old[0].size(), 546);
  EXPECT_EQ(old[0].right(40), (Pad("0") + Pad("0")).toLatin1());
}

TEST_F(InvoiceLineLogTest, DayItemAndDiscountSelectLines) {
  auto line = [&](double day, const char* number, const char* item, const char* group, int stressed,
                  double discount, const char* bonus) {
    addLine({{"InvoiceDate", dao::Value::date(day)},
             {"InvoiceNumber", T(number)},
             {"ItemCode", T(item)},
             {"GroupProduct", T(group)},
             {"StressedItemCode", dao::Value::integer(stressed)},
             {"PersenDiscount", D(discount)},
             {"BonusCode", T(bonus)}});
  };
  // Three lines across two days, with different item codes, groups, stressed codes, discounts and
  // bonus codes. A2's bonus code is a single blank.
  line(45352, "A1", "AX", "G01", 0, 2.5, "B1");
  line(45352, "A2", "BX", "G02", 1, 0, " ");
  line(45353, "A3", "AY'", "G01", 2, 2.5, "BZ");
  const QStringList all{"A1", "A2", "A3"};
  const QString p = "20240302";
  struct Case {
    const char* name;
    QByteArray request;
    QStringList numbers;
  } cases[] = {
      {"nothing", ItemRequest(p, "0", "45353", "0", "zzz", "0", "zzz"), all},
      {"a day", ItemRequest(p, "1", "45353", "0", "", "0", ""), {"A3"}},
      {"flag without day", ItemRequest(p, "1", "", "0", "", "0", ""), all},
      {"item pattern", ItemRequest(p, "0", "", "1", "A*", "0", ""), {"A1", "A3"}},
      {"group pattern and day", ItemRequest(p, "1", "45352", "2", "G0?", "0", ""), {"A1", "A2"}},
      {"stressed 2", ItemRequest(p, "0", "", "6", "zzz", "0", ""), {"A3"}},
      {"item selector 7", ItemRequest(p, "0", "", "7", "zzz", "0", ""), all},
      {"percentage", ItemRequest(p, "0", "", "0", "", "1", "2.5"), {"A1", "A3"}},
      {"item and bonus pattern", ItemRequest(p, "0", "", "1", "A*", "3", "B*"), {"A1", "A3"}},
      {"bonus pattern", ItemRequest(p, "0", "", "0", "", "3", "B?"), {"A1", "A3"}},
      {"a quote in a pattern", ItemRequest(p, "0", "", "1", "AY'", "0", ""), {"A3"}},
      {"injection in a pattern", ItemRequest(p, "0", "", "1", "' Or '1'='1", "0", ""), {}},
      {"discount with a comma", ItemRequest(p, "0", "", "0", "", "1", "2,5"), {}},
      {"empty discount", ItemRequest(p, "0", "", "0", "", "2", ""), {}},
      {"discount with text", ItemRequest(p, "0", "", "0", "", "1", "2.5 Or 1=1"), {}},
      {"item selector beyond 16 bits", ItemRequest(p, "0", "", "40000", "", "0", ""), {}},
      {"a day of text", ItemRequest(p, "1", "x;drop", "0", "", "0", ""), {}},
      {"a missing year", ItemRequest("20990302", "0", "", "0", "", "0", ""), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(numbers(c.request), c.numbers) << c.name;
}

TEST_F(InvoiceLineLogTest, LinesOfOneInvoiceWithoutTheInventoryFile) {
  addLine(kLine);
  Columns second = kLine;
  // NoUrut 0 puts the IT0 line before the IT1 line, so lines come in NoUrut order, not insertion
  // order.
  second[0].second = dao::Value::single(0);
  second[4].second = T("IT0");
  addLine(second);
  Columns other = kLine;
  other[2].second = T("SI9");
  addLine(other);
  const auto replies = ask(LineRequest("20240302", "45352", "SI1"), kLineEnd);
  ASSERT_EQ(replies.size(), 3u);
  // Offset 60 is the fourth 20-wide field, the item code.
  EXPECT_EQ(replies[0].mid(kLineRecord.size() + 60, 20), PadBytes("IT0"));  // in line order
  // Discounts go in 10-wide fields: Disc1 as 1, Disc2 blank, and Disc3 12.3456789012 shown as
  // 12.3456789. The 130 blanks are thirteen more empty discount fields.
  const QString discs = Pad("1", 10) + Pad("", 10) + Pad("12.3456789", 10) + QString(130, ' ');
  // Content 2.5 is sent as 2 (half to even). The four method flags go as one 10-wide field of
  // digits. 2.125 is sent as "2.12" and 0.25 as ".25".
  const QString expected = CommonOfLine() + Pad("") + Pad("") + Pad("0000123456") + Pad("3") + Pad("2") +
                           discs + Pad("0010", 10) + Pad("2.12") + Pad(".25") + Pad("", 50) +
                           Pad("Maker", 50) + QString(60, ' ');
  EXPECT_EQ(replies[1], kLineRecord + expected.toLatin1());
  EXPECT_EQ(replies[1].size(), 978);

  // An empty day, a day with trailing text, a number with a quote, and a period "0" each give only
  // the end tag.
  for (const QByteArray& bad :
       {LineRequest("20240302", "", "SI1"), LineRequest("20240302", "45352x", "SI1"),
        LineRequest("20240302", "45352", "SI1' Or '1'='1"), LineRequest("0", "45352", "SI1")})
    EXPECT_EQ(ask(bad, kLineEnd).size(), 1u) << bad.constData();
}

// A line's Content is sent as the whole number it rounds to (a half to the even one), however large:
// never 0 for a number no 32-bit integer holds.
TEST_F(InvoiceLineLogTest, ContentIsSentAsTheWholeNumberItRoundsTo) {
  // 2.5 goes to 2 and 3.5 to 4, halves to the even number. 2147483648.5 and −3e9 lie outside 32
  // bits but keep all their digits. 1e300 is sent in exponent form.
  const struct {
    const char* number;
    double content;
    const char* sent;
  } cases[] = {{"C1", 2.5, "2"},
               {"C2", 3.5, "4"},
               {"C3", 2147483648.5, "2147483648"},
               {"C4", -3e9, "-3000000000"},
               {"C5", 1e300, "1E+300"}};
  for (const auto& c : cases) {
    Columns line = kLine;
    line[2].second = T(c.number);
    for (auto& [name, value] : line) {
      if (name == QLatin1String("Content")) value = D(c.content);
    }
    addLine(line);
    const auto replies = ask(LineRequest("20240302", "45352", c.number), kLineEnd);
    ASSERT_EQ(replies.size(), 2u) << c.number;
    // Offset 550 is the Content field of the invoice-line record.
    EXPECT_EQ(replies[0].mid(kLineRecord.size() + 550, 20), PadBytes(c.sent)) << c.number;
  }
}

TEST_F(InvoiceLineLogTest, BonusUnitsFromTheLookUp) {
  addLine(kLine);
  Columns noBonus = kLine;
  noBonus[2].second = T("SI2");
  noBonus[9].second = T(" ");
  addLine(noBonus);
  // Ordering by invoice number makes SI1 the current row first and SI2 after moveNext.
  auto rows =
      history().openRecordset(dao::Query(table()).orderBy("InvoiceNumber"), dao::RecordsetType::Snapshot);
  ASSERT_TRUE(rows.ok());
  QStringList asked;
  const BonusUnitLookup lookup = [&](const QString& code) -> std::optional<BonusUnits> {
    asked << code;
    if (code == "B1") return BonusUnits{"PCS", 0.5, "BOX"};
    return std::nullopt;
  };
  // The last 60 characters are three 20-wide fields: the lookup's first unit, its factor (0.5 as
  // ".5") and its second unit.
  EXPECT_EQ(DetailsInvoiceLogRecord(*rows, lookup).right(60),
            (Pad("PCS") + Pad(".5") + Pad("BOX")).toLatin1());
  const BonusUnitLookup unknown = [&](const QString& code) -> std::optional<BonusUnits> {
    asked << code;
    return std::nullopt;
  };
  // A code the lookup does not know leaves all three fields blank.
  EXPECT_EQ(DetailsInvoiceLogRecord(*rows, unknown).right(60), QString(60, ' '));
  ASSERT_TRUE(rows->moveNext().ok());
  EXPECT_EQ(DetailsInvoiceLogRecord(*rows, lookup).right(60), QString(60, ' '));
  // B1 was looked up once per lookup function. SI2's blank bonus code never reached the lookup.
  EXPECT_EQ(asked, (QStringList{"B1", "B1"}));
  rows->close();
}

TEST_F(InvoiceLineLogTest, ItemLinesResendUntilTheCountIsNamedAndEndOnce) {
  addLine({{"InvoiceDate", dao::Value::date(45352)}, {"InvoiceNumber", T("N1")}});
  addLine({{"InvoiceDate", dao::Value::date(45353)}, {"InvoiceNumber", T("N2")}});
  auto client = reportClient();
  client->send(ItemRequest("20240302", "0", "", "0", "", "0", ""));
  const auto first = client->nextReply();
  ASSERT_TRUE(first && first->startsWith(kItemRecord));
  // 3701 ms is past the wait for an acknowledgement, so the same first record is sent again.
  h.advance(3701ms);
  EXPECT_EQ(client->nextReply().value_or("<none>"), *first);
  // The acknowledgement names the count of the record it answers: 1 for the first, 2 for the
  // second.
  client->ack(kAck, "1");
  const auto second = client->nextReply();
  ASSERT_TRUE(second && second->mid(kItemRecord.size() + 20, 20) == PadBytes("N2"));
  client->ack(kAck, "2");
  EXPECT_EQ(client->nextReply().value_or("<none>"), kItemEnd);
  // After the end tag nothing is resent, however long the wait.
  h.advance(3701ms);
  EXPECT_TRUE(client->expectSilence());
}

TEST_F(InvoiceLineLogTest, InvoiceLinesResendOnEveryTimeOutAndCloseEndsThem) {
  addLine({{"NoUrut", dao::Value::single(1)},
           {"InvoiceDate", dao::Value::date(45352)},
           {"InvoiceNumber", T("N")}});
  addLine({{"NoUrut", dao::Value::single(2)},
           {"InvoiceDate", dao::Value::date(45352)},
           {"InvoiceNumber", T("N")}});
  auto client = reportClient();
  client->send(LineRequest("20240302", "45352", "N"));
  const auto first = client->nextReply();
  ASSERT_TRUE(first && first->startsWith(kLineRecord));
  // Without an acknowledgement, each further 3701 ms brings the first line again, not just once.
  for (int k = 0; k < 2; ++k) {
    h.advance(3701ms);
    EXPECT_EQ(client->nextReply().value_or("<none>"), *first);
  }
  client->close();
  EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
  // Once the closed session is gone, a new request gets both lines and the end tag.
  EXPECT_EQ(ask(LineRequest("20240302", "45352", "N"), kLineEnd).size(), 3u);
}

}  // namespace
}  // namespace si::reports::testing
