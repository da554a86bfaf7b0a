/*
 * Tests the audit window's logic against an AuditWorld: period boxes that take typed text and
 * either keep it or show the period's value again, jumping to and copying grid cells after a
 * refresh, saving the review list to the report file, and the guard against overlapping refreshes.
 * The fixture builds the logic for 2026-03-02, month 3, week 1, with LetEventsRun as its pause and
 * a zero duration as its last argument. It wraps the coroutines refresh and print in helpers that
 * pump the event loop until the coroutine has stored its result. Each test that reads the grid or
 * prints first runs refresh to completion.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "dao/recordset.h"
#include "dao/workspace.h"
#include "gl/audit_report.h"
#include "gl/audit_window_logic.h"
#include "gl/audit_world.h"
#include "gl/events_pass.h"
#include "support/event_pump.h"

namespace si::gl {
namespace {

using platform::Button;
using testing::AuditWorld;

struct AuditWindowTest : ::testing::Test {
  AuditWindowTest() {
    database::CurrentPeriod period;
    period.LocalPeriodMonth = 3;
    period.LocalPeriodWeek = 1;
    // Month and week come from the period and the year from the date; the first test reads these
    // back as the boxes' starting texts 2026, 03 and 01.
    logic = std::make_unique<AuditWindowLogic>(AuditWindowContext{
        *w.f.protocol, w.settings, w.f.prompter, QDate(2026, 3, 2), period, [] { return LetEventsRun(); },
        std::chrono::milliseconds(0)});
  }

  // Returns nullopt both when refresh itself yields nullopt and when the pump gives up, which also
  // fails the EXPECT; the double optional tells a refresh that has not finished apart from one
  // that finished with nullopt.
  std::optional<AuditEnd> refresh() {
    std::optional<std::optional<AuditEnd>> end;
    // The logic and the output slot are parameters rather than captures, so the coroutine frame
    // holds them and does not depend on the lambda object's lifetime.
    auto store = [](AuditWindowLogic& l, std::optional<std::optional<AuditEnd>>* out) -> QCoro::Task<> {
      *out = co_await l.refresh();
    };
    auto task = store(*logic, &end);
    // A false return from the pump fails the test but still returns, leaving end empty.
    EXPECT_TRUE(test::PumpUntil([&] { return end.has_value(); }));
    return end.value_or(std::nullopt);
  }
  // Runs print to its end in the same way, with a flag in place of a result; any prompt print
  // raises is answered by the buttons scripted on the prompter beforehand.
  void print() {
    bool done = false;
    auto run = [](AuditWindowLogic& l, bool* d) -> QCoro::Task<> {
      co_await l.print();
      *d = true;
    };
    auto task = run(*logic, &done);
    EXPECT_TRUE(test::PumpUntil([&] { return done; }));
  }
  // One flagged document (AR 100 against 150) and one that agrees.
  void twoDocuments() {
    // Every mapping slot points at an account, so both documents' journal lines are found;
    // 0001/SN's log says -1234.5 while its journals say 1000, and 0002/SN agrees at 100 on both
    // sides.
    w.mapEverything();
    w.line(QStringLiteral("0001/SN"), QStringLiteral("A1"), -1234.5);
    w.header(QStringLiteral("0001/SN"), -1234.5, -1234.5, 0);
    w.sale(QStringLiteral("0001/SN"), 1000, QStringLiteral("A1"));
    w.line(QStringLiteral("0002/SN"), QStringLiteral("B1"), 100);
    w.header(QStringLiteral("0002/SN"), 100, 100, 0);
    w.sale(QStringLiteral("0002/SN"), 100, QStringLiteral("B1"));
  }

  // w is declared before logic, so the world exists when the constructor body builds the logic
  // from its protocol, settings and prompter, and logic is destroyed before the world.
  AuditWorld w;
  std::unique_ptr<AuditWindowLogic> logic;
};

TEST_F(AuditWindowTest, PeriodBoxesAcceptTheirRangesAndGoBackOtherwise) {
  EXPECT_EQ(logic->boxText(PeriodBox::Year), QStringLiteral("2026"));
  EXPECT_EQ(logic->boxText(PeriodBox::Month), QStringLiteral("03"));
  EXPECT_EQ(logic->boxText(PeriodBox::Week), QStringLiteral("01"));
  struct Case {
    PeriodBox box;
    const char* typed;
    const char* shown;
    bool accepted;
  };
  // Cases run in order on the same logic. An accepted entry is padded to two digits (7 shows 07,
  // empty Week shows 00) or kept as typed when it holds '.' or '/'. A rejected one shows the
  // period's own value, not the last accepted one: Month 13 after 07 shows 03, Week 6 after 00
  // shows 01, and Year 2001 shows 2026.
  const Case cases[] = {{PeriodBox::Month, "7", "07", true},     {PeriodBox::Month, "13", "03", false},
                        {PeriodBox::Month, "0", "03", false},    {PeriodBox::Month, "1.", "1.", true},
                        {PeriodBox::Week, "0", "00", true},      {PeriodBox::Week, "", "00", true},
                        {PeriodBox::Week, "6", "01", false},     {PeriodBox::Week, "/1", "/1", true},
                        {PeriodBox::Year, "2001", "2026", false}, {PeriodBox::Year, "2002", "2002", true},
                        {PeriodBox::Year, "9999", "9999", true}};
  for (const Case& c : cases) {
    // Counting the prompts before each case checks that a rejection adds exactly one prompt and an
    // acceptance adds none.
    const int shownBefore = static_cast<int>(w.f.prompter.shown().size());
    logic->setBoxText(c.box, QLatin1String(c.typed));
    EXPECT_EQ(logic->leaveBox(c.box), c.accepted) << c.typed;
    EXPECT_EQ(logic->boxText(c.box), QLatin1String(c.shown)) << c.typed;
    EXPECT_EQ(w.f.prompter.shown().size(), shownBefore + (c.accepted ? 0 : 1)) << c.typed;
    if (!c.accepted) { EXPECT_EQ(w.f.prompter.shown().back().text, QStringLiteral("Invalid entry.")); }
  }
  // Leaving Week goes to Year and leaving Year goes to Month.
  EXPECT_EQ(AuditWindowLogic::nextBox(PeriodBox::Week), PeriodBox::Year);
  EXPECT_EQ(AuditWindowLogic::nextBox(PeriodBox::Year), PeriodBox::Month);
  EXPECT_TRUE(AuditWindowLogic::keyAccepted('7'));
  EXPECT_TRUE(AuditWindowLogic::keyAccepted('/'));
  EXPECT_FALSE(AuditWindowLogic::keyAccepted('a'));
}

TEST_F(AuditWindowTest, JumpAndCopy) {
  // An entry ending in " $ 40" gives top row 38, one ending in " $ 2" gives 2, and an entry
  // without the marker gives no row.
  EXPECT_EQ(AuditWindowLogic::topRowFor(QStringLiteral("0001/SN $ 40")), 38);
  EXPECT_EQ(AuditWindowLogic::topRowFor(QStringLiteral("0001/SN $ 2")), 2);
  EXPECT_EQ(AuditWindowLogic::topRowFor(QStringLiteral("0001/SN")), std::nullopt);

  twoDocuments();
  ASSERT_EQ(refresh(), AuditEnd::Completed);
  const AuditOutput& out = logic->output();
  // The grid shows -1234.5 bracketed, with a dot for thousands and a comma for decimals, while
  // copyText gives the plain number with a comma decimal.
  ASSERT_EQ(out.grid.text(2, 3), QStringLiteral("(1.234,50)"));
  EXPECT_EQ(logic->copyText(2, 3), QStringLiteral("-1234,5"));
  EXPECT_EQ(logic->copyText(2, 4), QStringLiteral("1000"));
  EXPECT_EQ(logic->copyText(2, 5), QStringLiteral("-1234,5"));
  EXPECT_EQ(logic->copyText(2, 6), QStringLiteral("1000"));
  EXPECT_EQ(logic->copyText(2, 8), std::nullopt) << "a blank amount cell copies nothing";
  // Rows 3 and 4 hold the S/T1 and SI Header lines of the same document in the item column.
  EXPECT_EQ(logic->copyText(3, kItemColumn), QStringLiteral("S/T1"));
  EXPECT_EQ(logic->copyText(4, kItemColumn), QStringLiteral("SI Header"));
  // Only 0001/SN is counted, since 0002/SN's log and journals agree.
  EXPECT_EQ(out.countText, QStringLiteral("1 Document(s) to Review"));
  EXPECT_TRUE(out.printEnabled);
}

TEST_F(AuditWindowTest, PrintSavesEachListedDocumentsRowsAfresh) {
  twoDocuments();
  ASSERT_EQ(refresh(), AuditEnd::Completed);
  ASSERT_EQ(logic->output().review.entries(), QStringList{QStringLiteral("0001/SN $ 2")});

  // Cancelling at the print prompt writes no report file.
  w.f.prompter.script(Button::Cancel);
  print();
  EXPECT_FALSE(QFile::exists(w.f.folder.file(kAuditReportFile)));

  // Printing twice with the same review list must leave three rows in the table both times, so a
  // second save replaces the rows rather than adding to them.
  for (int save = 0; save < 2; ++save) {
    w.f.prompter.script(Button::Ok);
    print();
    EXPECT_EQ(w.f.prompter.shown().back().text, AuditReportSavedText());
    auto db = w.f.engine.defaultWorkspace().openDatabase(w.f.folder.file(kAuditReportFile));
    ASSERT_TRUE(db.ok());
    auto rs = db->openRecordset(kAuditReportTable);
    ASSERT_TRUE(rs.ok());
    ASSERT_EQ(rs->recordCount().valueOr(0), 3) << "the item row, S/T1 and SI Header of 0001/SN";
    auto field = [&rs](const char* name) { return rs->value(QLatin1String(name)).valueOr(dao::Value()); };
    EXPECT_EQ(field("AutoNumber").toLongOr(0), 1);
    EXPECT_EQ(field("Seq").toLongOr(0), 1);
    EXPECT_EQ(field("ARFromKEMB").toDoubleOr(0), -1234.5);
    EXPECT_EQ(field("ARFromGLSV").toDoubleOr(0), 1000);
    EXPECT_EQ(field("ARVariance").toDoubleOr(0), 234.5);
    EXPECT_TRUE(field("TAXFromGLSV").isNull());
    EXPECT_TRUE(field("TAXVariance").isNull());
    ASSERT_TRUE(rs->moveNext().ok());
    // Rows after the first belong to the same document but carry no Seq and an empty
    // TransactionNumber.
    EXPECT_TRUE(field("Seq").isNull());
    EXPECT_EQ(field("TransactionNumber").toTextOr(QStringLiteral("x")), QString());
    EXPECT_EQ(field("ItemCode").toTextOr(QString()), QStringLiteral("S/T1"));
    ASSERT_TRUE(rs->moveNext().ok());
    EXPECT_EQ(field("ItemCode").toTextOr(QString()), QStringLiteral("SI Header"));
    EXPECT_TRUE(field("ARFromGLSV").isNull());
    rs->close();
    db->close();
  }
  EXPECT_EQ(w.f.prompter.unexpected(), 0);
}

TEST_F(AuditWindowTest, AFailedSaveSaysSo) {
  twoDocuments();
  ASSERT_EQ(refresh(), AuditEnd::Completed);
  // Writing plain bytes where the report file goes makes the save fail, and the last prompt then
  // begins with the failure message.
  QFile junk(w.f.folder.file(kAuditReportFile));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a database");
  junk.close();
  w.f.prompter.script(Button::Ok);
  print();
  EXPECT_TRUE(w.f.prompter.shown().back().text.startsWith(QStringLiteral("Document(s) to Review could not be saved.")));
}

TEST_F(AuditWindowTest, ASecondRefreshWaitsAndClosingStopsTheRun) {
  twoDocuments();
  std::optional<std::optional<AuditEnd>> first;
  auto store = [](AuditWindowLogic& l, std::optional<std::optional<AuditEnd>>* out) -> QCoro::Task<> {
    *out = co_await l.refresh();
  };
  auto task = store(*logic, &first);
  ASSERT_TRUE(logic->running()) << "suspended at its first pass of events";
  // This second refresh is pumped to its end before close is called, and it yields nullopt rather
  // than a result.
  EXPECT_EQ(refresh(), std::nullopt);
  // Closing stops the suspended first run: it ends Stopped, running() turns false and the GL
  // history file can be opened alone again.
  logic->close();
  ASSERT_TRUE(test::PumpUntil([&] { return first.has_value(); }));
  EXPECT_EQ(*first, AuditEnd::Stopped);
  EXPECT_FALSE(logic->running());
  EXPECT_TRUE(w.glHistoryClosed());
}

TEST(AuditWindowPlaces, FollowTheOuterSize) {
  // The first argument drives the widths and lefts and the second the heights and tops, while the
  // third appears only in the period panel's width; with 11400 the grid is 11055 wide.
  const AuditWindowPlaces p = PlacesFor(11400, 7890, 8760);
  EXPECT_EQ(p.gridHeight, 7890 - 2070);
  EXPECT_EQ(p.gridWidth, 11400 - 345);
  EXPECT_EQ(p.periodPanelWidth, 8760 - 120 - 5160);
  EXPECT_EQ(p.counterTop, 7890 - 795);
  EXPECT_EQ(p.counterLeft, 11400 - 1680);
  EXPECT_EQ(p.logoLeft, 11400 - 2640);
  EXPECT_EQ(p.progressWidth, 11400 - 1680 - 105 - 2040);
}

}  // namespace
}  // namespace si::gl
