/*
 * Tests the passes that add missing standard indexes to the summary, history and main files.
 * Tables are created from known layouts with their index lists replaced through WithIndexes,
 * imitating copies that lost some or all indexes. After each pass ShapeOf lists every index as
 * "name column" to check what was added, kept or left alone. The asserted rules: a table that
 * already has its first index, by name in any case, is left as it is. Otherwise each missing index
 * is added, and an existing index with another name on the same single column stands in for it.
 * Some table names are skipped entirely.
 */
#include <gtest/gtest.h>
#include <QFile>

#include "database/layouts/ar_layouts.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/log_layouts.h"
#include "database/layouts/statistics_layouts.h"
#include "schema/missing_indexes.h"
#include "schema/schema_files.h"

namespace si::schema::test {
namespace {

using database::TableLayout;

// Copies the layout and replaces only its index list; an empty list creates the table with no
// index at all.
TableLayout WithIndexes(const TableLayout& layout, std::vector<database::IndexDef> indexes) {
  TableLayout copy = layout;
  copy.indexes = std::move(indexes);
  return copy;
}

class MissingIndexTest : public ::testing::Test {
 protected:
  SchemaFiles files;
};

// All four tables are cases of the same rule: no index gets all four, a missing Ndex with Ndex1
// present gets the others, a present Ndex means complete, and an equal one-column index stands in
// for Ndex.
TEST_F(MissingIndexTest, TheSummaryPassGivesEachFamilyItsFirstIndexesAndGoesOnPastATableThatHasSome) {
  dao::Database db = files.summary();
  // Copied: no index at all.
  ASSERT_TRUE(
      database::CreateTable(db, QStringLiteral("DetailARCardABC"), WithIndexes(database::ARCardLayout(), {}))
          .ok());
  // "Ndex" missing but "Ndex1" present: the others are added, Ndex1 is not made twice.
  ASSERT_TRUE(database::CreateTable(db, QStringLiteral("ItemHPPRecordABC"),
                                    WithIndexes(database::ItemHPPRecordLayout(), {{"Ndex1", "ItemCode"}}))
                  .ok());
  // Complete: "Ndex" alone is enough.
  ASSERT_TRUE(database::CreateTable(db, QStringLiteral("ARSummaryOutletABC"),
                                    WithIndexes(database::ARSummaryLayout(), {{"Ndex", "OutletCode"}}))
                  .ok());
  // An equal one-column index under another name counts as the index.
  ASSERT_TRUE(database::CreateTable(db, QStringLiteral("PendingARSummaryOutletABC"),
                                    WithIndexes(database::ARSummaryLayout(), {{"ByOutlet", "OutletCode"}}))
                  .ok());
  // Tables the pass never touches.
  for (const char* name : {"MSysCopyOfDetailARCard", "tmpInvoiceHeader0"}) {
    ASSERT_TRUE(
        database::CreateTable(db, QLatin1String(name), WithIndexes(database::ARCardLayout(), {})).ok());
  }

  // One call covers every table in the summary file; the index lists below show what each one
  // received.
  AddMissingIndexesToSummaryFile(*files.protocol);

  EXPECT_EQ(
      ShapeOf(db, QStringLiteral("DetailARCardABC")).indexes,
      (QStringList{"Ndex ServerConfirmNumber", "Ndex1 DateTRN", "Ndex2 NumberTRN", "Ndex3 CustomerCode"}));
  EXPECT_EQ(ShapeOf(db, QStringLiteral("ItemHPPRecordABC")).indexes,
            (QStringList{"Ndex InvoiceNumber", "Ndex1 ItemCode", "Ndex2 InvoiceDate"}));
  EXPECT_EQ(ShapeOf(db, QStringLiteral("ARSummaryOutletABC")).indexes, QStringList{"Ndex OutletCode"});
  // ByOutlet takes Ndex's place, so Ndex is not added, but Ndex1 and Ndex2 still are.
  EXPECT_EQ(ShapeOf(db, QStringLiteral("PendingARSummaryOutletABC")).indexes,
            (QStringList{"ByOutlet OutletCode", "Ndex1 SubRouteCode", "Ndex2 SalesmanCode"}));
  // Tables named with MSys or tmp at the start are left without indexes.
  EXPECT_TRUE(ShapeOf(db, QStringLiteral("MSysCopyOfDetailARCard")).indexes.isEmpty());
  EXPECT_TRUE(ShapeOf(db, QStringLiteral("tmpInvoiceHeader0")).indexes.isEmpty());
}

TEST_F(MissingIndexTest, TheHistoryPassKnowsStatisticsLogsAndArchivesButNotTheDirectCreditNoteLog) {
  dao::Database db = files.history();
  ASSERT_TRUE(database::CreateTable(db, QStringLiteral("GeoSalesDataPeriod20260302"),
                                    WithIndexes(database::SalesDataPeriodLayout(), {}))
                  .ok());
  // The current layout names its first statistics index Ndex0: complete.
  ASSERT_TRUE(
      database::CreateTable(db, QStringLiteral("MPSalesDataPeriod2026"), database::SalesDataYearLayout())
          .ok());
  ASSERT_TRUE(database::CreateTable(db, QStringLiteral("InvoiceLogCNDirectFilePeriod20260302ABC"),
                                    WithIndexes(database::InvoiceLogLayout(), {}))
                  .ok());
  ASSERT_TRUE(database::CreateTable(db, QStringLiteral("InvoiceLogFilePeriod20260302ABC"),
                                    WithIndexes(database::InvoiceLogLayout(), {}))
                  .ok());
  const TableShape year = ShapeOf(db, QStringLiteral("MPSalesDataPeriod2026"));

  // The year argument picks the history file to open; here it is the one holding the 2026 tables.
  AddMissingIndexesToHistoryFile(*files.protocol, QStringLiteral("2026"));

  dao::Result<dao::TableDef> geo = db.tableDef(QStringLiteral("GeoSalesDataPeriod20260302"));
  ASSERT_TRUE(geo.ok());
  ASSERT_EQ(geo->indexes().size(), 15u);
  // Each of the 15 indexes covers the field at the same position: Ndex on field 0, then Ndex1 to
  // Ndex14 on fields 1 to 14.
  for (int i = 0; i < 15; ++i) {
    const std::optional<dao::Index> index =
        geo->index(i == 0 ? QStringLiteral("Ndex") : QStringLiteral("Ndex%1").arg(i));
    ASSERT_TRUE(index.has_value()) << i;
    EXPECT_EQ(index->fields.front().name, geo->fields()[i].name);
  }
  // A table already built from the current layout, whose first index is named Ndex0, stays exactly
  // as it was.
  EXPECT_EQ(ShapeOf(db, QStringLiteral("MPSalesDataPeriod2026")), year);
  EXPECT_TRUE(ShapeOf(db, QStringLiteral("InvoiceLogCNDirectFilePeriod20260302ABC")).indexes.isEmpty());
  // The direct credit-note log is left without indexes, while the ordinary invoice log gets Ndex
  // and Ndex1.
  EXPECT_EQ(ShapeOf(db, QStringLiteral("InvoiceLogFilePeriod20260302ABC")).indexes,
            (QStringList{"Ndex ServerConfirmNumber", "Ndex1 NumberTRN"}));
}

TEST_F(MissingIndexTest, NoFileIsCreatedAndAnIndexNamedInOtherCaseCounts) {
  // Neither pass creates a file that does not exist yet; the file paths are checked right after.
  AddMissingIndexesToHistoryFile(*files.protocol, QStringLiteral("2031"));
  AddMissingIndexesToMainFile(*files.protocol);
  EXPECT_FALSE(QFile::exists(files.protocol->PathOf(database::FileOpeners::SvTrnSI(QStringLiteral("2031")))));
  EXPECT_FALSE(QFile::exists(files.protocol->PathOf(database::FileOpeners::MainSI())));

  dao::Database main = files.open(database::FileOpeners::MainSI());
  ASSERT_TRUE(main.execute(QStringLiteral("CREATE TABLE ComputerRegistration (ComputerTCPIP Text(15), "
                                          "ComputerPassword Text(12))"))
                  .ok());
  ASSERT_TRUE(main.execute(QStringLiteral("CREATE INDEX NDex ON ComputerRegistration (ComputerTCPIP)")).ok());
  ASSERT_TRUE(
      main.execute(QStringLiteral("CREATE TABLE Year2026 (InternationalWeek Integer, LocalWeek Integer)"))
          .ok());
  AddMissingIndexesToMainFile(*files.protocol);
  // "NDex" is treated as the first index despite its case, so nothing more is added to
  // ComputerRegistration.
  EXPECT_EQ(ShapeOf(main, QStringLiteral("ComputerRegistration")).indexes, QStringList{"NDex ComputerTCPIP"});
  // A Year table with no index gets one named after, and built on, InternationalWeek.
  EXPECT_EQ(ShapeOf(main, QStringLiteral("Year2026")).indexes,
            QStringList{"InternationalWeek InternationalWeek"});
}

}  // namespace
}  // namespace si::schema::test
