/*
 * Checks how PostInvoiceToARCard turns the staged invoice header of one slot into rows of the
 * site's AR card table. A parameterised suite varies payment method, installment count, credit
 * term and totals. For each case it traces how sales and tax are split over the rows, what date
 * and confirmation number each row gets, and where the shared confirmation counter stands
 * afterwards. Further tests pin the full column set of one row and posting into an older table
 * layout. They also check that the posting fails without a staged header and when the schedule
 * passes the date range.
 */
#include <gtest/gtest.h>

#include "ar/ar_card_posting.h"
#include "ar/ar_files.h"
#include "ar/ar_summary_posting.h"
#include "ar/ar_tables.h"
#include "database/confirm_numbers.h"

namespace si::ar::test {
namespace {

constexpr double kInvoiceDate = 45990;  // 29 November 2025

// Offsets are relative, so each case is independent of the counter's starting number and of
// kInvoiceDate.
struct ExpectedRow {
  int confirmOffset;  // from the invoice's own number
  int dayOffset;      // from the invoice date
  double sales;
  double tax;
};

// One case's header values and the card rows it should yield, in stored order. kNull, a default
// Value, stands for a header column without a value, as the CreditTerm check treats it.
struct CardCase {
  const char* name;
  dao::Value paymentMethod;
  dao::Value installment;
  dao::Value term;
  double totalNet;
  double totalTax;
  std::vector<ExpectedRow> rows;  // empty: not booked
};

struct ARCardPostingTest : ::testing::TestWithParam<CardCase> {};

TEST_P(ARCardPostingTest, RowsAmountsDatesAndConfirmationNumbers) {
  const CardCase& c = GetParam();
  ARFiles files;
  files.stageHeader({{"DateInvoice", dao::Value::date(kInvoiceDate)},
                     {"NumberInvoice", T("INV-1")},
                     {"OutletCode", T("OUT1")},
                     {"ReferenceNumber", T("REF7")},
                     {"PaymentMethod", c.paymentMethod},
                     {"Installment", c.installment},
                     {"TermOfPayment", c.term},
                     {"TotalNetValue", D(c.totalNet)},
                     {"TotalTaxAmount", D(c.totalTax)},
                     {"GroupProduct", T("GRP")},
                     {"CompanyTaxCode", T("TC")},
                     {"CompanyTaxNumberUsed", T("TN9")}});

  // The number is drawn inside the transaction and handed to the posting as the number of its
  // first row.
  dao::Transaction tx = files.begin();
  const int first = database::NextConfirmNumber(files.summary, files.site, ARFiles::kWorkingDate).value();
  dao::Result<ARCardPosting> posted =
      PostInvoiceToARCard(files.summary, ARFiles::kSlot, first, {files.site, ARFiles::kWorkingDate});
  ASSERT_TRUE(posted.ok()) << posted.error().description.toStdString();
  ASSERT_TRUE(tx.commit().ok());

  EXPECT_EQ(posted->booked, !c.rows.empty());
  EXPECT_EQ(posted->rowsWritten, static_cast<int>(c.rows.size()));
  // With no rows the posting still reports the drawn number as its last, and the counter moves
  // only one past it. ThreeInstallments has offsets 0, 1 and 2, so its last number is first + 2
  // and the counter's next is first + 3.
  const int lastOffset = c.rows.empty() ? 0 : c.rows.back().confirmOffset;
  EXPECT_EQ(posted->lastConfirmNumber, first + lastOffset);
  // The counter stands at the last number handed out: none is lost or taken twice.
  EXPECT_EQ(database::NextConfirmNumber(files.summary, files.site, ARFiles::kWorkingDate).value(),
            first + lastOffset + 1);

  // The card table exists also when nothing was booked.
  const std::vector<Row> rows = ReadRows(files.summary, ARCardTableName(files.site));
  // Rows are matched to c.rows by index, so the posting's write order is part of what is checked.
  ASSERT_EQ(rows.size(), c.rows.size());
  double salesSum = 0;
  double taxSum = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Row& row = rows[r];
    const ExpectedRow& e = c.rows[r];
    SCOPED_TRACE(r);
    EXPECT_EQ(row["ServerConfirmNumber"].toDoubleOr(-1), first + e.confirmOffset);
    EXPECT_EQ(row["DateTRN"].toDoubleOr(-1), kInvoiceDate + e.dayOffset);
    EXPECT_EQ(row["SalesAmount"].toDoubleOr(-1), e.sales);
    EXPECT_EQ(row["TaxAmount"].toDoubleOr(-1), e.tax);
    // TermOfPayment is copied as an integer onto every row. A null term stays null on the card
    // rather than becoming 0.
    EXPECT_EQ(row["CreditTerm"], c.term.isNull() ? dao::Value() : dao::Value::integer(c.term.toLongOr(0)));
    salesSum += e.sales;
    taxSum += e.tax;
  }
  // The split must lose nothing. In ThreeInstallmentsWithFractions, sales 1100.5 − 100.5 = 1000
  // become 333 + 333 + 334, and tax becomes 33 + 33 + 34.5 = 100.5. The remainder, fraction
  // included, therefore lands on the last row. These values are exact in double, so == is sound.
  if (!rows.empty()) {
    EXPECT_EQ(salesSum, c.totalNet - c.totalTax);
    EXPECT_EQ(taxSum, c.totalTax);
  }
}

const dao::Value kNull;

// Method 2 and a missing method book nothing, while method 1 books. An installment of 0, null,
// negative or 1 gives a single row. Sales (net minus tax) and tax are divided by the count and
// truncated toward zero, 1000 / 3 → 333 and −1000 / 3 → −333, and the last row takes the
// remainder. Row k is dated k × term days after the invoice, so term 15 puts the second row on day
// 15 and term 0 or null keeps every row on the invoice date. In TwoInstallmentsTaxBelowOne, tax 1
// / 2 truncates to 0, leaving 1 for the last row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ARCardPostingTest,
    ::testing::Values(
        CardCase{"Cash", I(2), I(0), I(30), 1100, 100, {}},
        CardCase{"NoPaymentMethod", kNull, I(0), I(30), 1100, 100, {}},
        CardCase{"Credit", I(1), I(0), I(30), 1100, 100, {{0, 0, 1000, 100}}},
        CardCase{"CreditWithoutInstallmentValue", I(1), kNull, I(30), 1100, 100, {{0, 0, 1000, 100}}},
        CardCase{"CreditNegativeInstallment", I(1), I(-2), I(30), 1100, 100, {{0, 0, 1000, 100}}},
        CardCase{"CreditOneInstallment", I(1), I(1), I(30), 1100, 100, {{0, 0, 1000, 100}}},
        CardCase{"ThreeInstallments",
                 I(1),
                 I(3),
                 I(30),
                 1100,
                 100,
                 {{0, 0, 333, 33}, {1, 30, 333, 33}, {2, 60, 334, 34}}},
        CardCase{"ThreeInstallmentsWithFractions",
                 I(1),
                 I(3),
                 I(30),
                 1100.5,
                 100.5,
                 {{0, 0, 333, 33}, {1, 30, 333, 33}, {2, 60, 334, 34.5}}},
        CardCase{"TwoInstallmentsTaxBelowOne", I(1), I(2), I(15), 1001, 1, {{0, 0, 500, 0}, {1, 15, 500, 1}}},
        CardCase{"NegativeInvoiceTruncatesTowardZero",
                 I(1),
                 I(3),
                 I(30),
                 -1100,
                 -100,
                 {{0, 0, -333, -33}, {1, 30, -333, -33}, {2, 60, -334, -34}}},
        CardCase{"NoTermAllOnTheInvoiceDate",
                 I(1),
                 I(3),
                 I(0),
                 1100,
                 100,
                 {{0, 0, 333, 33}, {1, 0, 333, 33}, {2, 0, 334, 34}}},
        CardCase{"NoTermValue", I(1), I(2), kNull, 1000, 0, {{0, 0, 500, 0}, {1, 0, 500, 0}}}),
    [](const ::testing::TestParamInfo<CardCase>& info) { return std::string(info.param.name); });

// Apostrophes in codes are stored literally. The sales amount is 550 − 50 = 500. The header lacks
// ReferenceNumber, salesman and giro values, which become a single blank, a null or the working
// date as listed.
TEST(ARCardRowTest, ColumnsOfASalesInvoiceEntry) {
  ARFiles files;
  files.stageHeader({{"DateInvoice", dao::Value::date(kInvoiceDate)},
                     {"NumberInvoice", T("INV'9")},
                     {"OutletCode", T("OUT'1")},
                     {"PaymentMethod", I(1)},
                     {"TermOfPayment", I(14)},
                     {"TotalNetValue", D(550)},
                     {"TotalTaxAmount", D(50)},
                     {"GroupProduct", T("GRP")},
                     {"CompanyTaxCode", T("TC")},
                     {"CompanyTaxNumberUsed", T("TN9")}});
  dao::Transaction tx = files.begin();
  ASSERT_TRUE(
      PostInvoiceToARCard(files.summary, ARFiles::kSlot, 77, {files.site, ARFiles::kWorkingDate}).ok());
  ASSERT_TRUE(tx.commit().ok());

  // The table name is spelled out here, so this test also pins what ARCardTableName produces.
  const std::vector<Row> rows = ReadRows(files.summary, QStringLiteral("DetailARCard") + files.site);
  ASSERT_EQ(rows.size(), 1u);
  Row row = rows[0];
  const Row expected{
      {"ServerConfirmNumber", dao::Value::single(77)},
      {"DateTRN", dao::Value::date(kInvoiceDate)},
      {"NumberTRN", T("INV'9")},
      {"CustomerCode", T("OUT'1")},
      {"TypeOfTRN", I(9)},
      {"ReferenceNumber", T(" ")},  // empty in the header: one blank
      {"DocumentName", kNull},
      {"DocumentNote", kNull},
      {"PaymentDate", kNull},
      {"SalesAmount", D(500)},
      {"PaymentAmount", D(0)},
      {"CreditNoteAmount", D(0)},
      {"DebetNoteAmount", D(0)},
      {"TaxAmount", D(50)},
      {"CreditTerm", I(14)},
      {"GroupProduct", T("GRP")},
      {"GiroAccepted", D(0)},
      {"GiroNumber", T(" ")},
      {"GiroDueDate", dao::Value::date(ARFiles::kWorkingDate)},  // the posting's date, not the invoice's
      {"TaxInvoiceCode", T("TC")},
      {"TaxInvoiceNumber", T("TN9")},
      {"SalesmanCode", kNull},
      {"PersonInCharge", kNull},
  };
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    EXPECT_EQ(row[it.key()], it.value()) << it.key().toStdString();
  }
  // Checking the size as well rules out columns the expected map does not list.
  EXPECT_EQ(row.size(), expected.size());
}

// The card table is created beforehand with only its core columns. The posting must therefore use
// the existing table and write the row without the columns it lacks; 110 − 10 still gives sales
// 100.
TEST(ARCardRowTest, ACardTableOfAnOlderLayoutTakesTheRowWithoutItsOptionalColumns) {
  ARFiles files;
  ASSERT_TRUE(
      files.summary
          .execute(QStringLiteral("CREATE TABLE DetailARCard") + files.site +
                   QStringLiteral(" (ServerConfirmNumber Single, DateTRN DateTime, NumberTRN Text(20), "
                                  "CustomerCode Text(20), TypeOfTRN Integer, ReferenceNumber Text(20), "
                                  "SalesAmount Double, PaymentAmount Double, CreditNoteAmount Double, "
                                  "DebetNoteAmount Double, TaxAmount Double, CreditTerm Integer)"))
          .ok());
  files.stageHeader({{"DateInvoice", dao::Value::date(kInvoiceDate)},
                     {"NumberInvoice", T("INV-2")},
                     {"OutletCode", T("OUT1")},
                     {"PaymentMethod", I(1)},
                     {"TotalNetValue", D(110)},
                     {"TotalTaxAmount", D(10)}});
  dao::Transaction tx = files.begin();
  ASSERT_TRUE(
      PostInvoiceToARCard(files.summary, ARFiles::kSlot, 5, {files.site, ARFiles::kWorkingDate}).ok());
  ASSERT_TRUE(tx.commit().ok());
  const std::vector<Row> rows = ReadRows(files.summary, ARCardTableName(files.site));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["SalesAmount"], D(100));
}

// ARFiles creates the header table empty, so the posting has no invoice to read and must report an
// error.
TEST(ARCardRowTest, WithoutAStagedHeaderNothingIsBooked) {
  ARFiles files;
  dao::Transaction tx = files.begin();
  dao::Result<ARCardPosting> posted =
      PostInvoiceToARCard(files.summary, ARFiles::kSlot, 5, {files.site, ARFiles::kWorkingDate});
  EXPECT_FALSE(posted.ok());
}

// With an invoice date this large, the last of 40 installments lies 39 × 32767 days later, outside
// the date range. The posting must fail rather than store a wrapped date. The transaction is never
// committed.
TEST(ARCardRowTest, AScheduleBeyondTheDateRangeFailsInsteadOfWrapping) {
  ARFiles files;
  files.stageHeader({{"DateInvoice", dao::Value::date(2958000)},
                     {"NumberInvoice", T("INV-3")},
                     {"OutletCode", T("OUT1")},
                     {"PaymentMethod", I(1)},
                     {"Installment", I(40)},
                     {"TermOfPayment", I(32767)},
                     {"TotalNetValue", D(100)},
                     {"TotalTaxAmount", D(0)}});
  dao::Transaction tx = files.begin();
  EXPECT_FALSE(
      PostInvoiceToARCard(files.summary, ARFiles::kSlot, 5, {files.site, ARFiles::kWorkingDate}).ok());
}

}  // namespace
}  // namespace si::ar::test
