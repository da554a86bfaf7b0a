/*
 * Tests the invoice-log and list streams of the dispatch layer over the payment wire fixture:
 * reference lookups and the reference stream, status updates, invoice lists and item streams read
 * from the item cost table, outlet and group changes in the summary table, and card updates. Each
 * fixture seeds rows, then exchanges commands built from 20-character fields and reads reply
 * fields back by position. Streams send one record at a time, resend it until the right
 * acknowledgement comes, and close with an end message.
 */
#include <gtest/gtest.h>

#include "dao/open_or_create.h"
#include "database/layouts/statistics_layouts.h"
#include "database/openers.h"
#include "invoice/invoice_messages_builder.h"
#include "payment_fixture.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::dispatch::testing {
namespace {

using namespace std::chrono_literals;
using invoice::testing::NumberIn;
using invoice::testing::TestInvoice;
using invoice::testing::TestLine;
using invoice::testing::TextIn;

QByteArray Twenty(const char* text) {
  // Pads with blanks but never cuts, so text over 20 bytes pushes every later field to the right.
  return QByteArray(text).leftJustified(20, ' ');
}

// The 20-character field at a 1-based position of a record (after its token).
QByteArray FieldAt(const QByteArray& record, qsizetype tokenLength, int position) {
  // Position 41 after a 24-byte token reads bytes 64 to 83. trimmed() also strips tabs and other
  // ASCII white space, so a field whose edge characters matter is read with mid instead.
  return record.mid(tokenLength + position - 1, 20).trimmed();
}

// ---- Invoice-log look-ups and status --------------------------------------------------------------

class InvoiceLogLookupTest : public PaymentWireTest {
 protected:
  void SetUp() override {
    PaymentWireTest::SetUp();
    // Three invoices are posted in ascending date order; REF-OLD has the earliest date.
    for (const auto& [number, date, reference] :
         {std::tuple{"INV/1", 45355.0, "REF-OLD"}, std::tuple{"INV/2", 45356.0, "REF-1"},
          std::tuple{"INV/3", 45358.0, "REF-2"}}) {
      TestInvoice invoice;
      invoice.number = QLatin1String(number);
      invoice.date = date;
      invoice.reference = QLatin1String(reference);
      invoice.lines = {TestLine{}};
      postInvoice(invoice);
    }
  }
  static QByteArray StatusCommand(const char* period, const char* date, const char* number,
                                  const char* status) {
    // Fields in order: period, date, invoice number, user, status, each 20 wide.
    return "@@UpdateStatusFaktur@@" + Twenty(period) + Twenty(date) + Twenty(number) + Twenty("USER7") +
           Twenty(status);
  }
};

TEST_F(InvoiceLogLookupTest, AReferenceIsFoundAsSentTrailingBlanksIncluded) {
  auto client = connect();
  // The token matches in any letter case, but the reference is compared as sent, so a trailing
  // blank misses and a value holding quotes finds nothing.
  EXPECT_EQ(exchange(*client, "@@findinvoicereference@@REF-1"), "@@ReferenceNumberFound@@");
  EXPECT_EQ(exchange(*client, "@@FindInvoiceReference@@REF-2"), "@@ReferenceNumberFound@@");
  EXPECT_EQ(exchange(*client, "@@findinvoicereference@@REF-1 "), "@@ReferenceNumberNotFound@@");
  EXPECT_EQ(exchange(*client, "@@findinvoicereference@@O'REF' Or 1=1"), "@@ReferenceNumberNotFound@@");
  // Without a current week nothing is looked up, and nothing is made.
  period.LocalPeriodWeek = 0;
  EXPECT_EQ(exchange(*client, "@@findinvoicereference@@REF-1"), "@@ReferenceNumberNotFound@@");
}

TEST_F(InvoiceLogLookupTest, TheReferencesSinceYesterdayComeOneByOneUntilAcknowledged) {
  auto client = connect();
  client->send("@@getallreference@@");
  auto first = client->nextReply();
  ASSERT_TRUE(first);
  // The stream starts at REF-1, leaving REF-OLD out, and each record is a date field and a
  // reference field.
  EXPECT_EQ(*first, "@@DualAgreeInfo@@" + Twenty("45356") + Twenty("REF-1"));
  // A client that stays silent gets the same record again.
  h.advance(701ms);
  EXPECT_EQ(client->nextReply(), first);
  // Only an acknowledgement moves the list: another stream's 2 sends the record again.
  client->send("@@SendingInvoiceNumber-Accepted@@2");
  EXPECT_EQ(client->nextReply(), first);
  client->send("@@DualAgreeInfo-Accepted@@whatever");
  EXPECT_EQ(client->nextReply(), "@@DualAgreeInfo@@" + Twenty("45358") + Twenty("REF-2"));
  client->send("@@DualAgreeInfo-Accepted@@");
  EXPECT_EQ(client->nextReply(), "@@EOF-AllReference@@");
  h.settle();
  // After the end message the slot's AckState is 1.
  EXPECT_EQ(slotState().AckState, 1);

  period.LocalPeriodWeek = 0;
  EXPECT_EQ(exchange(*client, "@@GETALLREFERENCE@@"), "@@EOF-AllReference@@");
}

TEST_F(InvoiceLogLookupTest, AStatusIsSetInTheNamedWeekAndConfirmedAsStored) {
  auto client = connect();
  // The reply repeats the stored status in a 20-character field, and only the second row, INV/2,
  // takes the status and USER7.
  EXPECT_EQ(exchange(*client, StatusCommand("20240302", "45356", "INV/2", "3")),
            "@@UpdateStatusDone@@" + Twenty("3"));
  const auto rows = rowsOf(headerLog(), true);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(NumberIn(rows[1], "Status"), 3);
  EXPECT_EQ(TextIn(rows[1], "UserID"), "USER7");
  EXPECT_EQ(NumberIn(rows[0], "Status"), 0);

  // Nothing to change: 20 blanks, and no year file made for it.
  for (const QByteArray& command :
       {StatusCommand("20240302", "45356", "INV/9", "3"), StatusCommand("20230302", "45356", "INV/2", "3"),
        StatusCommand("20240302", "45356x", "INV/2", "3"),
        StatusCommand("20240302", "45356", "INV/2", "40000"), StatusCommand("2024", "45356", "INV/2", "3"),
        StatusCommand("20240303", "45356", "INV/2", "3")}) {
    EXPECT_EQ(exchange(*client, command), "@@UpdateStatusDone@@" + QByteArray(20, ' '))
        << command.constData();
  }
  // The failed request naming a 2023 period has made no history file for that year.
  auto file = openers.OpenFileHistoryOfYear(QStringLiteral("2023"), database::YearFilePurpose::Read);
  ASSERT_TRUE(file.ok());
  EXPECT_FALSE(file->has_value());
  EXPECT_EQ(NumberIn(rowsOf(headerLog(), true)[1], "Status"), 3);
}

// ---- Invoice lists and items ----------------------------------------------------------------------

class InvoiceListTest : public PaymentWireTest {
 protected:
  void seedCost(const char* outlet, const char* number, double date, const Columns& more = {}) {
    dao::Database db = summary();
    // The item cost table is created on first use. Each call adds one row, with the defaults
    // followed by the extra columns.
    auto rs =
        dao::openOrCreate(db, itemHPP(), [&] { return database::CreateItemHPPRecordTable(db, itemHPP()); });
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    Columns columns = {{"InvoiceDate", dao::Value::date(date)},
                       {"InvoiceNumber", dao::Value::text(QLatin1String(number))},
                       {"OutletCode", dao::Value::text(QLatin1String(outlet))},
                       {"ItemCode", dao::Value::text(QStringLiteral("ITEM1"))},
                       {"InvoiceQty", dao::Value::dbl(12)},
                       {"SmallestUnit", dao::Value::text(QStringLiteral("PCS"))}};
    // Columns in more are set after the defaults, so one named in both, such as ItemCode, ends
    // with the value from more.
    columns.insert(columns.end(), more.begin(), more.end());
    for (const auto& [name, value] : columns)
      ASSERT_TRUE(rs->setValue(QLatin1String(name), value).ok()) << name;
    ASSERT_TRUE(rs->update().ok());
  }
  static QByteArray ListCommand(const char* outlet, const char* pattern) {
    return "@@GetInvoiceListOutlet@@" + Twenty(outlet) + Twenty(pattern);
  }
  static QByteArray ItemsCommand(const char* outlet, const char* length, const char* number) {
    // The 32-byte prefix is required: without it the token is not this command. The length field
    // gives the invoice number's length as two digits, e.g. "02" for "A1" and "06" for "SO/S/1".
    return QByteArray(32, 'P') + "@@FINDInvoiceNumber@@" + Twenty(outlet) + QByteArray(length) + number;
  }
  // The invoice numbers of the list's records, each acknowledged, up to its end message.
  std::vector<QByteArray> listNumbers(test::WireClient& client, const QByteArray& command) {
    std::vector<QByteArray> numbers;
    client.send(command);
    for (;;) {
      auto reply = client.nextReply();
      if (!reply || !reply->startsWith("@@SendingSIInvoiceList@@")) {
        EXPECT_EQ(reply, QByteArray("@@AllSIInvoiceList-EOF@@"));
        return numbers;
      }
      // The number is at position 41 after the 24-byte token @@SendingSIInvoiceList@@.
      numbers.push_back(FieldAt(*reply, 24, 41));
      client.send("@@SIInvoiceList-Accepted@@");
    }
  }
};

TEST_F(InvoiceListTest, AnOutletsLinesInDateAndNumberOrderUnderItsPattern) {
  seedCost("OUT1", "A1", 45300, {{"BonusValue", dao::Value::dbl(1.23456)}});
  seedCost("OUT1", "B1", 45290);
  seedCost("OUT1", "A2", 45300);
  seedCost("OUT1", "A#1", 45301);
  seedCost("OUT2", "A3", 45300);
  auto client = connect();
  // Lines are ordered by date, then number: B1 is earliest, A1 and A2 share a date, and A#1 is
  // last; OUT2's line is left out.
  EXPECT_EQ(listNumbers(*client, ListCommand("OUT1", "")),
            (std::vector<QByteArray>{"B1", "A1", "A2", "A#1"}));
  // "?" matches one character, so "A#1", being three characters long, stays out.
  EXPECT_EQ(listNumbers(*client, ListCommand("OUT1", "A?")), (std::vector<QByteArray>{"A1", "A2"}));
  EXPECT_EQ(listNumbers(*client, ListCommand("OUT1", "A1")), (std::vector<QByteArray>{"A1"}));
  // "#" is no digit wildcard: only the number that holds one.
  EXPECT_EQ(listNumbers(*client, ListCommand("OUT1", "A#*")), (std::vector<QByteArray>{"A#1"}));
  // An outlet code holding a quote lists nothing.
  EXPECT_TRUE(listNumbers(*client, ListCommand("O'UT1", "")).empty());

  client->send(ListCommand("OUT1", "A1"));
  const auto record = client->nextReply();
  ASSERT_TRUE(record);
  // A record is the token plus 340 bytes. A Null column reads 0, an empty column is 20 blanks, and
  // the bonus value keeps all its decimals.
  EXPECT_EQ(record->size(), 24 + 340);
  EXPECT_EQ(FieldAt(*record, 24, 21), "45300");
  EXPECT_EQ(FieldAt(*record, 24, 61), "12");
  EXPECT_EQ(record->mid(24 + 220, 20), QByteArray(20, ' '));  // no bonus item
  EXPECT_EQ(FieldAt(*record, 24, 241), "0");                  // a Null reads 0
  EXPECT_EQ(FieldAt(*record, 24, 321), "1.23456");
  // An acknowledgement of another stream moves the list all the same.
  client->send("@@DualAgreeInfo-Accepted@@");
  EXPECT_EQ(client->nextReply(), "@@AllSIInvoiceList-EOF@@");
}

TEST_F(InvoiceListTest, AnInvoicesItemsFollowTheStreamRules) {
  seedCost("OUT1", "A1", 45300,
           {{"FixDiscount", dao::Value::dbl(2.0005)}, {"BonusValue", dao::Value::dbl(1.23456)}});
  seedCost("OUT1", "A1", 45300, {{"ItemCode", dao::Value::text(QStringLiteral("ITEM2"))}});
  auto client = connect();
  client->send(ItemsCommand("OUT1", "02", "A1"));
  auto first = client->nextReply();
  ASSERT_TRUE(first);
  // An item record is the token plus 380 bytes. Its bonus value 1.23456 reads 1.2346 here, rounded
  // to four decimals, where the list kept all five.
  EXPECT_EQ(first->size(), 24 + 380);
  EXPECT_EQ(FieldAt(*first, 24, 41), "OUT1");
  EXPECT_EQ(FieldAt(*first, 24, 121), "2");
  EXPECT_EQ(FieldAt(*first, 24, 321), "1.2346");
  // Silence: the same record again at the watchdog; 0 leaves it waiting; 7 asks for it again.
  h.advance(3701ms);
  EXPECT_EQ(client->nextReply(), first);
  client->send("@@SendingInvoiceNumber-Accepted@@0");
  EXPECT_TRUE(client->expectSilence());
  client->send("@@SendingInvoiceNumber-Accepted@@7");
  EXPECT_EQ(client->nextReply(), first);
  client->send("@@SendingInvoiceNumber-Accepted@@1");
  auto second = client->nextReply();
  ASSERT_TRUE(second);
  EXPECT_EQ(FieldAt(*second, 24, 1), "ITEM2");
  client->send("@@SendingInvoiceNumber-Accepted@@1");
  EXPECT_EQ(client->nextReply(), "@@EndOfSendingInvoiceNumber@@");

  // 2 after the first record ends the stream with its closing message.
  client->send(ItemsCommand("OUT1", "02", "A1"));
  ASSERT_TRUE(client->nextReply());
  client->send("@@SendingInvoiceNumber-Accepted@@2");
  EXPECT_EQ(client->nextReply(), "@@EndOfSendingInvoiceNumber@@");
}

TEST_F(InvoiceListTest, AnInvoiceTheOutletDoesNotHaveIsNotFound) {
  seedCost("OUT1", "A1", 45300);
  const QByteArray notFound = "@@ERRORFindInvoiceNumber@@Invoice Number is not found !";
  auto client = connect();
  // A wrong outlet, an unknown number, a length field of "-1" or "xx", and an outlet holding a
  // quote all give the same not-found text.
  for (const QByteArray& command :
       {ItemsCommand("OUT2", "02", "A1"), ItemsCommand("OUT1", "02", "A9"), ItemsCommand("OUT1", "-1", "A1"),
        ItemsCommand("OUT1", "xx", "A1"), ItemsCommand("O'UT1", "02", "A1")}) {
    EXPECT_EQ(exchange(*client, command), notFound) << command.constData();
  }
  // Without the station prefix the token is not this command.
  client->send("@@FINDInvoiceNumber@@" + Twenty("OUT1") + "02A1");
  EXPECT_TRUE(client->expectSilence());
}

// An outlet code with other white space at an edge is a code of its own: only blanks are trimmed. Each
// outlet's sales order is posted over the socket, then listed, its items asked for and its line sent
// again, as a station does next.
TEST_F(InvoiceListTest, AnOutletCodeWithOtherWhiteSpaceAtAnEdgeFindsItsInvoiceAtEveryNextStep) {
  // Only the blanks around " ONB5 " are trimmed on storing. A no-break space (0xA0) or a tab at an
  // edge stays part of the code, and the code must be sent that way at every later step.
  const struct {
    const char* sent;
    const char* stored;
  } outlets[] = {{"ONB1", "ONB1"},
                 {"ONB2\xA0", "ONB2\xA0"},
                 {"ONB3\t", "ONB3\t"},
                 {"\xA0ONB4", "\xA0ONB4"},
                 {" ONB5 ", "ONB5"}};
  auto client = connect();
  int k = 0;
  for (const auto& outlet : outlets) {
    SCOPED_TRACE(outlet.sent);
    const QByteArray number = "SO/S/" + QByteArray::number(++k);
    TestInvoice invoice = invoice::testing::RoadInvoice(
        QString::fromLatin1(number), {invoice::testing::RoadLine(QStringLiteral("I1"), 2, 1, 100, 0, 60)});
    invoice.outlet = QString::fromLatin1(outlet.sent);
    invoice.totalNetValue = 200;
    invoice.subTotal = 200;
    ASSERT_TRUE(postOver(*client, invoice).startsWith("@@SendingAllInvoice-Completed@@"));

    EXPECT_EQ(listNumbers(*client, ListCommand(outlet.sent, "")), std::vector<QByteArray>{number});
    client->send(ItemsCommand(outlet.sent, "06", number.constData()));
    const auto item = client->nextReply();
    ASSERT_TRUE(item);
    ASSERT_TRUE(item->startsWith("@@SendingInvoiceNumber@@")) << item->constData();
    // The raw 20 bytes are compared, because FieldAt's trimming would drop the tab.
    EXPECT_EQ(item->mid(24 + 40, 20), Twenty(outlet.stored));
    client->send("@@SendingInvoiceNumber-Accepted@@1");
    EXPECT_EQ(client->nextReply(), QByteArray("@@EndOfSendingInvoiceNumber@@"));

    // The line as the station sends it again: its cost record is found, none is added.
    EXPECT_EQ(exchange(*client, invoice::testing::ResentDetailCommand(
                                    invoice, {.count = QStringLiteral("1"),
                                              .period = QString::fromLatin1(invoice::testing::kPeriodCode),
                                              .outlet = invoice.outlet})),
              "@@ReSendDetail-Accepted@@");
    // Exactly one cost row with the stored outlet for this invoice shows that the resent line
    // found its record and added none.
    std::vector<QString> costOutlets;
    for (const StoredRow& row : costRows()) {
      if (TextIn(row, "InvoiceNumber") == QLatin1String(number))
        costOutlets.push_back(TextIn(row, "OutletCode"));
    }
    EXPECT_EQ(costOutlets, std::vector<QString>{QString::fromLatin1(outlet.stored)});
  }
}

// ---- Outlet and salesman changes ------------------------------------------------------------------

class OutletChangeTest : public PaymentWireTest {
 protected:
  void seedOutlet(const char* outlet, const char* group, const char* subRoute, const char* salesman,
                  const char* type) {
    // Every seeded row carries one invoice and a sales amount of 50, so a change can be checked to
    // keep them.
    addRow(summary(), summaryTable(),
           {{"OutletCode", dao::Value::text(QLatin1String(outlet))},
            {"GroupProductCode", dao::Value::text(QLatin1String(group))},
            {"SubRouteCode", dao::Value::text(QLatin1String(subRoute))},
            {"SalesmanCode", dao::Value::text(QLatin1String(salesman))},
            {"OutletType", dao::Value::text(QLatin1String(type))},
            {"NumberOfInvoice", dao::Value::integer(1)},
            {"SalesAmount", dao::Value::dbl(50)}},
           true);
  }
  // outlet / group / sub-route / salesman / type of every summary row, in stored order.
  std::vector<QString> summaryLines() {
    std::vector<QString> lines;
    for (const StoredRow& row : rowsOf(summaryTable())) {
      lines.push_back(QStringList{TextIn(row, "OutletCode"), TextIn(row, "GroupProductCode"),
                                  TextIn(row, "SubRouteCode"), TextIn(row, "SalesmanCode"),
                                  TextIn(row, "OutletType")}
                          .join(QLatin1Char('/')));
    }
    return lines;
  }
  // Each field is 20 wide. Seven fields give the outlet form: outlet, new and old route, new and
  // old salesman, new and old type. Six fields give the group form, whose last field is a group
  // code.
  static QByteArray ChangeCommand(std::initializer_list<const char*> fields) {
    QByteArray command = "@@ChangingCustomerProperties-UpdateMasterSI@@";
    for (const char* field : fields) command += Twenty(field);
    return command;
  }
};

TEST_F(OutletChangeTest, TheOutletFormMovesRouteAndTypeOfTheOutletsRows) {
  seedOutlet("C1", "G1", "SR1", "S01", "RETAIL");
  seedOutlet("C1", "G2", "sr1", "S01", "RETAIL");
  seedOutlet("C1", "G3", "SR2", "S01", "RETAIL");
  seedOutlet("C2", "G1", "SR1", "S01", "RETAIL");
  auto client = connect();
  // Only the letter case of the type differs: still a change.
  EXPECT_EQ(exchange(*client, ChangeCommand({"C1", "SR9", "SR1", "S09", "S01", "retail", "RETAIL"})),
            "@@UpdateSIMaster-Accepted@@");
  EXPECT_EQ(summaryLines(), (std::vector<QString>{"C1/G1/SR9/S09/retail", "C1/G2/SR9/S09/retail",
                                                  "C1/G3/SR2/S01/retail", "C2/G1/SR1/S01/RETAIL"}));
  const auto rows = rowsOf(summaryTable());
  EXPECT_EQ(NumberIn(rows[0], "NumberOfInvoice"), 1);
  EXPECT_EQ(NumberIn(rows[0], "SalesAmount"), 50);

  // A blank outlet: every outlet of the old route and salesman; the type step finds no blank outlet.
  EXPECT_EQ(exchange(*client, ChangeCommand({"", "SR7", "SR9", "S07", "S09", "SHOP", "retail"})),
            "@@UpdateSIMaster-Accepted@@");
  EXPECT_EQ(summaryLines(), (std::vector<QString>{"C1/G1/SR7/S07/retail", "C1/G2/SR7/S07/retail",
                                                  "C1/G3/SR2/S01/retail", "C2/G1/SR1/S01/RETAIL"}));
}

TEST_F(OutletChangeTest, TheGroupFormMovesOneGroupAndOtherLengthsChangeNothing) {
  seedOutlet("C1", "G1", "SR1", "S01", "RETAIL");
  seedOutlet("C1", "G2", "SR1", "S01", "RETAIL");
  seedOutlet("C2", "G1", "SR1", "S01", "RETAIL");
  auto client = connect();
  // In the group form, only G1 rows on the old route and salesman move, across outlets; C1's G2
  // row stays.
  EXPECT_EQ(exchange(*client, ChangeCommand({"", "SR5", "SR1", "S05", "S01", "G1"})),
            "@@UpdateSIMaster-Accepted@@");
  const std::vector<QString> moved{"C1/G1/SR5/S05/RETAIL", "C1/G2/SR1/S01/RETAIL", "C2/G1/SR5/S05/RETAIL"};
  EXPECT_EQ(summaryLines(), moved);
  // One byte more or less than either form is still accepted, but changes nothing.
  EXPECT_EQ(exchange(*client, ChangeCommand({"C1", "SR6", "SR1", "S06", "S01", "G2"}) + "x"),
            "@@UpdateSIMaster-Accepted@@");
  EXPECT_EQ(exchange(*client, ChangeCommand({"C1", "SR6", "SR1", "S06", "S01", "G2"}).chopped(1)),
            "@@UpdateSIMaster-Accepted@@");
  EXPECT_EQ(summaryLines(), moved);
  // A new type wider than its column: the route moved first goes back too, still accepted.
  EXPECT_EQ(exchange(*client, ChangeCommand({"C1", "SR6", "SR1", "S06", "S01", "SUPERMARKET-XL", "RETAIL"})),
            "@@UpdateSIMaster-Accepted@@");
  EXPECT_EQ(summaryLines(), moved);
}

TEST_F(OutletChangeTest, ASalesmanReachesTheDocumentsCardRowsOfThatDay) {
  seedCard();
  seedCard({{"CustomerCode", dao::Value::text(QStringLiteral("C2"))}});
  seedCard({{"DateTRN", dao::Value::date(45330)}, {"ServerConfirmNumber", dao::Value::single(8)}});
  const QByteArray person = "A PERSON IN CHARGE WITH A LONG NAME";
  auto client = connect();
  // Fields: date, invoice, salesman, then a 50-wide person. The reply repeats the first 20
  // characters of the person, while the row stores the whole name without its padding.
  EXPECT_EQ(exchange(*client, "@@UpdateDetailARCard@@" + Twenty("45300") + Twenty("INV1") + Twenty("S77") +
                                  person.leftJustified(50, ' ')),
            "@@UpdateDetailARCardDone@@" + person.left(20));
  // Both rows at the sent date change, whatever their customer, while the row at another date
  // keeps a Null salesman.
  const auto card = rowsOf(cardTable());
  ASSERT_EQ(card.size(), 3u);
  EXPECT_EQ(TextIn(card[0], "SalesmanCode"), "S77");
  EXPECT_EQ(TextIn(card[1], "PersonInCharge"), QString::fromLatin1(person));
  EXPECT_TRUE(card[2].value(QStringLiteral("salesmancode")).isNull());
  // A blank person: 20 blanks after the token.
  EXPECT_EQ(exchange(*client, "@@UpdateDetailARCard@@" + Twenty("45330") + Twenty("INV1") + Twenty("S78")),
            "@@UpdateDetailARCardDone@@" + QByteArray(20, ' '));
}

}  // namespace
}  // namespace si::dispatch::testing
