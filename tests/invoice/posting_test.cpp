/*
 * Tests for posting a staged invoice into the week's header and detail logs and the summary file.
 * Each test fills the fixture's intake slot, runs post(), then reads the stored rows back to check
 * line numbering, totals, the confirmation counter and duplicate detection. The Recorder type
 * stands in for the route's card, summary and statistics steps, so tests can see which steps ran
 * and make one of them fail. The fixture's history() and summary() open the two database files
 * that are checked after posting.
 */
#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>

#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "database/layouts/invoice_layouts.h"
#include "invoice/period_log_posting.h"
#include "invoice/staging.h"
#include "invoice_db_fixture.h"

namespace si::invoice::testing {
namespace {

using Kind = PostingOutcome::Kind;
using PostingTest = InvoiceDbTest;

// Keeps the rows whose InvoiceNumber equals number exactly, in the order the log returned them.
// Tests index into the result, so that order matters.
std::vector<StoredRow> LinesOf(const std::vector<StoredRow>& detail, const QString& number) {
  std::vector<StoredRow> lines;
  for (const StoredRow& row : detail) {
    if (TextIn(row, "InvoiceNumber") == number) lines.push_back(row);
  }
  return lines;
}

TEST_F(PostingTest, TheWorkedExample) {
  // The earlier invoice fills NoUrut 1 to 40 and takes confirmation number 1. INV/2 therefore
  // starts its lines at 41 and gets number 2.
  postInvoice(InvoiceWithLines(QStringLiteral("EARLIER"), 40));

  TestInvoice invoice;
  invoice.number = QStringLiteral("INV/2");
  invoice.itemDiscount = 5;
  TestLine first;
  first.price = 110;
  first.tax = 10;
  first.quantity = 3;
  first.bonusValue = 10;
  TestLine second;
  second.item = QStringLiteral("ITEM2");
  second.price = 22.75;
  second.quantity = 2;
  invoice.lines = {first, second};
  stage(invoice);
  // An empty BonusValue adds nothing to the bonus sum.
  ASSERT_TRUE(intake.staged.lines[1].set(QStringLiteral("BonusValue"), dao::Value()).ok());
  const PostingOutcome outcome = post();
  ASSERT_EQ(outcome.kind, Kind::Posted) << outcome.error.description.toStdString();
  EXPECT_EQ(outcome.confirmNumber, 2);

  dao::Database db = history();
  const auto lines = LinesOf(ReadRows(db, detailLog()), QStringLiteral("INV/2"));
  ASSERT_EQ(lines.size(), 2u);
  // Line numbers continue after the 40 lines of EARLIER, one per line in staged order.
  EXPECT_EQ(NumberIn(lines[0], "NoUrut"), 41);
  EXPECT_EQ(NumberIn(lines[1], "NoUrut"), 42);
  const auto headers = ReadRows(db, headerLog());
  ASSERT_EQ(headers.size(), 2u);
  const StoredRow& header = headers[1];
  EXPECT_EQ(NumberIn(header, "DetailRecNoStart"), 41);
  EXPECT_EQ(NumberIn(header, "DetailRecNoEnd"), 42);
  // The header's line range, 41 to 42, covers exactly this invoice's two detail rows.
  EXPECT_EQ(NumberIn(header, "TotalItemDiscountAmount"), 15);
  EXPECT_DOUBLE_EQ(NumberIn(header, "GrossSales"), 355.5);
  EXPECT_EQ(NumberIn(header, "ServerConfirmNumber"), 2);
  // Not carried into the log.
  for (const char* column :
       {"NoUrut", "CNValueRemaining", "HasDownLine", "DownLineCustomer", "Installment"}) {
    EXPECT_TRUE(header.value(QString::fromLatin1(column).toLower()).isNull()) << column;
  }
  EXPECT_TRUE(lines[0].value(QStringLiteral("bonusgroupproduct")).isNull());
  // Besides the stored rows, posting leaves its trace in the slot state: the route type read from
  // the invoice, the outlet code, and the confirmation number just issued.
  EXPECT_EQ(state.RouteFileType, 0);
  EXPECT_EQ(intake.CurrentCustomerCode, "OUT1");
  EXPECT_EQ(state.CurrentConfirmNumber, 2);
}

TEST(NetLineValueTest, Table) {
  struct Case {
    double price, tax, quantity;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {110, 10, 3, 300.0},                       // the unrounded product falls just short of 300
      {22.75, 0, 2, 45.5}, {0.125, 0, 1, 0.12},  // ties to even
      {0.375, 0, 1, 0.38}, {10, -100, 1, std::nullopt},
  };
  // Each case gets a fresh row so that fields from an earlier case cannot leak into the next.
  for (const Case& c : cases) {
    LayoutRow line(DetailRowLayout());
    ASSERT_TRUE(line.set(QStringLiteral("PriceSet"), dao::Value::dbl(c.price)).ok());
    ASSERT_TRUE(line.set(QStringLiteral("PriceTax"), dao::Value::dbl(c.tax)).ok());
    ASSERT_TRUE(line.set(QStringLiteral("OrderQty"), dao::Value::dbl(c.quantity)).ok());
    EXPECT_EQ(NetLineValue(line), c.expected) << c.price;
  }
  LayoutRow empty(DetailRowLayout());
  // A row with none of the three fields set gives nullopt, not zero.
  EXPECT_EQ(NetLineValue(empty), std::nullopt);
}

TEST_F(PostingTest, AnInvoiceWithoutLinesWritesItsHeaderOnly) {
  // A takes NoUrut 1 to 3. B then has no lines, so its start is the next free number, 4, and its
  // end stays at the last used number, 3. That gives an empty range where start is greater than
  // end.
  postInvoice(InvoiceWithLines(QStringLiteral("A"), 3));
  TestInvoice invoice = InvoiceWithLines(QStringLiteral("B"), 0);
  invoice.itemDiscount = 4;
  postInvoice(invoice);
  dao::Database db = history();
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 3u);
  const StoredRow header = ReadRows(db, headerLog())[1];
  EXPECT_EQ(NumberIn(header, "DetailRecNoStart"), 4);
  EXPECT_EQ(NumberIn(header, "DetailRecNoEnd"), 3);
  EXPECT_EQ(NumberIn(header, "GrossSales"), 0);
  // The item discount is still stored for an invoice without lines, while GrossSales is 0.
  EXPECT_EQ(NumberIn(header, "TotalItemDiscountAmount"), 4);
}

TEST_F(PostingTest, LineNumbersFollowTheLargestNoUrutInTheLog) {
  postInvoice(InvoiceWithLines(QStringLiteral("A"), 2));
  {
    // A row stored out of order (a re-sent line) with a larger number than the last row.
    dao::Database db = history();
    auto rs = db.openRecordset(detailLog());
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->moveFirst().ok());
    ASSERT_TRUE(rs->edit().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("NoUrut"), dao::Value::single(9)).ok());
    ASSERT_TRUE(rs->update().ok());
  }
  postInvoice(InvoiceWithLines(QStringLiteral("B"), 2));
  dao::Database db = history();
  const auto lines = LinesOf(ReadRows(db, detailLog()), QStringLiteral("B"));
  ASSERT_EQ(lines.size(), 2u);
  // Numbering continues from the largest NoUrut, 9, giving 10 and 11, not 3 and 4 from the last
  // row.
  EXPECT_EQ(NumberIn(lines[0], "NoUrut"), 10);
  EXPECT_EQ(NumberIn(lines[1], "NoUrut"), 11);
}

TEST_F(PostingTest, AnInvoiceAlreadyLoggedIsAnsweredWithItsNumberAndPostedOnce) {
  const int number = postInvoice(InvoiceWithLines(QStringLiteral("INV/9"), 2));
  // The same invoice again, its number in other letter case, on another slot.
  TestInvoice again = InvoiceWithLines(QStringLiteral("inv/9"), 2);
  // A second slot state with its own intake, so the duplicate is found through the log and not
  // through slot state shared with the first posting.
  net::TransactionSlotState other;
  stage(other.extension<IntakeSlot>(), again);
  const PostingOutcome outcome = post(2, other);
  EXPECT_EQ(outcome.kind, Kind::AlreadyLogged);
  // The duplicate is answered with the first posting's number. The counter does not move, and the
  // other slot's CurrentConfirmNumber stays at its initial 0.
  EXPECT_EQ(outcome.confirmNumber, number);
  EXPECT_EQ(storedConfirmNumber(), number);
  EXPECT_EQ(other.CurrentConfirmNumber, 0);
  dao::Database db = history();
  EXPECT_EQ(ReadRows(db, headerLog()).size(), 1u);
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 2u);
  dao::Database sum = summary();
  // Two item cost rows, from the first posting's two lines only.
  EXPECT_EQ(ReadRows(sum, itemHPP()).size(), 2u);
}

TEST_F(PostingTest, ApostrophesInEveryTextFieldAreStoredAsSent) {
  TestInvoice invoice = InvoiceWithLines(QStringLiteral("O'NEIL/1"), 1);
  invoice.outlet = QStringLiteral("O'UT");
  invoice.group = QStringLiteral("G'1");
  invoice.lines[0].item = QStringLiteral("IT'M");
  invoice.lines[0].package = QStringLiteral("P'K");
  invoice.lines[0].bonusCode = QStringLiteral("B'1");
  QString header = HeaderMessageOf(invoice);
  // Every other text field of the header holds an apostrophe too.
  for (int position : {61, 141, 301, 321, 341, 361, 461, 511, 631, 931, 1341, 1511, 1591, 1931, 2219}) {
    header[position - 1] = QLatin1Char('\'');
  }
  ClearTempInvoiceTables(intake);
  ASSERT_TRUE(SaveInvoiceHeaderToTemp(intake, header).ok());
  ASSERT_TRUE(SaveInvoiceDetailToTemp(intake, LineMessageOf(invoice, 0)).ok());
  ASSERT_EQ(post().kind, Kind::Posted);
  // Posting the same staging again must find the apostrophed number in the log and answer
  // AlreadyLogged rather than post a second time.
  ASSERT_EQ(post().kind, Kind::AlreadyLogged);

  dao::Database db = history();
  const auto headers = ReadRows(db, headerLog());
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(TextIn(headers[0], "NumberInvoice"), "O'NEIL/1");
  EXPECT_EQ(TextIn(headers[0], "OutletCode"), "O'UT");
  EXPECT_TRUE(TextIn(headers[0], "OutletName").startsWith(QLatin1Char('\'')));
  const auto lines = ReadRows(db, detailLog());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(TextIn(lines[0], "ItemCode"), "IT'M");
  dao::Database sum = summary();
  const auto costs = ReadRows(sum, itemHPP());
  ASSERT_EQ(costs.size(), 1u);
  EXPECT_EQ(TextIn(costs[0], "OutletCode"), "O'UT");
  EXPECT_EQ(TextIn(costs[0], "BonusCode"), "B'1");
}

TEST_F(PostingTest, WithoutACurrentWeekNothingIsPostedOrCreated) {
  // Week 0 means no current week. Posting must fail before it opens or creates the year's history
  // file, and the counter must stay at 0.
  period.LocalPeriodWeek = 0;
  stage(InvoiceWithLines(QStringLiteral("A"), 1));
  const PostingOutcome outcome = post();
  EXPECT_EQ(outcome.kind, Kind::Failed);
  EXPECT_FALSE(QFile::exists(f.protocol->PathOf(database::FileOpeners::SvTrnSI(QStringLiteral("2024")))));
  EXPECT_EQ(storedConfirmNumber(), 0);
}

TEST_F(PostingTest, WithoutAStagedHeaderNothingIsPosted) {
  // Only a detail line is staged here, after the temp tables are cleared, so no header exists.
  ClearTempInvoiceTables(intake);
  const TestInvoice invoice = InvoiceWithLines(QStringLiteral("A"), 1);
  ASSERT_TRUE(SaveInvoiceDetailToTemp(intake, LineMessageOf(invoice, 0)).ok());
  EXPECT_EQ(post().kind, Kind::Failed);
  dao::Database db = history();
  EXPECT_TRUE(ReadRows(db, detailLog()).empty());
  EXPECT_EQ(storedConfirmNumber(), 0);
}

// A posting step that records its calls and can be made to fail.
struct Recorder {
  // Names of the steps in the order they ran.
  QStringList calls;
  // Name of the step that returns RecordLocked, checked after the call is recorded and after the
  // card step's own work.
  QString failAt;
  bool skipSummary = false;
  // How many extra confirmation numbers the card step draws, as installment rows would.
  int extraNumbers = 0;
  // The lambda captures this, so the Recorder must outlive every route built from steps().
  PostingStep step(const QString& name) {
    return [this, name](PostingStepContext& c) -> dao::Status {
      calls << name;
      if (name == QLatin1String("card")) {
        // Something of the step's own in the transaction's file, to see it roll back.
        auto created = database::CreateInvoiceDetailLogTable(c.summaryDb, QStringLiteral("CardProbe"));
        if (!created.ok()) return created;
        for (int i = 0; i < extraNumbers; ++i) {
          if (auto n = c.nextConfirmNumber(); !n.ok()) return n.error();
        }
        // Setting the flag to -1 from the card step makes the following summary step be skipped,
        // as the next test checks.
        if (skipSummary) c.state.SkipARSummaryFlag = -1;
      }
      if (name == failAt) return dao::makeError(dao::ErrorCode::RecordLocked);
      return {};
    };
  }
  InvoicePostingSteps steps() {
    return {step(QStringLiteral("card")), step(QStringLiteral("summary")),
            step(QStringLiteral("statistics"))};
  }
};

TEST_F(PostingTest, TheRouteFollowsTypeOfThisFile) {
  struct Case {
    int type;
    QStringList calls;
    bool costRecords;
  };
  const QStringList full{QStringLiteral("card"), QStringLiteral("summary"), QStringLiteral("statistics")};
  const Case cases[] = {
      {0, full, true}, {1, full, true}, {-1, full, true}, {2, {QStringLiteral("statistics")}, false},
      {3, {}, true},   {7, {}, false},  {4, {}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    Recorder recorder;
    ctx.route = recorder.steps();
    TestInvoice invoice = InvoiceWithLines(QStringLiteral("R-%1").arg(++n), 2);
    invoice.typeOfFile = c.type;
    dao::Database sum = summary();
    const auto costsBefore = ReadRows(sum, itemHPP()).size();
    postInvoice(invoice);
    (void)summary().dropTable(QStringLiteral("CardProbe"));
    EXPECT_EQ(recorder.calls, c.calls) << c.type;
    // With two lines per invoice, a type that writes cost records adds exactly 2 rows.
    EXPECT_EQ(ReadRows(sum, itemHPP()).size(), costsBefore + (c.costRecords ? 2 : 0)) << c.type;
    EXPECT_EQ(state.RouteFileType, c.type);
  }
}

TEST_F(PostingTest, AnInvoiceTheCardDoesNotTakeSkipsTheSummaryOnce) {
  Recorder recorder;
  recorder.skipSummary = true;
  ctx.route = recorder.steps();
  postInvoice(InvoiceWithLines(QStringLiteral("CASH-1"), 1));
  EXPECT_EQ(recorder.calls, (QStringList{QStringLiteral("card"), QStringLiteral("statistics")}));
  // The flag is back at 0 after posting, so only this one invoice skips the summary.
  EXPECT_EQ(state.SkipARSummaryFlag, 0);
}

TEST_F(PostingTest, AFailingStepRollsTheWholeInvoiceBack) {
  // BEFORE takes confirmation number 1 and adds one row each to the header log, the detail log and
  // the item cost table. Each failed attempt must leave exactly those rows.
  postInvoice(InvoiceWithLines(QStringLiteral("BEFORE"), 1));
  for (const char* failing : {"card", "summary", "statistics"}) {
    Recorder recorder;
    recorder.failAt = QLatin1String(failing);
    // Each attempt draws two extra numbers before it fails. Those draws must be rolled back with
    // everything else, so the counter stays at 1.
    recorder.extraNumbers = 2;  // installment rows take numbers of their own
    ctx.route = recorder.steps();
    stage(InvoiceWithLines(QStringLiteral("FAILS"), 3));
    const PostingOutcome outcome = post();
    EXPECT_EQ(outcome.kind, Kind::Failed) << failing;
    EXPECT_EQ(outcome.error.code, dao::ErrorCode::RecordLocked);

    dao::Database db = history();
    EXPECT_EQ(ReadRows(db, headerLog()).size(), 1u) << failing;
    EXPECT_EQ(ReadRows(db, detailLog()).size(), 1u) << failing;
    dao::Database sum = summary();
    EXPECT_EQ(ReadRows(sum, itemHPP()).size(), 1u) << failing;
    EXPECT_FALSE(sum.tableDef(QStringLiteral("CardProbe")).ok()) << failing;
    EXPECT_EQ(storedConfirmNumber(), 1) << failing;
    EXPECT_EQ(state.CurrentConfirmNumber, 1) << failing;
    // The staged invoice stays, so the end step can come again.
    EXPECT_EQ(intake.staged.lines.size(), 3u);
  }
  // Once the cause is gone the same staged invoice posts, once, with the next number.
  Recorder recorder;
  recorder.extraNumbers = 2;
  ctx.route = recorder.steps();
  const PostingOutcome outcome = post();
  ASSERT_EQ(outcome.kind, Kind::Posted);
  EXPECT_EQ(outcome.confirmNumber, 4);  // the invoice took 2, its installment rows 3 and 4
  dao::Database db = history();
  const auto headers = ReadRows(db, headerLog());
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(NumberIn(headers[1], "ServerConfirmNumber"), 2);
  // The detail log holds 1 row from BEFORE plus 3 from FAILS.
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 4u);
}

TEST_F(PostingTest, ALogThatRefusesARowRollsTheInvoiceBack) {
  // This week's detail log made without a column every line must have.
  {
    dao::Database db = history();
    database::TableLayout layout = database::InvoiceDetailLayout();
    // The erase-remove idiom drops the ItemCode field from the standard layout before the table is
    // created.
    layout.fields.erase(
        std::remove_if(layout.fields.begin(), layout.fields.end(),
                       [](const database::FieldDef& d) { return d.name == QLatin1String("ItemCode"); }),
        layout.fields.end());
    // Indexes are cleared along with the field.
    layout.indexes.clear();
    ASSERT_TRUE(database::CreateTable(db, detailLog(), layout).ok());
  }
  stage(InvoiceWithLines(QStringLiteral("A"), 2));
  const PostingOutcome outcome = post();
  EXPECT_EQ(outcome.kind, Kind::Failed);
  // The missing column's error reaches the outcome. The header and detail logs both stay empty,
  // and no number is taken.
  EXPECT_EQ(outcome.error.code, dao::ErrorCode::NoSuchField);
  dao::Database db = history();
  EXPECT_TRUE(ReadRows(db, detailLog()).empty());
  EXPECT_TRUE(ReadRows(db, headerLog()).empty());
  EXPECT_EQ(storedConfirmNumber(), 0);
}

TEST_F(PostingTest, ALogWithoutAnOptionalColumnStillTakesTheRow) {
  {
    dao::Database db = history();
    database::TableLayout layout = database::InvoiceDetailLayout();
    // Same as above, but the column removed is Content. A row must still be stored when this
    // column is absent.
    layout.fields.erase(
        std::remove_if(layout.fields.begin(), layout.fields.end(),
                       [](const database::FieldDef& d) { return d.name == QLatin1String("Content"); }),
        layout.fields.end());
    layout.indexes.clear();
    ASSERT_TRUE(database::CreateTable(db, detailLog(), layout).ok());
  }
  postInvoice(InvoiceWithLines(QStringLiteral("A"), 2));
  dao::Database db = history();
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 2u);
}

TEST_F(PostingTest, TwoSlotsStageAtTheSameTimeWithoutMixing) {
  net::TransactionSlotState second;
  IntakeSlot& other = second.extension<IntakeSlot>();
  TestInvoice a = InvoiceWithLines(QStringLiteral("SLOT-A"), 2);
  // An extra discount of 10 is spread over lines worth 100 and 300. That gives 10 × 100/400 = 2.5
  // and 10 × 300/400 = 7.5.
  a.extraDiscount = 10;
  a.lines[0].price = 100;
  a.lines[0].quantity = 1;
  a.lines[1].price = 300;
  a.lines[1].quantity = 1;
  TestInvoice b = InvoiceWithLines(QStringLiteral("SLOT-B"), 3);
  b.extraDiscount = 0;
  // Interleaved as two clients would send them.
  ClearTempInvoiceTables(intake);
  ClearTempInvoiceTables(other);
  ASSERT_TRUE(SaveInvoiceHeaderToTemp(intake, HeaderMessageOf(a)).ok());
  ASSERT_TRUE(SaveInvoiceHeaderToTemp(other, HeaderMessageOf(b)).ok());
  for (int k = 0; k < 3; ++k) {
    if (k < 2) {
      ASSERT_TRUE(SaveInvoiceDetailToTemp(intake, LineMessageOf(a, k)).ok());
    }
    ASSERT_TRUE(SaveInvoiceDetailToTemp(other, LineMessageOf(b, k)).ok());
  }
  // The second slot posts first, so neither posting can rely on being the earlier one.
  ASSERT_EQ(post(2, second).kind, Kind::Posted);
  ASSERT_EQ(post(1, state).kind, Kind::Posted);

  dao::Database db = history();
  const auto detail = ReadRows(db, detailLog());
  EXPECT_EQ(LinesOf(detail, QStringLiteral("SLOT-A")).size(), 2u);
  EXPECT_EQ(LinesOf(detail, QStringLiteral("SLOT-B")).size(), 3u);
  dao::Database sum = summary();
  std::vector<double> shares;
  for (const StoredRow& row : ReadRows(sum, itemHPP())) {
    if (TextIn(row, "InvoiceNumber") == QLatin1String("SLOT-A"))
      shares.push_back(NumberIn(row, "OtherFixDiscount"));
    if (TextIn(row, "InvoiceNumber") == QLatin1String("SLOT-B")) {
      // B's extra discount is 0, so each of its cost rows carries 0.
      EXPECT_EQ(NumberIn(row, "OtherFixDiscount"), 0);
    }
  }
  EXPECT_EQ(shares, (std::vector<double>{2.5, 7.5}));
}

}  // namespace
}  // namespace si::invoice::testing
