/*
 * Tests the tips file's maintenance window and its tip-of-the-day rotation against a fixture
 * database. TipsTest opens the tips file through the fixture's protocol and reads or writes its
 * DateCounter row, whose LastDisplay, IntervalMethod and LastRecNo decide which tip shows. Loading
 * WordsMaintenance makes the file and that row. Tests then add tips through it and set the counter
 * before each TipOfTheDay load. The fixture's prompter records every message a user would have
 * seen, so tests check the last one or compare counts.
 */
#include <gtest/gtest.h>

#include "dao/recordset.h"
#include "support/database_fixture.h"
#include "text/day_serial.h"
#include "text/number_text.h"
#include "tools/tips_file.h"
#include "tools/tips_windows_logic.h"

namespace si::tools {
namespace {

// A fixed working day; workingDate below is its day number as stored in LastDisplay.
const QDate kWorkingDay(2024, 3, 10);

class TipsTest : public ::testing::Test {
 protected:
  dao::Database tipsFile() {
    auto db = OpenTipsFile(*f.protocol);
    EXPECT_TRUE(db.ok());
    return *db;
  }
  // DateCounter's row: LastDisplay, IntervalMethod, LastRecNo.
  std::tuple<double, int, int> counter() {
    dao::Database db = tipsFile();
    auto rs = db.openRecordset(kDateCounterTable);
    EXPECT_TRUE(rs.ok() && !rs->eof());
    return {rs->value("LastDisplay")->toDoubleOr(), rs->value("IntervalMethod")->toLongOr(),
            rs->value("LastRecNo")->toLongOr()};
  }
  void setCounter(double lastDisplay, int interval, int lastRecNo) {
    dao::Database db = tipsFile();
    auto rs = db.openRecordset(kDateCounterTable);
    ASSERT_TRUE(rs.ok());
    // The row is edited in place: edit, then the three setValue calls, then update. It must
    // already exist, so WordsMaintenance::Load must have run first.
    ASSERT_TRUE(rs->edit().ok());
    ASSERT_TRUE(rs->setValue("LastDisplay", dao::Value::date(lastDisplay)).ok());
    ASSERT_TRUE(rs->setValue("IntervalMethod", dao::Value::integer(interval)).ok());
    ASSERT_TRUE(rs->setValue("LastRecNo", dao::Value::integer(lastRecNo)).ok());
    ASSERT_TRUE(rs->update().ok());
  }
  // Tips numbered as given, each word "W<n>".
  void addTips(WordsMaintenance& words, std::initializer_list<int> numbers) {
    for (int n : numbers) {
      words.AddNew();
      words.recordNumber = QString::number(n);
      // Word 0 has blanks around it and is expected back trimmed as "W<n>\nline". Word 2, "L<n>",
      // is the one the rotation tests read.
      words.words = {"  W" + QString::number(n) + "\nline  ", "", "L" + QString::number(n), "", "", ""};
      ASSERT_TRUE(words.Save().ok());
    }
  }

  test::DatabaseFixture f;
  double workingDate = text::DayNumber(kWorkingDay);
};

TEST_F(TipsTest, TheWordsWindowMakesTheFileAndFindsPagesAndSavesTips) {
  WordsMaintenance words(*f.protocol, f.prompter, workingDate);
  ASSERT_TRUE(words.Load().ok());
  EXPECT_EQ(words.recordNumber, "1");
  // A fresh file sets LastDisplay one day before the working day, a daily interval (1) and no tip
  // shown yet (0). So the first TipOfTheDay load steps to tip 1.
  EXPECT_EQ(counter(), std::make_tuple(workingDate - 1, 1, 0));

  words.recordNumber = "1";
  words.Find();
  EXPECT_EQ(f.prompter.shown().back().text, "No Records Found.") << "an empty table";
  const int shownBefore = f.prompter.shown().size();
  // With nothing pending, Save returns ok and shows no prompt.
  EXPECT_TRUE(words.Save().ok());
  EXPECT_EQ(f.prompter.shown().size(), shownBefore) << "nothing pending, nothing done";

  addTips(words, {1, 2, 3, 4, 5});
  // After five saves the box proposes the count plus one.
  EXPECT_EQ(words.recordNumber, "6");
  struct Case {
    const char* box;
    void (WordsMaintenance::*step)();
    QString number;  // the box afterwards; empty: "No Records Found."
  };
  // Next from 5 wraps to 1, and Previous from 1 stays at 1. Find 0 finds nothing, while Find 7,
  // above the count of 5, falls back to 1. "3x" and "1 Or 1=1" are read as numbers 3 and 1 through
  // ParseNumber, and the box keeps the text as typed.
  for (const Case& c :
       {Case{"5", &WordsMaintenance::Next, "1"}, Case{"1", &WordsMaintenance::Previous, "1"},
        Case{"0", &WordsMaintenance::Find, ""}, Case{"7", &WordsMaintenance::Find, "1"},
        Case{"3x", &WordsMaintenance::Find, "3x"}, Case{"1 Or 1=1", &WordsMaintenance::Find, "1 Or 1=1"}}) {
    words.recordNumber = c.box;
    const int shown = f.prompter.shown().size();
    (words.*c.step)();
    if (c.number.isEmpty()) {
      EXPECT_EQ(f.prompter.shown().back().text, "No Records Found.") << c.box;
      EXPECT_EQ(words.pending(), WordsMaintenance::Pending::None) << c.box;
      continue;
    }
    EXPECT_EQ(f.prompter.shown().size(), shown) << c.box;
    EXPECT_EQ(words.recordNumber, c.number) << c.box;
    EXPECT_EQ(words.words[0], "W" + QString::number(text::ParseNumber(c.number)) + "\nline") << c.box;
    EXPECT_EQ(words.words[1], "") << "one blank stored, shown trimmed";
  }

  // A found tip saved under another number is renumbered; the box then proposes the count plus one.
  words.recordNumber = "2";
  words.Find();
  // Tip 2, found and saved under 9, is renumbered. The count stays 5, so the box proposes 6 again.
  words.recordNumber = "9";
  ASSERT_TRUE(words.Save().ok());
  EXPECT_EQ(words.recordNumber, "6");
  words.recordNumber = "9";
  // Find goes by the count rather than by stored numbers, yet TipWithNumber below still finds the
  // renumbered tip under 9.
  words.Find();
  EXPECT_EQ(words.recordNumber, "1") << "9 is above the count of 5";
  dao::Database db = tipsFile();
  auto nine = TipWithNumber(db, 9);
  ASSERT_TRUE(nine.ok() && nine->has_value());
  EXPECT_EQ((**nine)[0], "W2\nline");
}

TEST_F(TipsTest, TheTipAdvancesOneStepADayOrAWeek) {
  struct Case {
    const char* what;
    int interval;
    int lastRecNo;
    int lastDisplayDaysAgo;
    int shown;  // the tip shown, and LastRecNo afterwards
    bool stepped;
  };
  // Interval 1 is daily and 0 weekly. A daily gap of five days steps only once (2 to 3), and after
  // the last tip it wraps to 1. Weekly needs seven days. A negative gap, the clock gone back,
  // never steps.
  const Case cases[] = {
      {"new file, first day", 1, 0, 1, 1, true},
      {"daily, same day", 1, 2, 0, 2, false},
      {"daily, several days away: one step", 1, 2, 5, 3, true},
      {"daily, after the last", 1, 3, 1, 1, true},
      {"weekly, six days", 0, 2, 6, 2, false},
      {"weekly, seven days", 0, 2, 7, 3, true},
      {"the clock went back", 1, 2, -3, 2, false},
  };
  {
    WordsMaintenance words(*f.protocol, f.prompter, workingDate);
    ASSERT_TRUE(words.Load().ok());
    addTips(words, {1, 2, 3});
  }
  for (const Case& c : cases) {
    const double lastDisplay = workingDate - c.lastDisplayDaysAgo;
    setCounter(lastDisplay, c.interval, c.lastRecNo);
    TipOfTheDay tip(*f.protocol, f.prompter);
    const auto shown = tip.Load(kWorkingDay);
    ASSERT_TRUE(shown.has_value()) << c.what;
    EXPECT_EQ((*shown)[2], "L" + QString::number(c.shown)) << c.what;
    // LastDisplay moves to the working day only when the tip stepped. LastRecNo always ends as the
    // tip shown.
    EXPECT_EQ(counter(), std::make_tuple(c.stepped ? workingDate : lastDisplay, c.interval, c.shown))
        << c.what;
  }
  // Next pages without touching the rotation, and comes back to 1 after the last.
  setCounter(workingDate, 1, 2);
  TipOfTheDay tip(*f.protocol, f.prompter);
  ASSERT_TRUE(tip.Load(kWorkingDay).has_value());
  // From tip 2, Next gives 3 and then wraps to 1, leaving the stored counter as it was.
  EXPECT_EQ((*tip.Next())[2], "L3");
  EXPECT_EQ((*tip.Next())[2], "L1");
  EXPECT_EQ(counter(), std::make_tuple(workingDate, 1, 2));
}

TEST_F(TipsTest, AFileWithoutTablesCannotShowATip) {
  TipOfTheDay tip(*f.protocol, f.prompter);
  // No WordsMaintenance load came first, so the file has no tables. Load returns nothing and shows
  // this prompt.
  EXPECT_FALSE(tip.Load(kWorkingDay).has_value());
  EXPECT_EQ(f.prompter.shown().back().text,
            "Unable to Show Tips Of The Day. Your File Extention is not matched.");
}

}  // namespace
}  // namespace si::tools
