// The road of an invoice is one transaction: an AR posting that fails leaves none of the invoice and
// takes no number, and the client gets "@@SendingInvoice-Error@@"; a statistics posting that fails
// costs only the invoice's statistics, is logged and written to the slot's ErrorRecord, and the invoice
// completes.

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <algorithm>
#include <functional>
#include <string>

#include "ar/ar_tables.h"
#include "dao/recordset.h"
#include "database/layouts/ar_layouts.h"
#include "database/layouts/statistics_layouts.h"
#include "invoice/intake_steps.h"
#include "dispatch/invoice_route.h"
#include "road_fixture.h"
#include "support/warning_log.h"

namespace si::invoice::testing {
namespace {

// The exact reply a client gets when the AR posting fails; each AR case compares the reply to it
// byte for byte.
const QByteArray kInvoiceError = "@@SendingInvoice-Error@@";

// Builds the completion reply from the seven digits it carries, e.g. Completed("0000004") after
// the earlier invoice took 1 and three installments took 2, 3 and 4.
QByteArray Completed(const char* digits) {
  return QByteArray("@@SendingAllInvoice-Completed@@C/SI/") + digits;
}

using si::test::WarningLog;

// The tables of the two files whose rows differ.
std::vector<std::string> Differences(const std::map<QString, std::vector<StoredRow>>& before,
                                     const std::map<QString, std::vector<StoredRow>>& after) {
  // First it collects each table present after that is new or whose rows differ, using StoredRow
  // equality, so a changed value or a changed row order counts; then it collects each table
  // present only before, with " (gone)" added. An empty result means both files ended as they
  // began.
  std::vector<std::string> tables;
  for (const auto& [table, rows] : after) {
    const auto was = before.find(table);
    if (was == before.end() || was->second != rows) tables.push_back(table.toStdString());
  }
  for (const auto& [table, rows] : before) {
    if (!after.count(table)) tables.push_back(table.toStdString() + " (gone)");
  }
  return tables;
}

// The layout comes in by value, so the caller's layout stays as it was; a field name that matches
// nothing leaves the fields unchanged.
database::TableLayout Without(database::TableLayout layout, const char* field) {
  layout.fields.erase(
      std::remove_if(layout.fields.begin(), layout.fields.end(),
                     [&](const database::FieldDef& d) { return d.name == QLatin1String(field); }),
      layout.fields.end());
  // All indexes are dropped, not only those that named the removed field.
  layout.indexes.clear();
  return layout;
}

// What a case may change before the invoice and after it.
struct Scene {
  dao::Database summary;
  dao::Database history;
  // A reference into the fixture, so when a cause or cure assigns ctx.route, the fixture's context
  // changes and not a copy.
  InvoiceContext& ctx;
  // Trimmed, as the fixture's card and summary readers trim siteCode before building AR table
  // names.
  QString site;
  QString folder;
};

// The new table starts without rows; being void lets the helper use ASSERT_TRUE, which stops only
// this helper and records the failure for the test.
void Replace(dao::Database db, const QString& table, const database::TableLayout& layout) {
  ASSERT_TRUE(db.dropTable(table).ok());
  ASSERT_TRUE(database::CreateTable(db, table, layout).ok());
}

// Edits the row the recordset opens on, which is the one summary row left by the earlier invoice.
void SetSummaryCount(dao::Database db, const QString& site, int count) {
  auto rs = db.openRecordset(ar::ARSummaryTableName(site));
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->edit().ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(count)).ok());
  ASSERT_TRUE(rs->update().ok());
}

class RoadFailureTest : public InvoiceRoadTest {
 protected:
  Scene scene() { return {summary(), history(), ctx, siteCode.trimmed(), f.folder.path()}; }

  // The credit sale every case posts first: one row, ITEM1.
  static TestInvoice Earlier() {
    // One line of ITEM1 at net 110 and tax 10; it completes with number 1, so each case starts
    // from existing card, summary, cost and statistics rows.
    TestInvoice invoice = RoadInvoice(QStringLiteral("EARLIER"), {RoadLine("ITEM1", 1, 1, 110, 10, 60)});
    invoice.totalNetValue = 110;
    invoice.totalTax = 10;
    return invoice;
  }

  // Posts the earlier invoice; false (with a failure) when it was not completed.
  bool postEarlier(test::WireClient& client) {
    // EXPECT records a wrong reply, and the returned bool lets the caller ASSERT on it and stop
    // the case.
    const QByteArray reply = postOver(client, Earlier());
    EXPECT_EQ(reply, Completed("0000001"));
    return reply == Completed("0000001");
  }

  std::vector<StoredRow> cardRowsOf(const QString& number) {
    std::vector<StoredRow> rows;
    for (const StoredRow& row : cardRows()) {
      // Card rows are matched to an invoice by NumberTRN, so the earlier invoice's row is left
      // out.
      if (TextIn(row, "NumberTRN") == number) rows.push_back(row);
    }
    return rows;
  }
};

struct ARFailureCase {
  const char* name;
  std::function<void(Scene&)> cause;
  std::function<void(Scene&)> cure;
  // Case by case: 1 + 3 = 4 when the card table or the route is restored; 0 + 3 = 3 when the
  // summary table is dropped or its count is set to 0.
  int summaryCountAfterCure;  // NumberOfInvoice once the invoice posted
};

// Lets gtest print a case by its name.
void PrintTo(const ARFailureCase& c, std::ostream* os) {
  *os << c.name;
}

struct ARFailureTest : RoadFailureTest, ::testing::WithParamInterface<ARFailureCase> {};

TEST_P(ARFailureTest, LeavesNoneOfTheInvoiceAndTakesNoNumber) {
  auto client = connect();
  ASSERT_TRUE(postEarlier(*client));
  Scene s = scene();
  // The cause comes after the earlier invoice and before the snapshot, so Differences sees only
  // what the failing invoice left.
  GetParam().cause(s);
  const auto before = everything();

  // Three installments (two numbers of their own), a line with bonus goods and a new item.
  TestLine second = RoadLine("ITEM2", 3, 1, 10, 0, 21);
  second.bonusCode = QStringLiteral("BON1");
  second.bonusQuantity = 2;
  TestInvoice invoice =
      RoadInvoice(QStringLiteral("FAILS-1"), {RoadLine("ITEM1", 10, 1, 110, 10, 700), second});
  // Net 1130.5 and tax 100.5 over 3 installments, 30 days apart; each installment needs a confirm
  // number of its own.
  invoice.totalNetValue = 1130.5;
  invoice.totalTax = 100.5;
  invoice.installments = 3;
  invoice.termOfPayment = 30;
  EXPECT_EQ(postOver(*client, invoice), kInvoiceError);

  // Not a single table in either file may differ, including rows a step wrote before the failure.
  EXPECT_EQ(Differences(before, everything()), std::vector<std::string>{});
  EXPECT_EQ(storedConfirmNumber(), 1);
  EXPECT_EQ(slotState().CurrentConfirmNumber, 1);
  // The invoice stays staged at its end step, which lets the EndCommand below post it again
  // without resending the lines.
  EXPECT_EQ(slotState().InvoiceIntakeState, kEndArrived);
  const QString record = errorRecord();
  // The record has to carry more than the bare "Error Description =" line.
  EXPECT_TRUE(record.startsWith(QStringLiteral("Error Description =")) &&
              record.size() > QStringLiteral("Error Description =\r\n").size())
      << record.toStdString();

  // Once the cause is gone, the end step sent again posts the staged invoice whole: numbers 2 to 4.
  GetParam().cure(s);
  // Numbers 2, 3 and 4 go to the three installments, and the reply carries the last one.
  EXPECT_EQ(exchange(*client, EndCommand()), Completed("0000004"));
  const auto rows = cardRowsOf(QStringLiteral("FAILS-1"));
  ASSERT_EQ(rows.size(), 3u);
  // Card rows come back in installment order, numbered 2, 3, 4.
  for (int r = 0; r < 3; ++r) EXPECT_EQ(NumberIn(rows[r], "ServerConfirmNumber"), r + 2);
  const auto summaryRow = summaryRows();
  ASSERT_EQ(summaryRow.size(), 1u);
  EXPECT_EQ(NumberIn(summaryRow[0], "NumberOfInvoice"), GetParam().summaryCountAfterCure);
  dao::Database db = history();
  const auto headers = ReadRows(db, headerLog());
  ASSERT_EQ(headers.size(), 2u);
  // The header log holds the earlier invoice and this one; this one's row carries its first
  // installment number, 2, not the 4 of the reply.
  EXPECT_EQ(NumberIn(headers[1], "ServerConfirmNumber"), 2);
  // One cost row for the earlier ITEM1 and one for each of this invoice's two lines.
  EXPECT_EQ(costRows().size(), 3u);
  const auto all = periodRows(statistics::SalesDataKind::ALL);
  ASSERT_EQ(all.size(), 3u);  // ITEM1 of both invoices, ITEM2, BON1
  // ITEM1's period row adds both invoices: 1 + 10 = 11.
  EXPECT_EQ(NumberIn(all[0], "SalesQty"), 11);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ARFailureTest,
    ::testing::Values(
        ARFailureCase{"ACardTableOfAnotherLayout",
                      [](Scene& s) {
                        Replace(s.summary, ar::ARCardTableName(s.site),
                                Without(database::ARCardLayout(), "SalesAmount"));
                      },
                      [](Scene& s) { ASSERT_TRUE(s.summary.dropTable(ar::ARCardTableName(s.site)).ok()); },
                      4},
        ARFailureCase{"ASummaryTableOfAnotherLayout",
                      [](Scene& s) {
                        Replace(s.summary, ar::ARSummaryTableName(s.site),
                                Without(database::ARSummaryLayout(), "TaxAmount"));
                      },
                      [](Scene& s) { ASSERT_TRUE(s.summary.dropTable(ar::ARSummaryTableName(s.site)).ok()); },
                      3},
        // 32766 invoices and 3 more do not fit the 16-bit NumberOfInvoice.
        ARFailureCase{"ASummaryCountBeyondItsColumn",
                      [](Scene& s) { SetSummaryCount(s.summary, s.site, 32766); },
                      [](Scene& s) { SetSummaryCount(s.summary, s.site, 0); }, 3},
        // The card step books its three rows and takes their numbers, then the posting fails.
        ARFailureCase{"AFailureAfterTheCardBookedItsInstallments",
                      [](Scene& s) {
                        // Wraps the card step the route already holds: it runs it, returns its
                        // error if the step fails, and otherwise fails with RecordLocked only
                        // after the rows are booked.
                        s.ctx.route.postToARCard =
                            [card = s.ctx.route.postToARCard](PostingStepContext& step) -> dao::Status {
                          if (dao::Status booked = card(step); !booked.ok()) return booked;
                          // The earlier invoice's 1 plus three installments gives 4 at that point;
                          // the test then expects the number to be back at 1.
                          EXPECT_EQ(step.state.CurrentConfirmNumber, 4);
                          return dao::makeError(dao::ErrorCode::RecordLocked);
                        };
                      },
                      [](Scene& s) { s.ctx.route = dispatch::InvoicePostingRoute(s.folder); }, 4}),
    [](const ::testing::TestParamInfo<ARFailureCase>& info) { return std::string(info.param.name); });

struct StatisticsFailureCase {
  const char* name;
  std::function<void(Scene&)> cause;
  std::function<void(TestInvoice&)> change;
  const char* reason;  // part of the logged description
};

void PrintTo(const StatisticsFailureCase& c, std::ostream* os) {
  *os << c.name;
}

struct StatisticsFailureTest : RoadFailureTest, ::testing::WithParamInterface<StatisticsFailureCase> {};

TEST_P(StatisticsFailureTest, CostsOnlyTheInvoicesStatistics) {
  // Made before any posting so that it can hold the rollback warning.
  WarningLog log;
  auto client = connect();
  ASSERT_TRUE(postEarlier(*client));
  Scene s = scene();
  GetParam().cause(s);
  // Taken after the cause, so only the failing invoice's statistics are compared.
  const auto statisticsBefore = allStatistics();

  TestLine second = RoadLine("ITEM2", 3, 1, 10, 0, 21);
  TestInvoice invoice =
      RoadInvoice(QStringLiteral("STATS-1"), {RoadLine("ITEM1", 2, 1, 110, 10, 120), second});
  invoice.totalNetValue = 250;
  invoice.totalTax = 20;
  GetParam().change(invoice);
  // The reply shows the statistics failure costs no number: it is 2.
  EXPECT_EQ(postOver(*client, invoice), Completed("0000002"));

  EXPECT_TRUE(allStatistics() == statisticsBefore) << "the statistics of the invoice stayed";
  const QString record = errorRecord();
  EXPECT_TRUE(record.startsWith(QStringLiteral("Error Description =")) &&
              record.contains(QLatin1String(GetParam().reason)))
      << record.toStdString();
  EXPECT_TRUE(log.holds({QStringLiteral("statistics of the invoice rolled back")}));
  // kInvoicePosted here, in contrast to the kEndArrived an AR failure leaves.
  EXPECT_EQ(slotState().InvoiceIntakeState, kInvoicePosted);
  EXPECT_EQ(storedConfirmNumber(), 2);

  // Everything else of the invoice is there.
  dao::Database db = history();
  EXPECT_EQ(ReadRows(db, headerLog()).size(), 2u);
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 3u);
  const auto card = cardRowsOf(QStringLiteral("STATS-1"));
  ASSERT_EQ(card.size(), 1u);
  // The card row holds sales net of tax: 250 - 20 = 230.
  EXPECT_EQ(NumberIn(card[0], "SalesAmount"), 230);
  const auto summaryRow = summaryRows();
  ASSERT_EQ(summaryRow.size(), 1u);
  EXPECT_EQ(NumberIn(summaryRow[0], "NumberOfInvoice"), 2);
  // The earlier invoice's 110 - 10 = 100, plus 230.
  EXPECT_EQ(NumberIn(summaryRow[0], "SalesAmount"), 330);
  EXPECT_EQ(costRows().size(), 3u);
}

// Twenty characters; the statistics cases put it where the stored key column takes fewer.
const QString k20 = QStringLiteral("ABCDEFGHIJKLMNOPQRST");

INSTANTIATE_TEST_SUITE_P(
    Cases, StatisticsFailureTest,
    ::testing::Values(
        StatisticsFailureCase{"AnAreaLongerThanItsKeyColumn", [](Scene&) {},
                              [](TestInvoice& invoice) { invoice.geoHierarchie.replace(0, 20, k20); },
                              "longer than"},
        // The first line's rows are held when the second line fails; none of them is written.
        StatisticsFailureCase{"ASecondLinesBonusGroupLongerThanItsKeyColumn", [](Scene&) {},
                              [](TestInvoice& invoice) {
                                // The bonus goods go on the second line, so the first line's
                                // statistics rows are already built when this one fails.
                                invoice.lines[1].bonusCode = QStringLiteral("BON2");
                                invoice.lines[1].bonusQuantity = 1;
                                invoice.lines[1].bonusGroup = k20;
                              },
                              "longer than"},
        StatisticsFailureCase{"AStatisticsTableOfAnotherLayout",
                              [](Scene& s) {
                                // Only the MP period table of kPeriodCode is replaced; the other
                                // statistics tables keep their layout.
                                Replace(s.history,
                                        statistics::PeriodTableName(statistics::SalesDataKind::MP,
                                                                    QLatin1String(kPeriodCode)),
                                        Without(database::SalesDataPeriodLayout(), "OtherFixDiscount"));
                              },
                              [](TestInvoice&) {}, "Item not found"}),
    [](const ::testing::TestParamInfo<StatisticsFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace si::invoice::testing
