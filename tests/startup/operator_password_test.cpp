/*
 * Tests two guards that run before protected commands. The first is AskOperatorPassword, driven
 * from a table of login passwords and scripted entries. The second is CurrentWeekGuard, which
 * checks that the current week has a period code. Each case gets a fresh asker and prompter, so
 * the exact messages and the number of tries can be compared.
 */
#include <gtest/gtest.h>

#include "database/current_period.h"
#include "platform/scripted_prompter.h"
#include "startup/operator_password.h"
#include "startup_fixture.h"

namespace si::startup {
namespace {

using test::RunTask;

TEST(OperatorPasswordTest, TriesAndOutcomes) {
  // One scenario: login is the stored password, typed holds the entries in order, granted is the
  // expected result, and messages lists every prompt text in order.
  struct Case {
    const char* name;
    QString login;
    QStringList typed;  // "<cancel>" cancels
    bool granted;
    QStringList messages;
  } cases[] = {
      {"empty login: granted without asking", QString(), {}, true, {}},
      {"right at once", QStringLiteral("pw"), {QStringLiteral("pw")}, true, {}},
      {"blanks around the entry", QStringLiteral("pw"), {QStringLiteral("  pw ")}, true, {}},
      {"case counts",
       QStringLiteral("pw"),
       {QStringLiteral("PW"), QStringLiteral("<cancel>")},
       false,
       {QStringLiteral("Wrong password !")}},
      {"three wrong, then right",
       QStringLiteral("pw"),
       {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("pw")},
       true,
       {QStringLiteral("Wrong password !"), QStringLiteral("Wrong password !"),
        QStringLiteral("Wrong password !")}},
      {"four wrong",
       QStringLiteral("pw"),
       {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
       false,
       {QStringLiteral("Wrong password !"), QStringLiteral("Wrong password !"),
        QStringLiteral("Wrong password !"),
        QStringLiteral(
            "Sorry, You have made more than 3 times a 'Wrong Password' !.\r\nUnable to continue.")}},
      {"cancel refuses without a message", QStringLiteral("pw"), {QStringLiteral("<cancel>")}, false, {}},
  };
  // Traced for four wrong entries: each of the first three shows Wrong password !, and the fourth
  // ends the asking with the more-than-3-times message instead. For the same reason, three wrong
  // entries followed by the right one are still granted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedPasswordAsker asker;
    platform::ScriptedPrompter prompter;
    for (const QString& entry : c.typed) {
      if (entry == QLatin1String("<cancel>")) {
        asker.cancel();
      } else {
        // Entries are trimmed before the asker returns them, as the password form trims what it
        // hands back.
        asker.type(entry.trimmed());
      }
    }
    EXPECT_EQ(RunTask(AskOperatorPassword(c.login, asker, prompter)), c.granted);
    QStringList messages;
    for (const platform::Prompt& p : prompter.shown()) messages << p.text;
    EXPECT_EQ(messages, c.messages);
    // A pending count of 0 means every scripted entry was used, and an unexpected count of 0 means
    // nothing was asked beyond the script, so the number of tries is checked exactly.
    EXPECT_EQ(asker.pending(), 0);
    EXPECT_EQ(asker.unexpected(), 0);
  }
}

TEST(CurrentWeekGuardTest, NeedsThePeriodCodeOfTheCurrentWeek) {
  platform::ScriptedPrompter prompter;
  database::CurrentPeriod period;
  // A default period fails and shows a warning carrying the text the guard was given.
  EXPECT_FALSE(CurrentWeekGuard(period, kNotConnectedBackupText, prompter));
  ASSERT_EQ(prompter.shown().size(), 1);
  EXPECT_EQ(prompter.shown()[0].text,
            QStringLiteral("This Module is not well-connected. Unable to BackUp And Restore."));
  EXPECT_EQ(prompter.shown()[0].icon, platform::Icon::Warning);

  // Week 2 reads ClosingGroupPeriodCodes[1]. With only [0] set the guard still fails and shows a
  // second message; once [1] is set it passes with no new message, so the count stays at 2.
  period.LocalPeriodWeek = 2;
  period.ClosingGroupPeriodCodes[0] = QStringLiteral("20260301");
  EXPECT_FALSE(CurrentWeekGuard(period, kNotConnectedText, prompter));
  period.ClosingGroupPeriodCodes[1] = QStringLiteral("20260302");
  EXPECT_TRUE(CurrentWeekGuard(period, kNotConnectedText, prompter));
  EXPECT_EQ(prompter.shown().size(), 2);
}

}  // namespace
}  // namespace si::startup
