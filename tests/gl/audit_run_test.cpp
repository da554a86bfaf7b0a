/*
 * Tests AuditRun through the AuditWorld fixture. The fixture writes invoice lines, headers and
 * journal postings (sale, journal), runs the audit, and exposes the results in w.out: a grid, the
 * list of documents to check, a count text, progress and print state. Each document fills its line
 * rows, then an "S/Tn" subtotal row, an "SI Header" row and a blank row. Sums are coloured by
 * whether they agree with the journal. Other tests cover how each failure ends the run, with
 * beeps, messages and closed files, and how a run stops between passes.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/workspace.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/table_layout.h"
#include "gl/audit_world.h"
#include "gl/gl_server_files.h"

namespace si::gl {
namespace {

using testing::AuditWorld;

// Collects one column's texts from kFirstDataRow on, so a whole column can be compared at once.
QStringList Column(const AuditGrid& grid, int column) {
  QStringList texts;
  for (int row = kFirstDataRow; row < grid.rows(); ++row) texts << grid.text(row, column);
  return texts;
}

TEST(AuditRun, TwoDocumentsWithTheirRowsAndOnlyTheDifferingOneToReview) {
  AuditWorld w;
  w.mapEverything();
  w.line(QStringLiteral("0001/SN"), QStringLiteral("A1"), 100);
  w.line(QStringLiteral("0001/SN"), QStringLiteral("A2"), 200);
  w.line(QStringLiteral("0002/SN"), QStringLiteral("B1"), 100);
  w.header(QStringLiteral("0001/SN"), 300, 300, 0);
  w.header(QStringLiteral("0002/SN"), 100, 100, 0);
  w.sale(QStringLiteral("0001/SN"), 100, QStringLiteral("A1"));
  w.sale(QStringLiteral("0001/SN"), 200, QStringLiteral("A2"));
  w.sale(QStringLiteral("0002/SN"), 150, QStringLiteral("B1"));

  ASSERT_EQ(w.run(), AuditEnd::Completed);
  const AuditGrid& g = w.out.grid;
  // Two documents of four rows each plus the rows above kFirstDataRow: 11 rows.
  EXPECT_EQ(g.rows(), 11);
  EXPECT_EQ(Column(g, kSeqColumn), (QStringList{"1", "", "", "", "", "2", "", "", ""}));
  EXPECT_EQ(Column(g, kItemColumn), (QStringList{"A1", "A2", "S/T1", "SI Header", "", "B1", "S/T2", "SI Header", ""}));
  EXPECT_EQ(g.text(4, 3), QStringLiteral("300,00"));
  EXPECT_EQ(g.text(4, 4), QStringLiteral("300,00"));
  EXPECT_EQ(g.cell(4, 3).colour, kAgreeColour);
  EXPECT_EQ(g.text(5, 3), QStringLiteral("300,00"));
  EXPECT_EQ(g.text(5, 15), QStringLiteral("0,00"));
  EXPECT_FALSE(g.cell(5, 15).colour.has_value());
  EXPECT_EQ(g.cell(8, 3).colour, kDifferenceColour);
  // The number after "$" is the grid row where the document is listed: row 7, B1's line.
  EXPECT_EQ(w.out.review.entries(), QStringList{QStringLiteral("0002/SN $ 7")});
  EXPECT_EQ(w.out.countText, QStringLiteral("1 Document(s) to Review"));
  EXPECT_TRUE(w.out.printEnabled);
  EXPECT_EQ(w.out.progress.counter, QStringLiteral("2"));
  EXPECT_FALSE(w.out.progress.visible);
  EXPECT_TRUE(g.visible);
  EXPECT_EQ(w.f.prompter.beeps(), 0);
}

TEST(AuditRun, ADocumentWithoutHeaderClosesAtItsBreakWithItsOwnRows) {
  AuditWorld w;
  w.mapEverything();
  w.line(QStringLiteral("0001/SN"), QStringLiteral("A1"), 100);
  w.line(QStringLiteral("0001/SN"), QStringLiteral("A2"), 200);
  w.line(QStringLiteral("0002/SN"), QStringLiteral("B1"), 100);
  // 0003/ZZ adds no item rows of its own, and the document counter stays at 2.
  w.line(QStringLiteral("0003/ZZ"), QStringLiteral("C1"), 100);
  w.header(QStringLiteral("0002/SN"), 100, 100, 0);
  w.sale(QStringLiteral("0001/SN"), 100, QStringLiteral("A1"));
  w.sale(QStringLiteral("0001/SN"), 200, QStringLiteral("A2"));
  w.sale(QStringLiteral("0002/SN"), 100, QStringLiteral("B1"));

  ASSERT_EQ(w.run(), AuditEnd::Completed);
  const AuditGrid& g = w.out.grid;
  EXPECT_EQ(Column(g, kItemColumn),
            (QStringList{"A1", "A2", "S/T1", "SI Header", "", "B1", "S/T2", "SI Header", "", "", ""}));
  EXPECT_EQ(g.text(4, 3), QStringLiteral("300,00")) << "A's own sums";
  EXPECT_TRUE(g.text(5, 3).isEmpty()) << "no header: no figures";
  EXPECT_EQ(g.text(8, 3), QStringLiteral("100,00"));
  EXPECT_EQ(g.text(9, 3), QStringLiteral("100,00"));
  EXPECT_TRUE(w.out.review.entries().isEmpty());
  EXPECT_EQ(w.out.progress.counter, QStringLiteral("2"));
}

TEST(AuditRun, SubTotalsDifferBeyondOneAndCOGSOnlyDocumentsShowCOGS) {
  AuditWorld w;
  w.mapEverything();
  // Type 23 is mapped too, so the document with only a cost can be matched.
  w.mapEverything(23);
  // Each line is within 1 of the journal (signs ignored); the document's sums are far apart.
  w.line(QStringLiteral("0001/SN"), QStringLiteral("Y1"), 100);
  w.line(QStringLiteral("0001/SN"), QStringLiteral("Y2"), 100);
  // The header's gross of 200.06 is compared with the lines' 200,00, which gives the
  // header-difference colour at row 5.
  w.header(QStringLiteral("0001/SN"), 200, 200.06, 0);
  // 100.6 and -100.6 are each within 1 of a line of 100, ignoring sign, but they sum to 0 against
  // the lines' 200.
  w.sale(QStringLiteral("0001/SN"), 100.6, QStringLiteral("Y1"));
  w.sale(QStringLiteral("0001/SN"), -100.6, QStringLiteral("Y2"));
  // The fourth argument gives this line a cost of 70, the only figure that the journal's type-8
  // posting answers.
  w.line(QStringLiteral("0002/IN"), QStringLiteral("Z1"), 100, 70);
  w.header(QStringLiteral("0002/IN"), 100, 100, 70);
  w.journal(QStringLiteral("0002/IN"), 8, 70, QStringLiteral("Z1"));

  ASSERT_EQ(w.run(), AuditEnd::Completed);
  const AuditGrid& g = w.out.grid;
  EXPECT_EQ(g.cell(2, 3).colour, kAgreeColour);
  EXPECT_EQ(g.cell(4, 3).colour, kDifferenceColour);
  EXPECT_EQ(g.cell(4, 11).colour, g.cell(4, 9).colour) << "extra discount takes the tax pair's colour";
  EXPECT_EQ(g.cell(5, 5).colour, kHeaderDifferenceColour) << "200,00 shown against 200.06";
  EXPECT_EQ(w.out.review.entries(), QStringList{QStringLiteral("0001/SN $ 4")});

  // 0002/IN without tax reference is type 23: COGS alone.
  EXPECT_EQ(g.text(8, kItemColumn), QStringLiteral("S/T2"));
  EXPECT_TRUE(g.text(8, 3).isEmpty());
  EXPECT_EQ(g.text(8, 13), QStringLiteral("70,00"));
  EXPECT_EQ(g.text(8, 14), QStringLiteral("70,00"));
  EXPECT_TRUE(g.text(9, 3).isEmpty());
  EXPECT_EQ(g.text(9, 13), QStringLiteral("70,00"));
  EXPECT_TRUE(g.text(9, 15).isEmpty());
}

// Two lines of one item: the journal's postings of the item answer both lines together.
TEST(AuditRun, TwoLinesOfOneItemAgreeWithTheirJournalTogether) {
  AuditWorld w;
  w.mapEverything();
  w.line(QStringLiteral("0001/SN"), QStringLiteral("A1"), 100);
  w.line(QStringLiteral("0001/SN"), QStringLiteral("A1"), 100);
  w.header(QStringLiteral("0001/SN"), 200, 200, 0);
  w.sale(QStringLiteral("0001/SN"), 100, QStringLiteral("A1"));
  w.sale(QStringLiteral("0001/SN"), 100, QStringLiteral("A1"));

  ASSERT_EQ(w.run(), AuditEnd::Completed);
  const AuditGrid& g = w.out.grid;
  EXPECT_EQ(Column(g, kItemColumn), (QStringList{"A1", "A1", "S/T1", "SI Header", ""}));
  // Each row shows its own 100 in the column and the item's total of 200 in the column to its
  // right.
  for (int row : {2, 3}) {
    for (int column : {kARColumn, kSalesColumn}) {
      EXPECT_EQ(g.text(row, column), QStringLiteral("100,00")) << row << "/" << column << ": the line's own";
      EXPECT_EQ(g.text(row, column + 1), QStringLiteral("200,00")) << row << "/" << column;
      EXPECT_EQ(g.cell(row, column).colour, kAgreeColour) << row << "/" << column;
      EXPECT_EQ(g.cell(row, column + 1).colour, kAgreeColour) << row << "/" << column;
    }
  }
  EXPECT_EQ(g.text(4, kARColumn + 1), QStringLiteral("200,00"));
  EXPECT_EQ(g.cell(4, kARColumn).colour, kAgreeColour);
  EXPECT_TRUE(w.out.review.entries().isEmpty()) << w.out.review.entries().join(' ').toStdString();
  EXPECT_EQ(w.out.countText, QStringLiteral("0 Document(s) to Review"));
}

// The lines of an item taken together still differ from its journal: every one is marked, and the
// document is listed at its first line.
TEST(AuditRun, TwoLinesOfOneItemThatDifferTogetherAreMarkedBoth) {
  AuditWorld w;
  w.mapEverything();
  w.line(QStringLiteral("0001/SN"), QStringLiteral("A1"), 100);
  w.line(QStringLiteral("0001/SN"), QStringLiteral("B1"), 50);
  w.line(QStringLiteral("0001/SN"), QStringLiteral("A1"), 100);
  w.header(QStringLiteral("0001/SN"), 250, 250, 0);
  // The journal's 150 for A1 meets the 200 of its two lines together, so both A1 rows (2 and 4)
  // are marked, while B1 on row 3 agrees.
  w.sale(QStringLiteral("0001/SN"), 150, QStringLiteral("A1"));
  w.sale(QStringLiteral("0001/SN"), 50, QStringLiteral("B1"));

  ASSERT_EQ(w.run(), AuditEnd::Completed);
  const AuditGrid& g = w.out.grid;
  for (int row : {2, 4}) {
    EXPECT_EQ(g.text(row, kARColumn + 1), QStringLiteral("150,00")) << row;
    EXPECT_EQ(g.cell(row, kARColumn).colour, kDifferenceColour) << row;
    EXPECT_EQ(g.cell(row, kARColumn + 1).colour, kDifferenceColour) << row;
  }
  EXPECT_EQ(g.cell(3, kARColumn).colour, kAgreeColour);
  EXPECT_EQ(w.out.review.entries(), QStringList{QStringLiteral("0001/SN $ 2")});
}

// A week logged by an older installation lacks columns the audit reads: they read blank, as they do
// on a current log that holds nothing in them.
TEST(AuditRun, LogsOfAnOlderLayoutReadTheColumnsTheyLackAsBlank) {
  QStringList grids[2];
  // The bool indexes grids: 0 for the current layout, 1 for the older one.
  for (const bool older : {false, true}) {
    SCOPED_TRACE(older ? "older" : "current");
    AuditWorld w;
    if (older) w.olderLogs();
    w.mapEverything();
    w.line(QStringLiteral("0001/SN"), QStringLiteral("A1"), 100);
    w.line(QStringLiteral("0002/SN"), QStringLiteral("B1"), 100);
    // A gross of 0 on both headers makes each document differ at its header row, 4 and 8. 0002/SN
    // is listed at row 6 instead, because its line already differs (150 against 100).
    w.header(QStringLiteral("0001/SN"), 100, 0, 0);
    w.header(QStringLiteral("0002/SN"), 100, 0, 0);
    w.sale(QStringLiteral("0001/SN"), 100, QStringLiteral("A1"));
    w.sale(QStringLiteral("0002/SN"), 150, QStringLiteral("B1"));
    ASSERT_EQ(w.run(), AuditEnd::Completed);
    // No gross sales on either: both headers differ from their lines.
    EXPECT_EQ(w.out.review.entries(), (QStringList{QStringLiteral("0001/SN $ 4"), QStringLiteral("0002/SN $ 6")}));
    for (int column = 0; column < kGridColumns; ++column) grids[older] << Column(w.out.grid, column);
  }
  EXPECT_EQ(grids[1], grids[0]);
}

TEST(AuditRun, ApostrophesInDocumentNumbersAndItemCodes) {
  AuditWorld w;
  w.mapEverything();
  w.line(QStringLiteral("O'1/SN"), QStringLiteral("I'1"), 100);
  w.header(QStringLiteral("O'1/SN"), 100, 100, 0);
  w.sale(QStringLiteral("O'1/SN"), 100, QStringLiteral("I'1"));
  ASSERT_EQ(w.run(), AuditEnd::Completed);
  EXPECT_EQ(w.out.grid.text(2, 4), QStringLiteral("100,00"));
  EXPECT_EQ(w.out.grid.text(4, kItemColumn), QStringLiteral("SI Header"));
  EXPECT_EQ(w.out.grid.text(4, 3), QStringLiteral("100,00"));
}

TEST(AuditRun, EndsInOrderWhateverFails) {
  struct Case {
    const char* name;
    std::function<void(AuditWorld&)> arrange;
    AuditEnd end;
    int beeps;
    bool message;
    const char* reason = nullptr;  // what the message names
  };
  // A number no 16-bit column holds, as a file of another program's layout may hold it: the run fails
  // with the reason, never reading a number wrapped from it.
  const auto foreignMapping = [](AuditWorld& w) {
    dao::Engine engine;
    auto db = engine.defaultWorkspace().openDatabase(
        w.gl->paths().summary(), dao::OpenMode::Shared,
        GLSharedPassword(w.gl->options().login, w.gl->options().piece));
    ASSERT_TRUE(db.ok());
    const QString table = MappingTable(w.gl->options().site);
    ASSERT_TRUE(db->dropTable(table).ok());
    ASSERT_TRUE(
        db->execute(QStringLiteral("CREATE TABLE ") + table +
                    QStringLiteral(" (TypeOfTransaction Double, WareHouseCode Text(20), PGPSelection Double, "
                                   "PGPCode Text(20))"))
            .ok());
    auto rs = db->openRecordset(table);
    ASSERT_TRUE(rs.ok() && rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("TypeOfTransaction"), dao::Value::dbl(65537)).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("PGPSelection"), dao::Value::dbl(0)).ok() && rs->update().ok());
    rs->close();
    db->close();
  };
  // Makes PaymentMethod a Double column, then edits the header that w.header just wrote to hold
  // 1e300.
  const auto foreignHeader = [](AuditWorld& w) {
    const QString table = QStringLiteral("InvoiceHeaderLogFilePeriod20260301ABC");
    database::TableLayout layout = database::InvoiceHeaderLayout();
    for (database::FieldDef& field : layout.fields) {
      if (field.name == QLatin1String("PaymentMethod")) field.type = dao::FieldType::Double;
    }
    ASSERT_TRUE(w.history.dropTable(table).ok());
    ASSERT_TRUE(database::CreateTable(w.history, table, layout).ok());
    w.header(QStringLiteral("0001/SN"), 100, 100, 0);
    auto rs = w.history.openRecordset(table);
    ASSERT_TRUE(rs.ok() && rs->edit().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("PaymentMethod"), dao::Value::dbl(1e300)).ok() &&
                rs->update().ok());
  };
  // "no GL summary" ends with 16 beeps and no message, and a missing detail log ends Silent. Every
  // other case fails with exactly one message.
  const Case cases[] = {
      {"no GL summary", [](AuditWorld& w) { QFile::remove(w.gl->paths().summary()); }, AuditEnd::Failed, 16,
       false},
      {"no location", [](AuditWorld& w) { test::GLFilesWriter::Register(w.settings, {}); }, AuditEnd::Failed,
       0, true},
      {"a wrong piece",
       [](AuditWorld& w) { w.settings.writeString(kGLPieceSection, {}, kGLPieceValue, "zzz"); },
       AuditEnd::Failed, 0, true},
      {"no journal of the month", [](AuditWorld& w) { w.gl->dropJournal(QStringLiteral("03")); },
       AuditEnd::Failed, 0, true},
      {"no detail log", [](AuditWorld& w) { w.dropDetailLog(); }, AuditEnd::Silent, 0, false},
      {"no GL history file of the year", [](AuditWorld& w) { w.period.year = QStringLiteral("2025"); },
       AuditEnd::Failed, 0, true},
      {"a mapping type beyond 16 bits", foreignMapping, AuditEnd::Failed, 0, true, "65537"},
      {"a payment method beyond 16 bits", foreignHeader, AuditEnd::Failed, 0, true, "1E+300"},
  };
  for (const Case& c : cases) {
    AuditWorld w;
    w.mapEverything();
    w.line(QStringLiteral("0001/SN"), QStringLiteral("A1"), 100);
    c.arrange(w);
    EXPECT_EQ(w.run(), c.end) << c.name;
    EXPECT_EQ(w.f.prompter.beeps(), c.beeps) << c.name;
    EXPECT_EQ(w.f.prompter.shown().size(), c.message ? 1 : 0) << c.name;
    if (c.reason && !w.f.prompter.shown().isEmpty()) {
      EXPECT_TRUE(w.f.prompter.shown().front().text.contains(QLatin1String(c.reason)))
          << c.name << ": " << w.f.prompter.shown().front().text.toStdString();
    }
    EXPECT_FALSE(w.out.grid.visible) << c.name;
    EXPECT_FALSE(w.out.progress.visible) << c.name;
    EXPECT_TRUE(w.out.review.entries().isEmpty()) << c.name;
    // Every library open must be matched by a close, whatever the way the run ended.
    EXPECT_EQ(w.f.library.openCount(), w.f.library.closeCount()) << c.name;
    EXPECT_TRUE(w.glHistoryClosed()) << c.name;
    // The 2025 case must not create the year's file while looking for it.
    EXPECT_FALSE(QFile::exists(w.f.folder.file(QStringLiteral("SvrSI/SvTrnSI2025.ABC")))) << c.name << ": nothing made";
  }
}

TEST(AuditRun, AnEmptyLogCompletesWithoutRows) {
  AuditWorld w;
  ASSERT_EQ(w.run(), AuditEnd::Completed);
  // With no lines, only the rows above the data remain, and printing stays off.
  EXPECT_EQ(w.out.grid.rows(), 3);
  EXPECT_EQ(w.out.countText, QStringLiteral("0 Document(s) to Review"));
  EXPECT_FALSE(w.out.printEnabled);
  EXPECT_TRUE(w.out.grid.visible);
}

TEST(AuditRun, YieldsBetweenLinesAndStopsInOrder) {
  AuditWorld w;
  w.mapEverything();
  for (int i = 0; i < 5; ++i) w.line(QStringLiteral("0001/SN"), QStringLiteral("A%1").arg(i), 100);
  // onPass runs at each pass; asking to stop on the second pass ends the run after exactly two of
  // the five lines.
  w.onPass = [&w](AuditRun& run) {
    if (w.passes == 2) run.requestStop();
  };
  EXPECT_EQ(w.run(), AuditEnd::Stopped);
  EXPECT_EQ(w.passes, 2);
  EXPECT_FALSE(w.out.progress.visible);
  EXPECT_FALSE(w.out.grid.visible);
  EXPECT_TRUE(w.glHistoryClosed());
}

}  // namespace
}  // namespace si::gl
