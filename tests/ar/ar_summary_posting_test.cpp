/*
 * Checks how PostInvoiceToARSummary folds invoices into one row per outlet and product group in
 * the site's AR summary table. Each case stages and posts its invoices one after another, each in
 * its own committed transaction. It then compares the table's rows in stored order with the
 * expected keys, invoice count, and sales and tax totals, while payment, credit-note and
 * debit-note amounts stay zero. A separate test shows that an invoice count past its column fails
 * with NumericOverflow, and that rollback leaves the earlier row unchanged.
 */
#include <gtest/gtest.h>

#include "ar/ar_files.h"
#include "ar/ar_summary_posting.h"
#include "ar/ar_tables.h"

namespace si::ar::test {
namespace {

// One staged header. The installment is passed through as a Value, so cases can give null or
// negative counts.
struct Invoice {
  const char* outlet;
  const char* group;
  const char* subRoute;  // "" leaves the column without a value
  const char* salesman;
  const char* outletType;
  dao::Value installment;
  double totalNet;
  double totalTax;
};

struct ExpectedSummary {
  const char* outlet;
  const char* group;
  const char* subRoute;
  const char* salesman;
  const char* outletType;
  int invoices;
  double sales;
  double tax;
};

struct SummaryCase {
  const char* name;
  std::vector<Invoice> invoices;  // posted one after the other
  std::vector<ExpectedSummary> rows;
};

// Like ARFiles::stageHeader, but the payment method is fixed at 1, and an empty sub-route leaves
// UnderSubRoute unset instead of storing an empty text.
void Stage(ARFiles& files, const Invoice& invoice) {
  std::vector<std::pair<const char*, dao::Value>> columns = {
      {"OutletCode", T(invoice.outlet)},      {"GroupProduct", T(invoice.group)},
      {"SalesmanCode", T(invoice.salesman)},  {"OutletType", T(invoice.outletType)},
      {"Installment", invoice.installment},   {"PaymentMethod", I(1)},
      {"TotalNetValue", D(invoice.totalNet)}, {"TotalTaxAmount", D(invoice.totalTax)}};
  dao::Result<dao::Recordset> rs = files.summary.openRecordset(ARFiles::headerTable());
  ASSERT_TRUE(rs.ok());
  while (!rs->eof()) {
    ASSERT_TRUE(rs->deleteRow().ok());
    ASSERT_TRUE(rs->moveNext().ok());
  }
  ASSERT_TRUE(rs->addNew().ok());
  for (const auto& [name, value] : columns)
    ASSERT_TRUE(rs->setValue(QString::fromLatin1(name), value).ok()) << name;
  // Tests the first character, so only an empty string skips the column.
  if (*invoice.subRoute) {
    ASSERT_TRUE(rs->setValue(QStringLiteral("UnderSubRoute"), T(invoice.subRoute)).ok());
  }
  ASSERT_TRUE(rs->update().ok());
}

struct ARSummaryPostingTest : ::testing::TestWithParam<SummaryCase> {};

TEST_P(ARSummaryPostingTest, RowPerOutletAndGroup) {
  const SummaryCase& c = GetParam();
  ARFiles files;
  for (const Invoice& invoice : c.invoices) {
    Stage(files, invoice);
    // Committing each invoice separately means the second posting finds the row the first one
    // created.
    dao::Transaction tx = files.begin();
    dao::Status posted = PostInvoiceToARSummary(files.summary, ARFiles::kSlot, files.site);
    ASSERT_TRUE(posted.ok()) << posted.error().description.toStdString();
    ASSERT_TRUE(tx.commit().ok());
  }
  const std::vector<Row> rows = ReadRows(files.summary, ARSummaryTableName(files.site));
  ASSERT_EQ(rows.size(), c.rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    Row row = rows[r];
    const ExpectedSummary& e = c.rows[r];
    EXPECT_EQ(row["OutletCode"], T(e.outlet));
    EXPECT_EQ(row["GroupProductCode"], T(e.group));
    EXPECT_EQ(row["SubRouteCode"], T(e.subRoute));
    EXPECT_EQ(row["SalesmanCode"], T(e.salesman));
    EXPECT_EQ(row["OutletType"], T(e.outletType));
    EXPECT_EQ(row["NumberOfInvoice"], I(e.invoices));
    EXPECT_EQ(row["SalesAmount"], D(e.sales));
    EXPECT_EQ(row["TaxAmount"], D(e.tax));
    EXPECT_EQ(row["PaymentAmount"], D(0));
    EXPECT_EQ(row["CreditNoteAmount"], D(0));
    EXPECT_EQ(row["DebetNoteAmount"], D(0));
  }
}

const dao::Value kNull;

// The count grows by the installment count, with 0, negative or null counting as one, so 3 then 1
// gives 4. Sales accumulate net minus tax: (1100 − 100) + (220.5 − 20.25) = 1200.25, and tax 100 +
// 20.25 = 120.25. Route, salesman and outlet type follow the latest invoice. " OUT1 " and "out1"
// reach the same row after trimming and ignoring case, giving (10 − 1) + (10 − 1) = 18.
INSTANTIATE_TEST_SUITE_P(
    Cases, ARSummaryPostingTest,
    ::testing::Values(
        SummaryCase{"FirstInvoiceCreatesTheRow",
                    {{"OUT1", "GRP", "SR1", "S1", "T1", I(0), 1100, 100}},
                    {{"OUT1", "GRP", "SR1", "S1", "T1", 1, 1000, 100}}},
        SummaryCase{"InstallmentsCountEachRowAndTheLatestInvoiceNamesTheRoute",
                    {{"OUT1", "GRP", "SR1", "S1", "T1", I(3), 1100, 100},
                     {"OUT1", "GRP", "SR2", "S2", "T2", I(1), 220.5, 20.25}},
                    {{"OUT1", "GRP", "SR2", "S2", "T2", 4, 1200.25, 120.25}}},
        SummaryCase{"NegativeOrMissingInstallmentCountsOne",
                    {{"OUT1", "GRP", "SR1", "S1", "T1", I(-4), 10, 0},
                     {"OUT1", "GRP", "SR1", "S1", "T1", kNull, 10, 0}},
                    {{"OUT1", "GRP", "SR1", "S1", "T1", 2, 20, 0}}},
        SummaryCase{
            "KeysAreTrimmedAndMatchWhateverTheLetterCase",
            {{" OUT1 ", "grp ", "SR1", " S1", "T1", I(0), 10, 1},
             {"out1", "GRP", "SR1", "S1", "T1", I(0), 10, 1}},
            // The row keeps the group it was created with; the outlet code is rewritten by each posting.
            {{"out1", "grp", "SR1", "S1", "T1", 2, 18, 2}}},
        SummaryCase{"OtherOutletOrGroupGetsItsOwnRow",
                    {{"OUT1", "GRP", "SR1", "S1", "T1", I(0), 10, 0},
                     {"OUT1", "GRQ", "SR1", "S1", "T1", I(0), 20, 0},
                     {"OUT2", "GRP", "SR1", "S1", "T1", I(0), 30, 0}},
                    {{"OUT1", "GRP", "SR1", "S1", "T1", 1, 10, 0},
                     {"OUT1", "GRQ", "SR1", "S1", "T1", 1, 20, 0},
                     {"OUT2", "GRP", "SR1", "S1", "T1", 1, 30, 0}}},
        SummaryCase{
            "ApostropheInKeysIsAnOrdinaryCharacter",
            {{"O'1", "G'P", "SR1", "S1", "T1", I(0), 10, 0}, {"O'1", "G'P", "SR1", "S1", "T1", I(0), 10, 0}},
            {{"O'1", "G'P", "SR1", "S1", "T1", 2, 20, 0}}},
        SummaryCase{"EmptySubRouteIsOneBlank",
                    {{"OUT1", "GRP", "", "S1", "T1", I(0), 10, 0}},
                    {{"OUT1", "GRP", " ", "S1", "T1", 1, 10, 0}}}),
    [](const ::testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

// The first posting stores a count of 32000. The second would add 1000, past what the column
// holds, so it must fail with NumericOverflow. After rollback, the count, sales and sub-route
// still show the first invoice, proving that no column was half-updated.
TEST(ARSummaryOverflowTest, ACountBeyondTheColumnFailsAndLeavesTheRowAsItWas) {
  ARFiles files;
  Stage(files, {"OUT1", "GRP", "SR1", "S1", "T1", I(32000), 10, 0});
  {
    dao::Transaction tx = files.begin();
    ASSERT_TRUE(PostInvoiceToARSummary(files.summary, ARFiles::kSlot, files.site).ok());
    ASSERT_TRUE(tx.commit().ok());
  }
  Stage(files, {"OUT1", "GRP", "SR9", "S9", "T9", I(1000), 99, 0});
  dao::Transaction tx = files.begin();
  dao::Status posted = PostInvoiceToARSummary(files.summary, ARFiles::kSlot, files.site);
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error().code, dao::ErrorCode::NumericOverflow);
  tx.rollback();
  const std::vector<Row> rows = ReadRows(files.summary, ARSummaryTableName(files.site));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["NumberOfInvoice"], I(32000));
  EXPECT_EQ(rows[0]["SalesAmount"], D(10));
  EXPECT_EQ(rows[0]["SubRouteCode"], T("SR1"));
}

}  // namespace
}  // namespace si::ar::test
