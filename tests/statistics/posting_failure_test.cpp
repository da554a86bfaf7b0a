/*
 * Checks that a failing statistics posting leaves every statistics table as it was before the
 * post. StatisticsFiles stages one invoice in the summary file's temporary tables and posts it
 * inside a transaction that spans the summary and history files. AllStatistics snapshots each
 * period and year table, and the tests compare those snapshots before and after the post. The
 * cases cover period codes other than the current week, a week table that lacks a column, key
 * values too long for their columns, and the whole invoice road (AR card, AR summary, then
 * statistics). On that road a statistics failure is undone while the AR posting still commits,
 * even when rows were already stored before the failure.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>
#include <functional>

#include "ar/ar_card_posting.h"
#include "ar/ar_summary_posting.h"
#include "ar/ar_tables.h"
#include "database/layouts/statistics_layouts.h"
#include "statistics/invoice_rows.h"
#include "statistics/statistics_files.h"
#include "support/warning_log.h"

namespace si::statistics::test {
namespace {

// Every statistics row of the history file, table by table.
std::map<QString, std::vector<Row>> AllStatistics(StatisticsFiles& files) {
  // Keyed by table name, so two snapshots compare with == table by table; the year table name uses
  // 2026, the year of the fixture's period code.
  std::map<QString, std::vector<Row>> all;
  for (SalesDataKind kind : kSalesDataKinds) {
    all[PeriodTableName(kind, StatisticsFiles::periodCode())] = files.periodRows(kind);
    all[YearTableName(kind, QStringLiteral("2026"))] = files.yearRows(kind);
  }
  return all;
}

// None of these codes is the current period code "20260302", and each post must fail for every
// staged line.
TEST(PostingWithoutCurrentWeekTest, NothingIsNamedOrPosted) {
  StatisticsFiles files;
  files.stage(Header{}, {Line{}});
  for (const char* code : {"", "2026", "20261302", "20260002", "2026a302", "202603021"}) {
    dao::Status posted = files.post(QString::fromLatin1(code));
    EXPECT_FALSE(posted.ok()) << code;
  }
  // After the failed posts, no table whose name contains SalesData may exist, so a failure here
  // has to come before any statistics table is created.
  const QStringList tables = files.history.tableNames().value();
  for (const QString& table : tables) {
    EXPECT_FALSE(table.contains(QStringLiteral("SalesData"))) << table.toStdString();
  }
}

// A week's table made before the OtherFixDiscount column existed: its row is found and takes the
// measures it has, and a measure it lacks fails the invoice's statistics where it is added.
TEST(OlderLayoutTest, ARowFoundTakesWhatItHasAndAMeasureItLacksFailsTheStatistics) {
  StatisticsFiles files;
  // Builds the Geo week table by hand from the current layout minus OtherFixDiscount, so the later
  // posts find an existing table of the older shape.
  const QString geo = PeriodTableName(SalesDataKind::Geo, StatisticsFiles::periodCode());
  database::TableLayout older = database::SalesDataPeriodLayout();
  std::erase_if(older.fields,
                [](const database::FieldDef& f) { return f.name == QStringLiteral("OtherFixDiscount"); });
  ASSERT_TRUE(database::CreateTable(files.history, geo, older).ok());
  {
    dao::Result<dao::Recordset> rs = files.history.openRecordset(geo);
    ASSERT_TRUE(rs.ok() && rs->addNew().ok());
    // The key columns match the default Header, and the item is itm1 in lower case; letter case
    // does not count in keys, so the default line ITM1 finds this row.
    StatisticsFiles::SetAll(*rs, {{"ItemCode", dao::Value::text(QStringLiteral("itm1"))},
                                  {"AreaCode", dao::Value::text(QStringLiteral("A1"))},
                                  {"DepoCode", dao::Value::text(QStringLiteral("D1"))},
                                  {"StockPointCode", dao::Value::text(QStringLiteral("SP1"))},
                                  {"RouteCode", dao::Value::text(QStringLiteral("R1"))},
                                  {"SubRouteCode", dao::Value::text(QStringLiteral("SR1"))},
                                  {"SalesQty", D(5)}});
    ASSERT_TRUE(rs->update().ok());
  }

  // A document that is neither sale nor return adds nothing: the row is found, not added again.
  Header neither;
  // With type -1 the post succeeds, and Geo still has its one row with SalesQty 5, so the row was
  // looked up rather than added; the year table gets its single row from this post.
  neither.type = I(-1);
  files.stage(neither, {Line{}});
  ASSERT_TRUE(files.post().ok());
  const auto before = AllStatistics(files);
  ASSERT_EQ(before.at(geo).size(), 1u);
  EXPECT_EQ(before.at(geo).front().value(QStringLiteral("SalesQty")), D(5));
  EXPECT_EQ(before.at(YearTableName(SalesDataKind::Geo, QStringLiteral("2026"))).size(), 1u);

  // A default header is a sale, so its measures must be written, and writing them needs
  // OtherFixDiscount; the post fails with NoSuchField and the year table's row stays unchanged as
  // well.
  files.stage(Header{}, {Line{}});
  dao::Status posted = files.post();
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error().code, dao::ErrorCode::NoSuchField);
  EXPECT_EQ(AllStatistics(files), before);
}

// name becomes the test name's suffix; change edits the header or lines before they are staged.
struct TooLongCase {
  const char* name;
  std::function<void(Header&, std::vector<Line>&)> change;
};

struct TooLongKeyTest : ::testing::TestWithParam<TooLongCase> {};

// A first default invoice creates the tables and their rows; the second has two lines with
// different items, and one key in it is too long. Even the key values that are valid must not be
// written, so every table has to equal the snapshot.
TEST_P(TooLongKeyTest, TheInvoicesStatisticsAreRolledBackWhole) {
  StatisticsFiles files;
  files.stage(Header{}, {Line{}});
  ASSERT_TRUE(files.post().ok());
  const auto before = AllStatistics(files);

  Header header;
  Line second;
  second.item = QStringLiteral("ITM2");
  std::vector<Line> lines = {Line{}, second};
  GetParam().change(header, lines);
  files.stage(header, lines);
  dao::Status posted = files.post();
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error().code, dao::ErrorCode::FieldTooSmall);
  EXPECT_TRUE(posted.error().description.contains(QStringLiteral("longer than")))
      << posted.error().description.toStdString();
  EXPECT_EQ(AllStatistics(files), before);
}

// Twenty characters, which the cases below put into key columns that the test expects to reject
// with FieldTooSmall.
const QString k20 = QStringLiteral("ABCDEFGHIJKLMNOPQRST");

INSTANTIATE_TEST_SUITE_P(
    Cases, TooLongKeyTest,
    ::testing::Values(TooLongCase{"Area", [](Header& h, std::vector<Line>&) { h.area = k20; }},
                      TooLongCase{"Route", [](Header& h, std::vector<Line>&) { h.route = k20; }},
                      TooLongCase{"SubRoute", [](Header& h, std::vector<Line>&) { h.subRoute = k20; }},
                      TooLongCase{"BonusGroupOfTheSecondLine",
                                  [](Header&, std::vector<Line>& lines) {
                                    // The bonus group is given on the second line only, with a
                                    // bonus code and quantity, so the first line's rows would be
                                    // written before it fails.
                                    lines[1].bonusCode = QStringLiteral("BON1");
                                    lines[1].bonusGroup = k20;
                                    lines[1].bonusQty = 1;
                                  }},
                      TooLongCase{"BonusPrincipal",
                                  [](Header&, std::vector<Line>& lines) {
                                    // Here no bonus quantity is set, yet a 14-character principal
                                    // in a bonus line is still expected to fail the invoice.
                                    lines[0].bonusCode = QStringLiteral("BON1");
                                    lines[0].bonusPrincipal = QStringLiteral("PRINCIPAL-0001");
                                  }}),
    [](const ::testing::TestParamInfo<TooLongCase>& info) { return std::string(info.param.name); });

// The invoice road: AR card and summary, then the statistics, in one transaction.
struct InvoiceRoadTest : ::testing::Test {
  StatisticsFiles files;
  // The AR card and summary tables are named with this suffix, as cardRows and summaryRows show.
  const QString site = files.f.protocol->siteSuffix();

  // After staging, it fills the invoice fields the AR posting reads into the sole header row;
  // TotalNetValue 110 and TotalTaxAmount 10 equal the default line's PriceSet and PriceTax.
  void stageCreditSale(const Header& header, const std::vector<Line>& lines = {Line{}}) {
    files.stage(header, lines);
    dao::Result<dao::Recordset> h = files.summary.openRecordset(StatisticsFiles::headerTable());
    ASSERT_TRUE(h.ok());
    // stage leaves exactly one header row, so edit changes that row.
    ASSERT_TRUE(h->edit().ok());
    StatisticsFiles::SetAll(*h, {{"DateInvoice", dao::Value::date(46000)},
                                 {"NumberInvoice", dao::Value::text(QStringLiteral("INV1"))},
                                 {"OutletCode", dao::Value::text(QStringLiteral("OUT1"))},
                                 {"GroupProduct", dao::Value::text(QStringLiteral("GRP1"))},
                                 {"PaymentMethod", I(1)},
                                 {"TotalNetValue", D(110)},
                                 {"TotalTaxAmount", D(10)}});
    ASSERT_TRUE(h->update().ok());
  }

  // The route's steps for a sale; the statistics' outcome.
  dao::Status postRoad(dao::Transaction& tx) {
    dao::Result<ar::ARCardPosting> card =
        ar::PostInvoiceToARCard(files.summary, StatisticsFiles::kSlot, 1, {site, 46000});
    EXPECT_TRUE(card.ok() && card->booked);
    EXPECT_TRUE(ar::PostInvoiceToARSummary(files.summary, StatisticsFiles::kSlot, site).ok());
    return UpdateSalesStatisticsInSavepoint(files.summary, files.history, StatisticsFiles::kSlot,
                                            StatisticsFiles::periodCode());
  }

  std::size_t cardRows() { return rowCount(ar::ARCardTableName(site)); }
  std::size_t summaryRows() { return rowCount(ar::ARSummaryTableName(site)); }
  std::size_t rowCount(const QString& table) {
    dao::Result<dao::Recordset> rs = files.summary.openRecordset(table);
    // A table that cannot be opened, for example one not yet created, counts as zero rows.
    return rs ? static_cast<std::size_t>(rs->recordCount().value()) : 0;
  }
};

// A 20-character depo fails the statistics. The transaction still commits with the AR card row,
// and no period table has rows.
TEST_F(InvoiceRoadTest, AStatisticsFailureCostsOnlyTheStatistics) {
  Header header;
  header.depo = k20;
  stageCreditSale(header);
  dao::Transaction tx = files.begin();
  EXPECT_FALSE(postRoad(tx).ok());
  ASSERT_TRUE(tx.commit().ok());
  EXPECT_EQ(cardRows(), 1u);
  for (SalesDataKind kind : kSalesDataKinds) EXPECT_TRUE(files.periodRows(kind).empty());
}

// Rolling back removes the card row and the statistics together. A second run of the same staged
// invoice then commits one row of each.
TEST_F(InvoiceRoadTest, TheStatisticsGoWithTheInvoiceWhenItIsRolledBack) {
  stageCreditSale(Header{});
  {
    dao::Transaction tx = files.begin();
    ASSERT_TRUE(postRoad(tx).ok());
    EXPECT_EQ(files.periodRows(SalesDataKind::ALL).size(), 1u);
    tx.rollback();
  }
  EXPECT_EQ(cardRows(), 0u);
  for (SalesDataKind kind : kSalesDataKinds) EXPECT_TRUE(files.periodRows(kind).empty());

  dao::Transaction tx = files.begin();
  ASSERT_TRUE(postRoad(tx).ok());
  ASSERT_TRUE(tx.commit().ok());
  EXPECT_EQ(cardRows(), 1u);
  EXPECT_EQ(files.periodRows(SalesDataKind::ALL).size(), 1u);
  EXPECT_EQ(files.yearRows(SalesDataKind::ALL).size(), 1u);
}

using si::test::WarningLog;

// Each k gives a distinct item, so every line makes its own row in every kind's table.
Line ItemLine(int k) {
  Line line;
  line.item = QStringLiteral("ITM%1").arg(k);
  return line;
}

struct LateFailureCase {
  const char* name;
  std::function<void(Line&)> spoil;
};

// gtest prints the parameter by its name instead of dumping the struct's bytes.
void PrintTo(const LateFailureCase& c, std::ostream* os) {
  *os << c.name;
}

// Table by table, so a difference names its table instead of printing every row.
void ExpectSameStatistics(const std::map<QString, std::vector<Row>>& now,
                          const std::map<QString, std::vector<Row>>& before) {
  // now.at throws std::out_of_range if a table of the snapshot is missing now.
  for (const auto& [table, rows] : before) {
    const std::vector<Row>& current = now.at(table);
    EXPECT_TRUE(current == rows) << table.toStdString() << ": " << current.size() << " rows, were "
                                 << rows.size();
  }
}

// The invoice-road fixture combined with a parameter that spoils the last line.
struct LateFailureTest : InvoiceRoadTest, ::testing::WithParamInterface<LateFailureCase> {};

TEST_P(LateFailureTest, RowsStoredBeforeTheFailureAreRolledBackToo) {
  // An earlier invoice leaves rows that the failing one adds to.
  files.stage(Header{}, {ItemLine(0), ItemLine(1), ItemLine(2)});
  ASSERT_TRUE(files.post().ok());
  const auto before = AllStatistics(files);
  for (const auto& [table, rows] : before) ASSERT_EQ(rows.size(), 3u) << table.toStdString();

  // Ten rows a line (five kinds, period and year): once more than kHeldRows are held they are stored,
  // so the first lines' rows are in the tables when the last line fails.
  constexpr int kStoredLines = static_cast<int>(InvoiceRows::kHeldRows / 10) + 1;
  std::vector<Line> lines;
  // Items ITM0 to ITM2 match the earlier invoice and change its rows; the others add new ones.
  for (int k = 0; k < kStoredLines + 2; ++k) lines.push_back(ItemLine(k));
  Line last = ItemLine(kStoredLines + 2);
  // A bonus code and quantity make the bonus fields count, and the spoiled one then fails this
  // last line.
  last.bonusCode = QStringLiteral("BON1");
  last.bonusQty = 1;
  GetParam().spoil(last);
  lines.push_back(last);
  stageCreditSale(Header{}, lines);

  // Without the savepoint the failure leaves rows of the invoice behind, new and changed.
  {
    // Calls the plain UpdateSalesStatistics, which has no savepoint, to show that the failure
    // leaves more rows and a changed first row (ITM0's, whose measures were added to). The probe
    // transaction is then rolled back so the real run starts from the snapshot.
    dao::Transaction probe = files.begin();
    ASSERT_FALSE(UpdateSalesStatistics(files.summary, files.history, StatisticsFiles::kSlot,
                                       StatisticsFiles::periodCode())
                     .ok());
    for (const auto& [table, rows] : AllStatistics(files)) {
      const std::vector<Row>& was = before.at(table);
      ASSERT_GT(rows.size(), was.size()) << table.toStdString();
      EXPECT_TRUE(rows.front() != was.front()) << table.toStdString();
    }
    probe.rollback();
  }
  ExpectSameStatistics(AllStatistics(files), before);

  // Captures warnings; the savepoint variant is expected to log one under si.statistics that says
  // rolled back and names the long value.
  WarningLog log;
  dao::Transaction tx = files.begin();
  dao::Status posted = postRoad(tx);
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error().code, dao::ErrorCode::FieldTooSmall);
  EXPECT_TRUE(posted.error().description.contains(k20)) << posted.error().description.toStdString();
  EXPECT_TRUE(log.holds({QStringLiteral("si.statistics"), QStringLiteral("rolled back"), k20}));
  // Although the statistics failed, the transaction commits: the statistics equal the snapshot
  // while the card and summary keep one row each.
  ASSERT_TRUE(tx.commit().ok());

  ExpectSameStatistics(AllStatistics(files), before);
  EXPECT_EQ(cardRows(), 1u);
  EXPECT_EQ(summaryRows(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LateFailureTest,
    ::testing::Values(LateFailureCase{"BonusGroup", [](Line& line) { line.bonusGroup = k20; }},
                      LateFailureCase{"BonusPrincipal", [](Line& line) { line.bonusPrincipal = k20; }}),
    [](const ::testing::TestParamInfo<LateFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace si::statistics::test
