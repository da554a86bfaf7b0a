// The whole road of an invoice through the transaction socket: by its TypeOfThisFile and payment
// method, the AR card rows, the AR summary row, the item cost records and the period and year statistics
// rows it leaves. The expected figures are worked out by hand from the invoices below.

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "road_fixture.h"

namespace si::invoice::testing {
namespace {

using statistics::SalesDataKind;

constexpr double kInvoiceDate = 45350;  // 27 February 2024; the working date is 5 March

struct CardRow {
  int number;
  double date;
  double sales;  // net of tax
  double tax;
};

struct SummaryRow {
  int invoices;
  double sales;
  double tax;
};

struct CostRow {
  const char* item;
  double quantity;  // smallest units
  double price;     // per smallest unit
  double cost;      // ItemHPP, per smallest unit
  double extraDiscount;
  const char* bonusCode;
  double bonusQuantity;
  double bonusCost;  // BonusHPP, per bonus unit
  double bonusValue;
};

// One row in each of the five kinds' tables: the measures that are not 0, in the period row and in month
// 3 of the year row (COGS is rounded to cents in the period row only).
struct StatisticsRow {
  const char* item;
  const char* group;
  const char* principal;
  std::map<QString, double> measures;
  std::optional<double> yearCogs;
};

struct RoadCase {
  const char* name;
  TestInvoice invoice;
  int completion;  // the number the completion reply carries
  int logged;      // the number of the header log row
  std::vector<CardRow> card;
  std::optional<SummaryRow> summary;
  std::vector<CostRow> costs;
  std::vector<StatisticsRow> statistics;
};

void PrintTo(const RoadCase& c, std::ostream* os) {
  *os << c.name;
}

const char* const kMeasures[] = {
    "SalesQty",        "SalesValue",  "ReturnQty",         "ReturnValue",      "BudgetQty",
    "BudgetValue",     "COGS",        "BonusNonPricedQty", "BonusPricedQty",   "BonusPricedCOGS",
    "PercentDiscount", "FixDiscount", "BonusValue",        "OtherFixDiscount",
};

TestInvoice Invoice(const char* number, int type, int paymentMethod, double totalNetValue, double totalTax,
                    std::vector<TestLine> lines) {
  TestInvoice invoice = RoadInvoice(QLatin1String(number), std::move(lines));
  invoice.date = kInvoiceDate;
  invoice.typeOfFile = type;
  invoice.paymentMethod = paymentMethod;
  invoice.totalNetValue = totalNetValue;
  invoice.totalTax = totalTax;
  return invoice;
}

TestLine WithBonus(TestLine line, const char* code, double quantity, double cost, double value) {
  line.bonusCode = QLatin1String(code);
  line.bonusQuantity = quantity;
  line.bonusCogs = cost;
  line.bonusValue = value;
  line.bonusGroup = QStringLiteral("G2");
  line.bonusPrincipal = QStringLiteral("P2");
  return line;
}

std::vector<RoadCase> RoadCases() {
  std::vector<RoadCase> cases;

  // Cash (payment method 2): no AR; 2 x 6 = 12 units at 120 / 6 = 20; net 2 x 120 / 1.2 = 200.
  cases.push_back({"CashSale",
                   Invoice("CASH-1", 0, 2, 240, 40, {RoadLine("ITEM1", 2, 6, 120, 20, 150)}),
                   1,
                   1,
                   {},
                   std::nullopt,
                   {{"ITEM1", 12, 20, 12.5, 0, "  ", 0, 0, 0}},
                   {{"ITEM1", "G1", "P1", {{"SalesQty", 12}, {"SalesValue", 200}, {"COGS", 150}}, {}}}});

  // Credit, one row: sales 220 - 20. Net 2 x 110 / 1.1 = 200 (199.99999999999997 before rounding);
  // COGS 10.126 is 10.13 in the period row, 10.126 in the year row, 5.063 per unit.
  {
    TestLine line = RoadLine("ITEM1", 2, 1, 110, 10, 10.126);
    line.percentDiscountValue = 6;
    line.fixDiscount = 4;
    TestInvoice invoice = Invoice("CREDIT-1", 0, 1, 220, 20, {line});
    invoice.termOfPayment = 14;
    cases.push_back({"CreditSale",
                     invoice,
                     1,
                     1,
                     {{1, kInvoiceDate, 200, 20}},
                     SummaryRow{1, 200, 20},
                     {{"ITEM1", 2, 110, 5.063, 0, "  ", 0, 0, 0}},
                     {{"ITEM1",
                       "G1",
                       "P1",
                       {{"SalesQty", 2},
                        {"SalesValue", 200},
                        {"COGS", 10.13},
                        {"PercentDiscount", 6},
                        {"FixDiscount", 4}},
                       10.126}}});
  }

  // Three installments of sales 1100.5 - 100.5 = 1000 and tax 100.5 every 30 days: 1000 / 3 and
  // 100.5 / 3 truncated to 333 and 33 twice, the rest 334 and 34.5 last; each row its own number, the
  // completion the last one, the log the first. The summary counts 3 invoices.
  {
    TestInvoice invoice = Invoice("CREDIT-3", 0, 1, 1100.5, 100.5, {RoadLine("ITEM1", 10, 1, 110, 10, 700)});
    invoice.installments = 3;
    invoice.termOfPayment = 30;
    cases.push_back(
        {"CreditInThreeInstallments",
         invoice,
         3,
         1,
         {{1, kInvoiceDate, 333, 33}, {2, kInvoiceDate + 30, 333, 33}, {3, kInvoiceDate + 60, 334, 34.5}},
         SummaryRow{3, 1000, 100.5},
         {{"ITEM1", 10, 110, 70, 0, "  ", 0, 0, 0}},
         {{"ITEM1", "G1", "P1", {{"SalesQty", 10}, {"SalesValue", 1000}, {"COGS", 700}}, {}}}});
  }

  // A return document (type 2) goes to the statistics only, as a return: quantity and value to the
  // return measures, cost and discounts taken off. Gross 110 and 30 share the extra discount 8:
  // 110 / 140 x 8 = 6.29 and 30 / 140 x 8 = 1.71; ITEM1 also gives back its bonus value 3. The bonus
  // goods (not priced) go off the bonus item's row.
  {
    TestLine first = WithBonus(RoadLine("ITEM1", 1, 12, 110, 10, 60), "BON1", 2, 0, 3);
    first.percentDiscountValue = 5;
    first.fixDiscount = 2;
    TestInvoice invoice = Invoice("RETURN-1", 2, 1, 140, 10, {first, RoadLine("ITEM2", 3, 1, 10, 0, 21)});
    invoice.extraDiscount = 8;
    cases.push_back({"ReturnDocument",
                     invoice,
                     1,
                     1,
                     {},
                     std::nullopt,
                     {},
                     {{"ITEM1",
                       "G1",
                       "P1",
                       {{"ReturnQty", 12},
                        {"ReturnValue", 100},
                        {"COGS", -60},
                        {"PercentDiscount", -5},
                        {"FixDiscount", -2},
                        {"OtherFixDiscount", -9.29}},
                       {}},
                      {"BON1", "G2", "P2", {{"BonusNonPricedQty", -2}, {"BonusValue", -3}}, {}},
                      {"ITEM2",
                       "G1",
                       "P1",
                       {{"ReturnQty", 3}, {"ReturnValue", 30}, {"COGS", -21}, {"OtherFixDiscount", -1.71}},
                       {}}}});
  }

  // Type 3: the cost records only (4 x 2 = 8 units at 25).
  cases.push_back({"TypeThreeDocument",
                   Invoice("TYPE3-1", 3, 1, 200, 0, {RoadLine("ITEM1", 4, 2, 50, 0, 100)}),
                   1,
                   1,
                   {},
                   std::nullopt,
                   {{"ITEM1", 8, 25, 12.5, 0, "  ", 0, 0, 0}},
                   {}});

  // Type 7: nothing beyond the logs.
  cases.push_back({"TypeSevenDocument",
                   Invoice("TYPE7-1", 7, 1, 100, 0, {RoadLine("ITEM1", 1, 1, 100, 0, 60)}),
                   1,
                   1,
                   {},
                   std::nullopt,
                   {},
                   {}});

  // A negative type takes the whole route, but the statistics count it neither as a sale nor as a
  // return: the rows of the item and of its bonus goods are made with every measure 0.
  cases.push_back(
      {"NegativeType",
       Invoice("NEG-1", -1, 1, 55, 5, {WithBonus(RoadLine("ITEM1", 1, 1, 55, 10, 30), "BON1", 5, 10, 0)}),
       1,
       1,
       {{1, kInvoiceDate, 50, 5}},
       SummaryRow{1, 50, 5},
       {{"ITEM1", 1, 55, 30, 0, "BON1", 5, 2, 0}},
       {{"ITEM1", "G1", "P1", {}, {}}, {"BON1", "G2", "P2", {}, {}}}});

  // Bonus goods of a cash sale: priced (BonusCOGS 25.5) on ITEM1, not priced on ITEM2. A line's bonus
  // value is a discount of its own row and the value of the bonus item's row. Net 5 x 22000 / 1.1 =
  // 100000 for 5 x 20 = 100 units; the bonus quantity is not multiplied by the package.
  cases.push_back(
      {"BonusGoods",
       Invoice("BONUS-1", 0, 2, 110010, 10000,
               {WithBonus(RoadLine("ITEM1", 5, 20, 22000, 10, 300), "BON1", 10, 25.5, 30),
                WithBonus(RoadLine("ITEM2", 1, 1, 10, 0, 5), "BON2", 4, 0, 2)}),
       1,
       1,
       {},
       std::nullopt,
       {{"ITEM1", 100, 1100, 3, 0, "BON1", 10, 2.55, 30}, {"ITEM2", 1, 10, 5, 0, "BON2", 4, 0, 2}},
       {{"ITEM1",
         "G1",
         "P1",
         {{"SalesQty", 100}, {"SalesValue", 100000}, {"COGS", 300}, {"OtherFixDiscount", 30}},
         {}},
        {"BON1", "G2", "P2", {{"BonusPricedQty", 10}, {"BonusPricedCOGS", 25.5}, {"BonusValue", 30}}, {}},
        {"ITEM2",
         "G1",
         "P1",
         {{"SalesQty", 1}, {"SalesValue", 10}, {"COGS", 5}, {"OtherFixDiscount", 2}},
         {}},
        {"BON2", "G2", "P2", {{"BonusNonPricedQty", 4}, {"BonusValue", 2}}, {}}}});

  // An extra discount of 1 over lines of gross 1 and 7: shares 1/8 and 7/8, kept to 4 decimals in the
  // cost records (0.125, 0.875) and to cents, halves to even, in the statistics (0.12, 0.88).
  {
    TestInvoice invoice = Invoice("EXTRA-1", 0, 1, 8, 0,
                                  {RoadLine("ITEM1", 1, 1, 1, 0, 0.5), RoadLine("ITEM2", 1, 1, 7, 0, 3)});
    invoice.extraDiscount = 1;
    cases.push_back({"ExtraDiscount",
                     invoice,
                     1,
                     1,
                     {{1, kInvoiceDate, 8, 0}},
                     SummaryRow{1, 8, 0},
                     {{"ITEM1", 1, 1, 0.5, 0.125, "  ", 0, 0, 0}, {"ITEM2", 1, 7, 3, 0.875, "  ", 0, 0, 0}},
                     {{"ITEM1",
                       "G1",
                       "P1",
                       {{"SalesQty", 1}, {"SalesValue", 1}, {"COGS", 0.5}, {"OtherFixDiscount", 0.12}},
                       {}},
                      {"ITEM2",
                       "G1",
                       "P1",
                       {{"SalesQty", 1}, {"SalesValue", 7}, {"COGS", 3}, {"OtherFixDiscount", 0.88}},
                       {}}}});
  }
  return cases;
}

QByteArray Completed(int number) {
  return QByteArrayLiteral("@@SendingAllInvoice-Completed@@C/SI/") +
         QByteArray::number(number).rightJustified(7, '0');
}

constexpr double kTolerance = 1e-9;

class RoadTableTest : public InvoiceRoadTest, public ::testing::WithParamInterface<RoadCase> {
 protected:
  void expectCard(const RoadCase& c) {
    const auto rows = cardRows();
    ASSERT_EQ(rows.size(), c.card.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE(::testing::Message() << "card row " << r + 1);
      const StoredRow& row = rows[r];
      const CardRow& want = c.card[r];
      EXPECT_EQ(NumberIn(row, "ServerConfirmNumber"), want.number);
      EXPECT_EQ(NumberIn(row, "DateTRN"), want.date);
      EXPECT_NEAR(NumberIn(row, "SalesAmount"), want.sales, kTolerance);
      EXPECT_NEAR(NumberIn(row, "TaxAmount"), want.tax, kTolerance);
      EXPECT_EQ(TextIn(row, "CustomerCode"), "OUT1");
      EXPECT_EQ(TextIn(row, "NumberTRN"), c.invoice.number);
      EXPECT_EQ(NumberIn(row, "TypeOfTRN"), 9);
      EXPECT_EQ(NumberIn(row, "CreditTerm"), c.invoice.termOfPayment);
      EXPECT_EQ(TextIn(row, "ReferenceNumber"), "REF1");
      for (const char* amount : {"PaymentAmount", "CreditNoteAmount", "DebetNoteAmount", "GiroAccepted"}) {
        EXPECT_EQ(NumberIn(row, amount), 0) << amount;
      }
      EXPECT_EQ(TextIn(row, "GiroNumber"), " ");
      EXPECT_EQ(NumberIn(row, "GiroDueDate"), kWorkingDate);
      EXPECT_EQ(TextIn(row, "GroupProduct").trimmed(), "G1");
      EXPECT_EQ(TextIn(row, "TaxInvoiceCode").trimmed(), "TX1");
      EXPECT_EQ(TextIn(row, "TaxInvoiceNumber").trimmed(), "0001");
    }
  }

  void expectSummary(const RoadCase& c) {
    const auto rows = summaryRows();
    ASSERT_EQ(rows.size(), c.summary ? 1u : 0u);
    if (!c.summary) return;
    const StoredRow& row = rows[0];
    EXPECT_EQ(TextIn(row, "OutletCode"), "OUT1");
    EXPECT_EQ(TextIn(row, "GroupProductCode"), "G1");
    EXPECT_EQ(TextIn(row, "SubRouteCode"), "SR1");
    EXPECT_EQ(TextIn(row, "SalesmanCode"), "S01");
    EXPECT_EQ(TextIn(row, "OutletType"), "RETAIL");
    EXPECT_EQ(NumberIn(row, "NumberOfInvoice"), c.summary->invoices);
    EXPECT_NEAR(NumberIn(row, "SalesAmount"), c.summary->sales, kTolerance);
    EXPECT_NEAR(NumberIn(row, "TaxAmount"), c.summary->tax, kTolerance);
    for (const char* amount : {"PaymentAmount", "CreditNoteAmount", "DebetNoteAmount"}) {
      EXPECT_EQ(NumberIn(row, amount), 0) << amount;
    }
  }

  void expectCosts(const RoadCase& c) {
    const auto rows = costRows();
    ASSERT_EQ(rows.size(), c.costs.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const StoredRow& row = rows[r];
      const CostRow& want = c.costs[r];
      SCOPED_TRACE(want.item);
      EXPECT_EQ(TextIn(row, "InvoiceNumber"), c.invoice.number);
      EXPECT_EQ(NumberIn(row, "InvoiceDate"), kInvoiceDate);
      EXPECT_EQ(TextIn(row, "OutletCode"), "OUT1");
      EXPECT_EQ(TextIn(row, "ItemCode"), want.item);
      EXPECT_NEAR(NumberIn(row, "InvoiceQty"), want.quantity, kTolerance);
      EXPECT_NEAR(NumberIn(row, "InvoicePrice"), want.price, kTolerance);
      EXPECT_NEAR(NumberIn(row, "ItemHPP"), want.cost, kTolerance);
      EXPECT_NEAR(NumberIn(row, "OtherFixDiscount"), want.extraDiscount, kTolerance);
      EXPECT_EQ(TextIn(row, "BonusCode"), want.bonusCode);
      EXPECT_NEAR(NumberIn(row, "BonusQty"), want.bonusQuantity, kTolerance);
      EXPECT_NEAR(NumberIn(row, "BonusHPP"), want.bonusCost, kTolerance);
      EXPECT_NEAR(NumberIn(row, "BonusValue"), want.bonusValue, kTolerance);
      EXPECT_EQ(NumberIn(row, "ReturnQty"), 0);
    }
  }

  // The header's keys, as the ALL tables hold them.
  static void expectHeaderKeys(const StoredRow& row) {
    const std::pair<const char*, const char*> keys[] = {
        {"AreaCode", "AR1"},     {"DepoCode", "DP1"},      {"StockPointCode", "SP1"}, {"RouteCode", "RT1"},
        {"SubRouteCode", "SR1"}, {"MPLevel0", "L0"},       {"MPLevel1", "L1"},        {"MPLevel2", "L2"},
        {"Salesman", "S01"},     {"OutletType", "RETAIL"}, {"WHCode", "WH1"},
    };
    for (const auto& [column, value] : keys) EXPECT_EQ(TextIn(row, column), value) << column;
  }

  void expectStatistics(const RoadCase& c) {
    for (SalesDataKind kind : statistics::kSalesDataKinds) {
      SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind));
      const auto period = periodRows(kind);
      const auto year = yearRows(kind);
      ASSERT_EQ(period.size(), c.statistics.size());
      ASSERT_EQ(year.size(), c.statistics.size());
      for (const StatisticsRow& want : c.statistics) {
        SCOPED_TRACE(want.item);
        const auto byItem = [&](const StoredRow& row) { return TextIn(row, "ItemCode") == want.item; };
        const auto p = std::find_if(period.begin(), period.end(), byItem);
        const auto y = std::find_if(year.begin(), year.end(), byItem);
        ASSERT_NE(p, period.end());
        ASSERT_NE(y, year.end());
        for (const char* measure : kMeasures) {
          const QString name = QLatin1String(measure);
          const double expected = want.measures.count(name) ? want.measures.at(name) : 0.0;
          EXPECT_NEAR(NumberIn(*p, measure), expected, kTolerance) << measure;
          const double yearExpected =
              name == QLatin1String("COGS") && want.yearCogs ? *want.yearCogs : expected;
          for (int month = 1; month <= 12; ++month) {
            const QByteArray column = name.toLatin1() + "Mo" + QByteArray::number(month);
            EXPECT_NEAR(NumberIn(*y, column.constData()), month == 3 ? yearExpected : 0.0, kTolerance)
                << column.constData();
          }
        }
        if (kind == SalesDataKind::ALL) {
          for (const StoredRow* row : {&*p, &*y}) {
            EXPECT_EQ(TextIn(*row, "GroupCode"), want.group);
            EXPECT_EQ(TextIn(*row, "PrincipalCode"), want.principal);
            expectHeaderKeys(*row);
          }
        }
      }
    }
  }
};

TEST_P(RoadTableTest, AnInvoiceLeavesItsRowsAlongTheRoad) {
  const RoadCase& c = GetParam();
  auto client = connect();
  ASSERT_EQ(postOver(*client, c.invoice), Completed(c.completion));

  dao::Database db = history();
  const auto headers = ReadRows(db, headerLog());
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(NumberIn(headers[0], "ServerConfirmNumber"), c.logged);
  EXPECT_EQ(ReadRows(db, detailLog()).size(), c.invoice.lines.size());
  EXPECT_EQ(storedConfirmNumber(), c.completion);
  EXPECT_EQ(slotState().SkipARSummaryFlag, 0);
  EXPECT_EQ(errorRecord(), QString());

  expectCard(c);
  expectSummary(c);
  expectCosts(c);
  expectStatistics(c);
}

// A client that missed the completion sends the invoice again: it is answered as the completion was
// (an installment invoice: the last installment's number, not the first one its log row carries), and
// nothing is posted or numbered twice.
TEST_P(RoadTableTest, AnInvoiceSentAgainIsAnsweredAsItsCompletionWas) {
  const RoadCase& c = GetParam();
  auto client = connect();
  ASSERT_EQ(postOver(*client, c.invoice), Completed(c.completion));
  const auto card = cardRows();
  EXPECT_EQ(postOver(*client, c.invoice), Completed(c.completion));

  auto again = connect();
  EXPECT_EQ(postOver(*again, c.invoice), Completed(c.completion)) << "on another connection";
  dao::Database db = history();
  EXPECT_EQ(ReadRows(db, headerLog()).size(), 1u);
  EXPECT_EQ(storedConfirmNumber(), c.completion);
  EXPECT_EQ(cardRows(), card);
}

INSTANTIATE_TEST_SUITE_P(Invoices, RoadTableTest, ::testing::ValuesIn(RoadCases()),
                         [](const ::testing::TestParamInfo<RoadCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace si::invoice::testing
