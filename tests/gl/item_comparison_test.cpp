/*
 * Unit tests of the item-level SI-to-GL comparison. They check how a document number and its
 * header pick a transaction type, how a detail line's SI amounts and a header's AR and tax figures
 * are derived, and how Differs applies its thresholds. LineFixture then drives
 * CompareItemLineWithJournal end to end: a one-line SO document, a GL chart mapping for its item,
 * and journal postings go in, grid cells with their colours and running sums come out.
 * SettleDocumentComparisons is called last to colour the cells and fill the review list once a
 * document ends.
 */
#include <gtest/gtest.h>

#include "gl/document_rows.h"
#include "gl/item_comparison.h"

namespace si::gl {
namespace {

// The prefix is the two characters after the first '/', so "12/SOX/CN" gives "SO". A lower-case
// suffix, a missing slash, or a single character after it gives no type. For SO the header's
// payment method decides, 1 giving 5 and 2 giving 13. For CN a tax name or a reference tax invoice
// gives 6, and their absence gives 17.
TEST(DocumentType, FromPrefixAndHeader) {
  InvoiceHeader cash;
  cash.PaymentMethod = 1;
  InvoiceHeader credit;
  credit.PaymentMethod = 2;
  InvoiceHeader taxed;
  taxed.CustTaxName = QStringLiteral(" PT Maju ");
  InvoiceHeader referenced;
  referenced.RefTaxInvNumber = QStringLiteral("010.001");
  struct Case {
    const char* number;
    const InvoiceHeader* header;
    int type;  // 0: not compared
  };
  const Case cases[] = {
      {"0001/SO", &cash, 5},          {"0001/SO", &credit, 13},      {"0001/SN", nullptr, 13},
      {"0001/SN", &taxed, 13},        {"0002/CN", &taxed, 6},        {"0002/CY", &referenced, 6},
      {"0002/CN", &credit, 17},       {"0003/IS", &taxed, 22},       {"0003/IN", nullptr, 23},
      {"0004/IR", &referenced, 24},   {"0004/RN", nullptr, 25},      {"0001/so", &cash, 0},
      {"0001/XX/SO", &cash, 0},       {"0001SO", &cash, 0},          {"/S", &cash, 0},
  };
  for (const Case& c : cases) {
    // value_or(0) lets "no type" be written as 0 in the table.
    const auto type = TypeOfTransaction(DocumentPrefix(QLatin1String(c.number)), c.header);
    EXPECT_EQ(type.value_or(0), c.type) << c.number;
  }
  EXPECT_EQ(DocumentPrefix(QStringLiteral("12/SOX/CN")), QStringLiteral("SO"));
}

// With PriceTax 0, SALES is 10 × 111 = 1110, AR is 1110 − 15 = 1095 and TAX is 0. With PriceTax
// 11, SALES is 1110 / 1.11 = 1000, AR is 985 × 1.11 = 1093.35 and TAX is 1093.35 × 11 / 111 =
// 108.35. The discount is 10 + 5 = 15 and COGS is 700 + 30 = 730 in both cases.
TEST(ItemSIAmounts, TaxIsWhatTheAmountHoldsAtTheLinesRate) {
  struct Case {
    double priceTax;
    double sales, ar, tax;
  };
  // 10 units at 111 each (tax included), a discount of 10 + 5.
  const Case cases[] = {{0, 1110, 1095, 0}, {11, 1000, (1000 - 15) * 1.11, (1000 - 15) * 1.11 * 11 / 111}};
  for (const Case& c : cases) {
    DetailLine line;
    line.OrderQty = 10;
    line.PriceSet = 111;
    line.PriceTax = c.priceTax;
    line.PersenDiscountValue = 10;
    line.FixDiscount = 5;
    line.COGS = 700;
    line.BonusCOGS = 30;
    const ItemSIAmounts a = ComputeItemSIAmounts(line);
    EXPECT_DOUBLE_EQ(a.SALES, c.sales) << c.priceTax;
    EXPECT_DOUBLE_EQ(a.AR, c.ar) << c.priceTax;
    EXPECT_DOUBLE_EQ(a.TAX, c.tax) << c.priceTax;
    EXPECT_DOUBLE_EQ(a.PercentDiscount, 15);
    EXPECT_DOUBLE_EQ(a.COGS, 730);
    EXPECT_DOUBLE_EQ(a.BONUS, 30);
  }
}

// Absolute values are compared, so 100 and −100 agree. At the item threshold a gap of 1 agrees but
// 1.01 does not, and −100 against 101.5 is a gap of 1.5. At the header threshold 0.05 agrees and
// 0.06 does not.
TEST(Thresholds, SignsIgnoredAndOneAgrees) {
  struct Case {
    double a, b, threshold;
    bool differs;
  };
  const Case cases[] = {{100, 101, kItemThreshold, false},     {100, 101.01, kItemThreshold, true},
                        {100, -100, kItemThreshold, false},    {-100, 101.5, kItemThreshold, true},
                        {1000, 1000.05, kHeaderThreshold, false}, {1000, 1000.06, kHeaderThreshold, true}};
  for (const Case& c : cases) EXPECT_EQ(Differs(c.a, c.b, c.threshold), c.differs) << c.a << " " << c.b;
}

// Tax 90 on a subtotal of 900 is a 10 % rate, so the discount of 100 adds 10 of tax: AR is 1000 +
// 100 + 10 = 1110 and tax is 100. With a subtotal of 0 there is no rate, so only the discount is
// added back.
TEST(HeaderFigures, ExtraDiscountAndItsTaxAddedBack) {
  InvoiceHeader h;
  h.TotalNetValue = 1000;
  h.TotalExtraDiscountAmount = 100;
  h.TotalTaxAmount = 90;
  h.SubTotalAmount = 900;
  EXPECT_DOUBLE_EQ(HeaderARFigure(h), 1110);
  EXPECT_DOUBLE_EQ(HeaderTaxFigure(h), 100);
  h.SubTotalAmount = 0;
  EXPECT_DOUBLE_EQ(HeaderARFigure(h), 1100);
  EXPECT_DOUBLE_EQ(HeaderTaxFigure(h), 90);
  h.TotalExtraDiscountAmount = 0;
  EXPECT_DOUBLE_EQ(HeaderARFigure(h), 1000);
  EXPECT_DOUBLE_EQ(HeaderTaxFigure(h), 90);
}

// One SO line of 100 net at 0 % tax, with a mapping whose slots 1..9 are accounts 1..9.
struct LineFixture : ::testing::Test {
  // The type 5 matches the SO cash header below, and the warehouse matches the header's G1.
  // journalLine(n) posts to account 1100 + n, which is row.account[n − 1] here.
  void SetUp() override {
    MappingRow row;
    row.type = 5;
    row.warehouse = QStringLiteral("G1");
    row.level = 3;
    row.code = QStringLiteral("I1");
    for (int i = 0; i < kMappingSlots; ++i) {
      row.account[i] = QString::number(1101 + i);
      row.dept[i] = QStringLiteral("01");
    }
    chart.addMapping(row);
    header.WareHouseCode = QStringLiteral("G1");
    header.PaymentMethod = 1;
    headers.add(QStringLiteral("0001/SO"), header);
    line.InvoiceNumber = QStringLiteral("0001/SO");
    line.ItemCode = QStringLiteral("I1");
    line.OrderQty = 1;
    line.PriceSet = 100;
    line.COGS = 60;
    state.newDocument = true;
    state.currentDocument = QStringLiteral("0001/SO");
  }
  bool compare() { return CompareItemLineWithJournal(line, state, grid, {chart, journal, headers}); }
  // The document's end: the comparisons are settled.
  void settle() { SettleDocumentComparisons(state, grid, review); }
  void journalLine(int slot, double amount, const QString& description = QStringLiteral("I1 sale")) {
    journal.add(QStringLiteral("0001/SO"), QString::number(1100 + slot), QStringLiteral("01"), description, amount);
  }

  GLChart chart;
  GLJournal journal;
  HeaderIndex headers;
  InvoiceHeader header;
  DetailLine line;
  AuditRunState state;
  AuditGrid grid;
  ReviewList review;
};

// The I2 posting on account 1108 is left out because its description does not begin with I1. Only
// the I1 postings count: 60 goes to column 14 and 100 agrees in columns 3 and 4.
TEST_F(LineFixture, WritesItsRowAndComparesEachMappedCategory) {
  journalLine(1, 100);
  journalLine(2, -101.01);  // signs ignored; 1.01 apart
  journalLine(8, 60);
  journalLine(8, 5, QStringLiteral("I2 other item"));
  ASSERT_TRUE(compare());
  settle();
  EXPECT_EQ(grid.text(2, kSeqColumn), QStringLiteral("1"));
  EXPECT_FALSE(state.newDocument);
  EXPECT_EQ(grid.text(2, kDocumentColumn), QStringLiteral("0001/SO"));
  EXPECT_EQ(grid.text(2, 3), QStringLiteral("100,00"));
  EXPECT_EQ(grid.text(2, 4), QStringLiteral("100,00"));
  EXPECT_EQ(grid.cell(2, 3).colour, kAgreeColour);
  // A negative GL figure is shown in parentheses. Its absolute value, 101.01, is 1.01 away from
  // the SI 100, so the pair in columns 5 and 6 is coloured as a difference.
  EXPECT_EQ(grid.text(2, 6), QStringLiteral("(101,01)"));
  EXPECT_EQ(grid.cell(2, 5).colour, kDifferenceColour);
  EXPECT_EQ(grid.cell(2, 6).colour, kDifferenceColour);
  EXPECT_EQ(grid.text(2, 14), QStringLiteral("60,00"));
  EXPECT_TRUE(grid.text(2, 10).isEmpty()) << "no journal line: no GL figure";
  EXPECT_FALSE(grid.cell(2, 9).colour.has_value());
  EXPECT_EQ(review.entries(), QStringList{QStringLiteral("0001/SO $ 2")});
  // The running GL sum keeps the posting's sign even though the comparison ignores it.
  EXPECT_DOUBLE_EQ(state.sums.gl.SALES, -101.01);
  EXPECT_DOUBLE_EQ(state.sums.si.AR, 100);
}

// Both lines of I1 show the item's whole GL sum of 200, but the GL total counts it once, while the
// SI total adds 100 + 100.
TEST_F(LineFixture, ASecondLineOfTheItemShowsTheWholeSumButCountsItOnce) {
  journalLine(1, 200);
  ASSERT_TRUE(compare());
  // The caller advances state.row and adds the grid row before each further line; compare does
  // neither.
  ++state.row;
  grid.addRow();
  ASSERT_TRUE(compare());
  EXPECT_EQ(grid.text(3, 4), QStringLiteral("200,00"));
  EXPECT_DOUBLE_EQ(state.sums.gl.AR, 200);
  EXPECT_DOUBLE_EQ(state.sums.si.AR, 200);
  // Together the two lines agree with the item's postings.
  settle();
  EXPECT_EQ(grid.cell(2, 3).colour, kAgreeColour);
  EXPECT_EQ(grid.cell(3, 4).colour, kAgreeColour);
  EXPECT_TRUE(review.entries().isEmpty());
}

// Both categories of I2 map to the same account and department, so the journal is asked only once,
// and only the first category, in column 14, gets the 60.
TEST_F(LineFixture, APairMappedTwiceIsAskedOnceAndCOGSOnlyTypesWriteCOGS) {
  MappingRow same;
  same.type = 5;
  same.warehouse = QStringLiteral("G1");
  same.level = 3;
  same.code = QStringLiteral("I2");
  same.account[7] = same.account[8] = QStringLiteral("1108");
  chart.addMapping(same);
  line.ItemCode = QStringLiteral("I2");
  journal.add(QStringLiteral("0001/SO"), QStringLiteral("1108"), QString(), QStringLiteral("I2"), 60);
  ASSERT_TRUE(compare());
  EXPECT_EQ(grid.text(2, 14), QStringLiteral("60,00"));
  EXPECT_TRUE(grid.text(2, 16).isEmpty()) << "BONUS mapped like COGS is not looked up";

  // With the header index empty, 0009/IS has no header and so takes type 23. Only column 13 is
  // filled, and the AR and other figures stay blank.
  headers = HeaderIndex();
  line.InvoiceNumber = QStringLiteral("0009/IS");
  state.row = 3;
  grid.addRow();
  ASSERT_TRUE(compare());
  EXPECT_EQ(state.typeOfTransaction, 23);
  EXPECT_TRUE(grid.text(3, 3).isEmpty());
  EXPECT_TRUE(grid.text(3, 15).isEmpty());
  EXPECT_EQ(grid.text(3, 13), QStringLiteral("60,00"));

  // An unknown suffix returns false before anything is written, and typeOfTransaction keeps the
  // previous document's 23.
  line.InvoiceNumber = QStringLiteral("0010/ZZ");
  state.row = 4;
  grid.addRow();
  EXPECT_FALSE(compare());
  EXPECT_TRUE(grid.text(4, kDocumentColumn).isEmpty());
  EXPECT_EQ(state.typeOfTransaction, 23);
}

}  // namespace
}  // namespace si::gl
