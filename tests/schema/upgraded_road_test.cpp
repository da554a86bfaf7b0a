// The invoice road over files an older version wrote: after the start-up and handshake upgrades an
// invoice posted over the transaction socket lands in the upgraded logs, cost records, AR card and
// statistics; an invoice being staged while the handshake upgrades run is posted whole; and an AR card
// still without the payment columns (the start-up does not add them) takes a credit sale at once.
#include <gtest/gtest.h>

#include <functional>

#include "database/layouts/ar_layouts.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/statistics_layouts.h"
#include "invoice/road_fixture.h"
#include "schema/members.h"
#include "schema/missing_indexes.h"
#include "schema/period_upgrades.h"
#include "schema/sales_data_upgrades.h"
#include "schema/schema_files.h"
#include "schema/startup_upgrades.h"
#include "statistics/sales_data_kind.h"
#include "statistics/table_preparation.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::schema::test {
namespace {

using invoice::testing::NumberIn;
using invoice::testing::ReadRows;
using invoice::testing::TextIn;
using statistics::SalesDataKind;

class UpgradedRoadTest : public invoice::testing::InvoiceRoadTest {
 protected:
  // Every table the road writes, in the layout an older version made, each with a row.
  void MakeOldFiles() {
    dao::Database h = history();
    ASSERT_TRUE(database::CreateTable(h, headerLog(), OldHeaderLog()).ok());
    ASSERT_TRUE(database::CreateTable(h, detailLog(), OldDetailLog()).ok());
    AddRows(h, headerLog(), 1,
            {{QStringLiteral("NumberInvoice"), dao::Value::text(QStringLiteral("OLD-1"))}});
    AddRows(h, detailLog(), 1,
            {{QStringLiteral("InvoiceNumber"), dao::Value::text(QStringLiteral("OLD-1"))}});
    for (SalesDataKind kind : statistics::kSalesDataKinds) {
      const QString period = statistics::PeriodTableName(kind, QLatin1String(invoice::testing::kPeriodCode));
      const QString year = statistics::YearTableName(kind, QStringLiteral("2024"));
      ASSERT_TRUE(database::CreateTable(
                      h, period,
                      OldLayout(database::SalesDataPeriodLayout(),
                                {&BonusColumnsPeriodMember(), &OtherFixDiscountColumnsPeriodMember()}))
                      .ok());
      ASSERT_TRUE(
          database::CreateTable(h, year,
                                OldLayout(database::SalesDataYearLayout(),
                                          {&BonusColumnsYearMember(), &OtherFixDiscountColumnsYearMember()}))
              .ok());
    }
    dao::Database s = summary();
    const QString site = siteCode.trimmed();
    std::vector<const UpgradeMember*> card{&PaymentColumnsMember()};
    for (const UpgradeMember& m : ARStartupMembers()) card.push_back(&m);
    ASSERT_TRUE(database::CreateTable(s, QStringLiteral("DetailARCard") + site,
                                      OldLayout(database::ARCardLayout(), card))
                    .ok());
    ASSERT_TRUE(database::CreateTable(s, QStringLiteral("ARSummaryOutlet") + site,
                                      OldLayout(database::ARSummaryLayout(), {&ARStartupMembers()[3]}))
                    .ok());
    ASSERT_TRUE(
        database::CreateTable(s, itemHPP(), OldLayout(database::ItemHPPRecordLayout(), {&ItemCostMember()}))
            .ok());
  }

  void StartupUpgrades() {
    const QString site = siteCode.trimmed();
    for (const QString& name : StartupUpgradeNames()) {
      RunStartupUpgrade(*f.protocol, name,
                        name == QLatin1String("AddOutletTypeToARSummary")
                            ? QStringLiteral("ARSummaryOutlet") + site
                            : QStringLiteral("DetailARCard") + site);
    }
  }

  // The handshake's end: the index pass, the log upgrades, the statistics preparation.
  void HandshakeUpgrades() {
    AddMissingIndexesToHistoryFile(*f.protocol, QStringLiteral("2024"));
    PeriodUpgradeContext upgrade{*f.protocol, period, workingDay, clock, force, nullptr};
    UpgradePeriodTables(upgrade);
    SalesDataUpgrades upgrades;
    EXPECT_TRUE(statistics::PrepareSalesDataTablesWithBonusColumns(openers, 0, &upgrades).ok());
    EXPECT_TRUE(statistics::PrepareSalesDataTablesWithOtherFixDiscountColumns(openers, 0, &upgrades).ok());
  }

  // The AR card as the start-up leaves one made before the payment columns: the start-up's members
  // add every other column, not ReferenceNumber, DocumentName, DocumentNote and PaymentDate. It holds
  // an older invoice.
  void MakeCardWithoutPaymentColumns() {
    dao::Database s = summary();
    ASSERT_TRUE(
        database::CreateTable(s, card(), OldLayout(database::ARCardLayout(), {&PaymentColumnsMember()}))
            .ok());
    AddRows(s, card(), 1, {{QStringLiteral("NumberTRN"), dao::Value::text(QStringLiteral("OLD-1"))}});
  }
  QString card() const { return QStringLiteral("DetailARCard") + siteCode.trimmed(); }

  QDate workingDay{2024, 3, 6};
  bool force = false;
};

invoice::testing::TestInvoice CreditSale() {
  return invoice::testing::RoadInvoice(QStringLiteral("NEW-1"),
                                       {invoice::testing::RoadLine("ITM1", 2, 1, 110, 10, 60)});
}

// The card row of the credit sale: its keys, its reference and its number.
void ExpectSaleRow(const invoice::testing::StoredRow& row, int confirmNumber) {
  EXPECT_EQ(TextIn(row, "NumberTRN"), QStringLiteral("NEW-1"));
  EXPECT_EQ(TextIn(row, "CustomerCode"), QStringLiteral("OUT1"));
  EXPECT_EQ(TextIn(row, "ReferenceNumber"), QStringLiteral("REF1"));
  EXPECT_EQ(NumberIn(row, "TypeOfTRN"), 9);
  EXPECT_EQ(NumberIn(row, "ServerConfirmNumber"), confirmNumber);
  // The payment columns are there now, empty until a payment writes them.
  ASSERT_TRUE(row.contains(QStringLiteral("paymentdate")));
  EXPECT_TRUE(row.value(QStringLiteral("paymentdate")).isNull());
}

TEST_F(UpgradedRoadTest, AnInvoicePostedAfterTheUpgradesLandsInTheUpgradedTables) {
  MakeOldFiles();
  StartupUpgrades();
  HandshakeUpgrades();

  auto client = connect();
  ASSERT_TRUE(client);
  const invoice::testing::TestInvoice sale = invoice::testing::RoadInvoice(
      QStringLiteral("NEW-1"), {invoice::testing::RoadLine("ITM1", 2, 1, 110, 10, 60)});
  EXPECT_TRUE(postOver(*client, sale).startsWith("@@SendingAllInvoice-Completed@@"));

  dao::Database h = history();
  const std::vector<invoice::testing::StoredRow> headers = ReadRows(h, headerLog());
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(TextIn(headers[0], "callsby"), QStringLiteral(" "));  // the old row, filled
  EXPECT_EQ(TextIn(headers[1], "numberinvoice").trimmed(), QStringLiteral("NEW-1"));
  EXPECT_EQ(ReadRows(h, detailLog()).size(), 2u);
  EXPECT_EQ(costRows().size(), 1u);
  EXPECT_FALSE(cardRows().empty());
  for (SalesDataKind kind : statistics::kSalesDataKinds) {
    const std::vector<invoice::testing::StoredRow> rows = periodRows(kind);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(NumberIn(rows[0], "bonusvalue"), 0);
    EXPECT_FALSE(rows[0].value(QStringLiteral("otherfixdiscount")).isNull());
    EXPECT_EQ(yearRows(kind).size(), 1u);
  }
  EXPECT_EQ(errorRecord(), QString());
}

// Upgrades work through handles of their own: a client in the middle of an invoice on slot 1 while the
// handshake runs again over old logs posts its invoice whole.
TEST_F(UpgradedRoadTest, AnInvoiceStagedWhileTheHandshakeUpgradesRunIsPostedWhole) {
  MakeOldFiles();
  StartupUpgrades();
  HandshakeUpgrades();
  // A log of the current week made old again, as a support-file move could bring it.
  dao::Database h = history();
  ASSERT_TRUE(h.dropTable(headerLog()).ok());
  ASSERT_TRUE(database::CreateTable(h, headerLog(), OldHeaderLog()).ok());

  auto client = connect();
  ASSERT_TRUE(client);
  const invoice::testing::TestInvoice sale = invoice::testing::RoadInvoice(
      QStringLiteral("MID-1"), {invoice::testing::RoadLine("ITM1", 1, 1, 110, 10, 60),
                                invoice::testing::RoadLine("ITM2", 3, 1, 55, 10, 30)});
  ASSERT_EQ(exchange(*client, invoice::testing::RequestCommand()), "@@SI-ReadyToAccept@@");
  ASSERT_EQ(exchange(*client, invoice::testing::HeaderCommand(sale)), "@@SendingInvoiceHeader-Accepted@@");
  ASSERT_EQ(exchange(*client, invoice::testing::LineCommand(sale, 0)), "@@SendingInvoiceDetail-Accepted@@1");

  HandshakeUpgrades();

  ASSERT_EQ(exchange(*client, invoice::testing::LineCommand(sale, 1)), "@@SendingInvoiceDetail-Accepted@@2");
  EXPECT_TRUE(
      exchange(*client, invoice::testing::EndCommand()).startsWith("@@SendingAllInvoice-Completed@@"));
  const std::vector<invoice::testing::StoredRow> headers = ReadRows(h, headerLog());
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(TextIn(headers[0], "numberinvoice").trimmed(), QStringLiteral("MID-1"));
  EXPECT_EQ(ReadRows(h, detailLog()).size(), 3u);
}

// A support-file move can swap an older layout's logs of the current week in at any hour: the next
// invoice brings them to the current layout and is posted whole, with no handshake in between.
TEST_F(UpgradedRoadTest, ACurrentWeeksLogsSwappedInOfAnOlderLayoutTakeTheNextInvoice) {
  MakeOldFiles();
  StartupUpgrades();
  HandshakeUpgrades();
  dao::Database h = history();
  for (const auto& [table, layout] : {std::pair{headerLog(), OldHeaderLog()}, std::pair{detailLog(), OldDetailLog()}}) {
    ASSERT_TRUE(h.dropTable(table).ok());
    ASSERT_TRUE(database::CreateTable(h, table, layout).ok());
  }
  AddRows(h, headerLog(), 1, {{QStringLiteral("NumberInvoice"), dao::Value::text(QStringLiteral("OLD-2"))}});

  auto client = connect();
  ASSERT_TRUE(client);
  EXPECT_TRUE(postOver(*client, CreditSale()).startsWith("@@SendingAllInvoice-Completed@@"));
  EXPECT_EQ(errorRecord().toStdString(), "");
  const std::vector<invoice::testing::StoredRow> headers = ReadRows(h, headerLog());
  ASSERT_EQ(headers.size(), 2u);
  for (const database::FieldDef& field : database::InvoiceHeaderLayout().fields) {
    EXPECT_TRUE(headers[1].contains(field.name.toLower())) << field.name.toStdString();
  }
  EXPECT_EQ(TextIn(headers[1], "NumberInvoice").trimmed(), QStringLiteral("NEW-1"));
  EXPECT_EQ(TextIn(headers[1], "UserID"), QStringLiteral(" "));
  // The older row got what the upgrades give rows of their time.
  EXPECT_EQ(NumberIn(headers[0], "Status"), 0);
  EXPECT_EQ(TextIn(headers[0], "CustTaxName"), QStringLiteral(" "));
  const std::vector<invoice::testing::StoredRow> lines = ReadRows(h, detailLog());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_FALSE(lines[0].value(QStringLiteral("persendiscountvalue")).isNull());
}

// A credit sale on a card made before the payment columns is booked when it is first sent, and sent
// again it is answered as the invoice already posted, nothing booked twice.
TEST_F(UpgradedRoadTest, ACardWithoutThePaymentColumnsTakesACreditSaleAtOnce) {
  MakeCardWithoutPaymentColumns();

  auto client = connect();
  ASSERT_TRUE(client);
  const QByteArray completed = postOver(*client, CreditSale());
  EXPECT_EQ(completed.toStdString(), "@@SendingAllInvoice-Completed@@C/SI/0000001");
  EXPECT_EQ(errorRecord().toStdString(), "");
  std::vector<invoice::testing::StoredRow> rows = cardRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(TextIn(rows[0], "NumberTRN"), QStringLiteral("OLD-1"));
  EXPECT_TRUE(rows[0].value(QStringLiteral("referencenumber")).isNull());
  ExpectSaleRow(rows[1], 1);
  ASSERT_EQ(summaryRows().size(), 1u);
  EXPECT_EQ(NumberIn(summaryRows()[0], "NumberOfInvoice"), 1);

  EXPECT_EQ(postOver(*client, CreditSale()).toStdString(), completed.toStdString());
  rows = cardRows();
  ASSERT_EQ(rows.size(), 2u);
  ExpectSaleRow(rows[1], 1);
  EXPECT_EQ(NumberIn(summaryRows()[0], "NumberOfInvoice"), 1);
  dao::Database h = history();
  EXPECT_EQ(ReadRows(h, headerLog()).size(), 1u);
}

// Without a group committer the intake posts each invoice alone; the card is brought up to date first
// there too.
TEST_F(UpgradedRoadTest, ACreditSalePostedAloneOnACardWithoutThePaymentColumnsIsBooked) {
  MakeCardWithoutPaymentColumns();

  stage(CreditSale());
  const invoice::PostingOutcome outcome = post();
  EXPECT_EQ(outcome.kind, invoice::PostingOutcome::Kind::Posted) << outcome.error.description.toStdString();
  const std::vector<invoice::testing::StoredRow> rows = cardRows();
  ASSERT_EQ(rows.size(), 2u);
  ExpectSaleRow(rows[1], 1);
}

// A cash sale books nothing on the card and posts on such a card as it always did.
TEST_F(UpgradedRoadTest, ACashSaleOnACardWithoutThePaymentColumnsPostsAsBefore) {
  MakeCardWithoutPaymentColumns();

  auto client = connect();
  ASSERT_TRUE(client);
  invoice::testing::TestInvoice cash = CreditSale();
  cash.number = QStringLiteral("CASH-1");
  cash.paymentMethod = 2;
  EXPECT_EQ(postOver(*client, cash).toStdString(), "@@SendingAllInvoice-Completed@@C/SI/0000001");
  EXPECT_EQ(errorRecord().toStdString(), "");
  const std::vector<invoice::testing::StoredRow> rows = cardRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(TextIn(rows[0], "NumberTRN"), QStringLiteral("OLD-1"));
  EXPECT_TRUE(summaryRows().empty());
  dao::Database h = history();
  const std::vector<invoice::testing::StoredRow> headers = ReadRows(h, headerLog());
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(TextIn(headers[0], "NumberInvoice").trimmed(), QStringLiteral("CASH-1"));
}

// Every column of a log's rows but the texts, as "column=value" per row: a line's amounts, rates,
// flags, quantities and prices.
QStringList NumbersOf(dao::Database& db, const QString& table, const database::TableLayout& layout) {
  QStringList rows;
  for (const invoice::testing::StoredRow& row : ReadRows(db, table)) {
    QStringList columns;
    for (const database::FieldDef& field : layout.fields) {
      if (field.type == dao::FieldType::Text) continue;
      const dao::Value value = row.value(field.name.toLower());
      columns << field.name + QLatin1Char('=') + (value.isNull() ? QStringLiteral("Null") : value.toTextOr());
    }
    rows << columns.join(QLatin1Char('|'));
  }
  return rows;
}

QString Twenty(const QString& text) {
  return text::PadRight(text, 20);
}

// An invoice's line amounts in the logs an older installation made of another week of the year: whatever
// writes that week first (the status update, a re-sent header, a re-sent line, the handshake's
// gross-sales pass over the year's file), with a line writer after it, its lines end with the amounts
// of the same invoice posted on the current layout, and its header with the same gross sales.
TEST_F(UpgradedRoadTest, AnOlderWeeksLineAmountsAreThoseOfTheSameInvoicePostedOnTheCurrentLayout) {
  // 3 at 110 with 10 % tax, 5 % off the 300 without tax.
  invoice::testing::TestLine line = invoice::testing::RoadLine("ITM1", 3, 1, 110, 10, 60);
  line.percentDiscount = 5;
  line.discounts = {5};
  line.discountBeforeTax = true;
  line.percentDiscountValue = 15;
  const invoice::testing::TestInvoice sale = invoice::testing::RoadInvoice(QStringLiteral("DISC-1"), {line});
  auto client = connect();
  ASSERT_TRUE(client);
  ASSERT_TRUE(postOver(*client, sale).startsWith("@@SendingAllInvoice-Completed@@"));
  dao::Database h = history();
  const QStringList posted = NumbersOf(h, detailLog(), database::InvoiceDetailLayout());
  ASSERT_EQ(posted.size(), 1);
  ASSERT_TRUE(posted[0].contains(QStringLiteral("PersenDiscountValue=15|")));
  const std::vector<invoice::testing::StoredRow> postedHeaders = ReadRows(h, headerLog());
  ASSERT_EQ(postedHeaders.size(), 1u);
  const double postedGross = NumberIn(postedHeaders[0], "GrossSales");
  ASSERT_EQ(postedGross, 300);

  const QString site = siteCode.trimmed();
  const QString date = text::NumberText(sale.date);
  struct Case {
    const char* name;
    const char* period;
    std::function<void(const QString& period)> first;
  };
  const Case cases[] = {
      {"a status update", "20240201",
       [&](const QString& period) {
         EXPECT_EQ(exchange(*client,
                            "@@UpdateStatusFaktur@@" +
                                text::ToWire(Twenty(period) + Twenty(date) + Twenty(sale.number) +
                                             Twenty(QStringLiteral("USER7")) + Twenty(QStringLiteral("3")))),
                   "@@UpdateStatusDone@@3                   ");
       }},
      {"a re-sent header", "20240202",
       [&](const QString& period) {
         EXPECT_EQ(
             exchange(*client, invoice::testing::ResentHeaderCommand(sale, QStringLiteral("901"), period)),
             "@@ReSendHeader-Accepted@@");
       }},
      {"a re-sent line", "20240203", {}},
      {"the handshake's pass", "20240204", [&](const QString&) { HandshakeUpgrades(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString period = QLatin1String(c.period);
    const QString header = QStringLiteral("InvoiceHeaderLogFilePeriod") + period + site;
    const QString detail = QStringLiteral("InvoiceDetailsLogFilePeriod") + period + site;
    CopyIntoLayout(h, headerLog(), header, OldHeaderLog());
    CopyIntoLayout(h, detailLog(), detail, OldDetailLog());
    if (c.first) c.first(period);
    invoice::testing::ResentLineExtras extras;
    extras.count = QStringLiteral("1");
    extras.period = period;
    EXPECT_EQ(exchange(*client, invoice::testing::ResentDetailCommand(sale, extras)),
              "@@ReSendDetail-Accepted@@");

    EXPECT_EQ(NumbersOf(h, detail, database::InvoiceDetailLayout()).join(QLatin1Char('\n')).toStdString(),
              posted.join(QLatin1Char('\n')).toStdString());
    const std::vector<invoice::testing::StoredRow> headers = ReadRows(h, header);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(NumberIn(headers[0], "GrossSales"), postedGross);
  }
}

}  // namespace
}  // namespace si::schema::test
