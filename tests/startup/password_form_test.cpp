/*
 * Drives the password dialog with real key and mouse events. It covers the login layout with one
 * masked box, the new-password layout with a confirmation box, the reminder shown after the
 * reminder word, and whether every caption fits. A scripted prompter receives the dialog's error
 * messages, so they can be checked without a modal box.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/scripted_prompter.h"
#include "startup/ui/password_form.h"

namespace si::startup::ui {
namespace {

TEST(PasswordFormTest, LoginLayoutHasOneBoxAndHandsBackTheTrimmedPassword) {
  platform::ScriptedPrompter prompter;
  PasswordForm form(PasswordRequest{}, QString(), prompter);
  form.show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Password by Marvane International"));
  EXPECT_EQ(form.Label1()->text(), QStringLiteral("Type your PASSWORD here"));
  EXPECT_FALSE(form.Text1(1)->isVisible());
  EXPECT_EQ(form.Text1(0)->echoMode(), QLineEdit::Password);
  // Blanks and a plus are typed. The plus never reaches the box, and the blanks stay until Ok,
  // where typed() returns the text trimmed.
  QTest::keyClicks(form.Text1(0), QStringLiteral(" a+b "));
  EXPECT_EQ(form.Text1(0)->text(), QStringLiteral(" ab "));  // "+" is dropped
  QTest::mouseClick(form.Command1(), Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.typed(), QStringLiteral("ab"));
  EXPECT_FALSE(form.cancelled());
}

TEST(PasswordFormTest, DifferentReconfirmationKeepsTheDialogOpen) {
  platform::ScriptedPrompter prompter;
  PasswordRequest request;
  request.mode = PasswordFormMode::NewPassword;
  PasswordForm form(request, QString(), prompter);
  form.show();
  EXPECT_EQ(form.Label1()->text(), QStringLiteral("Enter NEW Password here"));
  EXPECT_EQ(form.Label2()->text(), QStringLiteral("Re-Confirm your NEW Password"));
  QTest::keyClicks(form.Text1(0), QStringLiteral("one"));
  QTest::keyClicks(form.Text1(1), QStringLiteral("two"));
  // Different entries show a critical message and keep the dialog open. The same entry in both
  // boxes then accepts.
  QTest::mouseClick(form.Command1(), Qt::LeftButton);
  EXPECT_TRUE(form.isVisible());
  ASSERT_EQ(prompter.shown().size(), 1);
  EXPECT_EQ(prompter.shown()[0].text, QStringLiteral("Your NEW Password & Re-Confirm is different !"));
  EXPECT_EQ(prompter.shown()[0].icon, platform::Icon::Critical);

  form.Text1(1)->clear();
  QTest::keyClicks(form.Text1(1), QStringLiteral("one"));
  QTest::mouseClick(form.Command1(), Qt::LeftButton);
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.typed(), QStringLiteral("one"));
}

TEST(PasswordFormTest, ReminderWordThenAnyKeyShowsTheReminderAndEscCancels) {
  platform::ScriptedPrompter prompter;
  PasswordForm form(PasswordRequest{}, QStringLiteral("my cat's name"), prompter);
  form.show();
  // The reminder word types into the box like any text. The next key shows the reminder and
  // empties the box, and the key after that hides the reminder again.
  QTest::keyClicks(form.Text1(0), QStringLiteral("MorLup"));
  EXPECT_TRUE(form.Label3()->text().isEmpty());
  QTest::keyClick(form.Text1(0), Qt::Key_X);
  EXPECT_EQ(form.Label3()->text(), QStringLiteral("my cat's name"));
  EXPECT_TRUE(form.Text1(0)->text().isEmpty());
  QTest::keyClick(form.Text1(0), Qt::Key_A);
  EXPECT_TRUE(form.Label3()->text().isEmpty());
  // Esc rejects the dialog and leaves typed() empty.
  QTest::keyClick(form.Text1(0), Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(form.cancelled());
  EXPECT_TRUE(form.typed().isEmpty());
}

TEST(PasswordFormTest, EveryCaptionFitsItsPlace) {
  platform::ScriptedPrompter prompter;
  for (const PasswordFormMode mode : {PasswordFormMode::Login, PasswordFormMode::NewPassword}) {
    PasswordRequest request;
    request.mode = mode;
    // The same long label is set in both layouts, and each label's text width must not exceed the
    // label's own width. The form is never shown, so the widths come from its layout alone.
    request.label = QStringLiteral("Enter your CURRENT Password here");
    PasswordForm form(request, QString(), prompter);
    for (const QLabel* label : {form.Label1(), form.Label2()}) {
      EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
          << label->text().toStdString();
    }
  }
}

}  // namespace
}  // namespace si::startup::ui
