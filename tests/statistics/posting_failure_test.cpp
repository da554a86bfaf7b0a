#include <gtest/gtest.h>

#include <functional>

#include "ar/ar_card_posting.h"
#include "ar/ar_summary_posting.h"
#include "ar/ar_tables.h"
#include "statistics/statistics_files.h"

namespace si::statistics::test {
namespace {

// Every statistics row of the history file, table by table.
std::map<QString, std::vector<Row>> AllStatistics(StatisticsFiles& files) {
  std::map<QString, std::vector<Row>> all;
  for (SalesDataKind kind : kSalesDataKinds) {
    all[PeriodTableName(kind, StatisticsFiles::periodCode())] = files.periodRows(kind);
    all[YearTableName(kind, QStringLiteral("2026"))] = files.yearRows(kind);
  }
  return all;
}

TEST(PostingWithoutCurrentWeekTest, NothingIsNamedOrPosted) {
  StatisticsFiles files;
  files.stage(Header{}, {Line{}});
  for (const char* code : {"", "2026", "20261302", "20260002", "2026a302", "202603021"}) {
    dao::Status posted = files.post(QString::fromLatin1(code));
    EXPECT_FALSE(posted.ok()) << code;
  }
  const QStringList tables = files.history.tableNames().value();
  for (const QString& table : tables) {
    EXPECT_FALSE(table.contains(QStringLiteral("SalesData"))) << table.toStdString();
  }
}

struct TooLongCase {
  const char* name;
  std::function<void(Header&, std::vector<Line>&)> change;
};

struct TooLongKeyTest : ::testing::TestWithParam<TooLongCase> {};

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

const QString k20 = QStringLiteral("ABCDEFGHIJKLMNOPQRST");

INSTANTIATE_TEST_SUITE_P(
    Cases, TooLongKeyTest,
    ::testing::Values(TooLongCase{"Area", [](Header& h, std::vector<Line>&) { h.area = k20; }},
                      TooLongCase{"Route", [](Header& h, std::vector<Line>&) { h.route = k20; }},
                      TooLongCase{"SubRoute", [](Header& h, std::vector<Line>&) { h.subRoute = k20; }},
                      TooLongCase{"BonusGroupOfTheSecondLine",
                                  [](Header&, std::vector<Line>& lines) {
                                    lines[1].bonusCode = QStringLiteral("BON1");
                                    lines[1].bonusGroup = k20;
                                    lines[1].bonusQty = 1;
                                  }},
                      TooLongCase{"BonusPrincipal",
                                  [](Header&, std::vector<Line>& lines) {
                                    lines[0].bonusCode = QStringLiteral("BON1");
                                    lines[0].bonusPrincipal = QStringLiteral("PRINCIPAL-0001");
                                  }}),
    [](const ::testing::TestParamInfo<TooLongCase>& info) { return std::string(info.param.name); });

// The invoice road: AR card and summary, then the statistics, in one transaction.
struct InvoiceRoadTest : ::testing::Test {
  StatisticsFiles files;
  const QString site = files.f.protocol->siteSuffix();

  void stageCreditSale(const Header& header) {
    files.stage(header, {Line{}});
    dao::Result<dao::Recordset> h = files.summary.openRecordset(StatisticsFiles::headerTable());
    ASSERT_TRUE(h.ok());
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

  std::size_t cardRows() {
    dao::Result<dao::Recordset> rs = files.summary.openRecordset(ar::ARCardTableName(site));
    return rs ? static_cast<std::size_t>(rs->recordCount().value()) : 0;
  }
};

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

}  // namespace
}  // namespace si::statistics::test
