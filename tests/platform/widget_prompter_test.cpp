/*
 * Checks WidgetPrompter, which shows each prompt as a QMessageBox. notify opens a box and returns
 * at once. ask opens a box and returns a task that resumes with the clicked button, or with
 * NoButton if the box is destroyed unanswered. fatal shows a modal box, then runs the shutdown
 * callback and exits with code 1. Closed boxes are deleted later, so the tests flush deferred
 * deletions, and TearDown removes any box left open.
 */
#include "platform/ui/widget_prompter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace si::platform {
namespace {

QCoro::Task<> Collect(QCoro::Task<Button> task, std::optional<Button>& out) {
  out = co_await std::move(task);
}

// Lists only visible message boxes, so a box that is closed but not yet deleted does not count.
QList<QMessageBox*> OpenBoxes() {
  QList<QMessageBox*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes << box;
  }
  return boxes;
}

// Runs pending deferred deletions, which is the moment closed boxes actually go away.
void DeleteClosedBoxes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

Prompt Question() {
  Prompt p;
  p.text = QStringLiteral("Do you want to continue and re-start this computer ?");
  p.title = QStringLiteral("SI");
  p.icon = Icon::Question;
  p.buttons = Button::Yes | Button::No;
  p.preselected = Button::No;
  return p;
}

class WidgetPrompterTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Deletes boxes that a failing test left open, so the next test's count starts at zero.
    for (QMessageBox* box : OpenBoxes()) delete box;
    DeleteClosedBoxes();
  }
  WidgetPrompter prompter;
};

TEST_F(WidgetPrompterTest, NotifyShowsTheBoxAndReturnsAtOnce) {
  Prompt p;
  p.text = QStringLiteral("Connection refused");
  p.title = QStringLiteral("SI");
  p.icon = Icon::Warning;
  prompter.notify(p);
  const QList<QMessageBox*> boxes = OpenBoxes();
  ASSERT_EQ(boxes.size(), 1);
  QPointer<QMessageBox> box = boxes.front();
  EXPECT_EQ(box->text(), p.text);
  EXPECT_EQ(box->windowTitle(), p.title);
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  // Clicking Ok closes the box; after the flush, the QPointer shows that the box was deleted, not
  // merely hidden.
  box->button(QMessageBox::Ok)->click();
  DeleteClosedBoxes();
  EXPECT_TRUE(box.isNull());
}

TEST_F(WidgetPrompterTest, AskResumesWithTheButtonClicked) {
  std::optional<Button> answer;
  auto task = Collect(prompter.ask(Question()), answer);
  // The task is suspended on the open box, so no answer exists until a click.
  EXPECT_FALSE(answer.has_value());
  const QList<QMessageBox*> boxes = OpenBoxes();
  ASSERT_EQ(boxes.size(), 1);
  QMessageBox* box = boxes.front();
  // The preselected No is the box's default button.
  EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
  box->button(QMessageBox::Yes)->click();
  EXPECT_EQ(answer, Button::Yes);
  DeleteClosedBoxes();
  EXPECT_TRUE(OpenBoxes().isEmpty());
}

TEST_F(WidgetPrompterTest, EveryIconAndButtonIsTheMessageBoxOne) {
  const std::pair<Icon, QMessageBox::Icon> icons[] = {
      {Icon::NoIcon, QMessageBox::NoIcon},     {Icon::Information, QMessageBox::Information},
      {Icon::Warning, QMessageBox::Warning},   {Icon::Critical, QMessageBox::Critical},
      {Icon::Question, QMessageBox::Question},
  };
  for (const auto& [icon, shown] : icons) {
    Prompt p;
    p.icon = icon;
    prompter.notify(p);
    const QList<QMessageBox*> boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.front()->icon(), shown);
    // Deleted at once so that the next pass again finds exactly one box.
    delete boxes.front();
  }

  const std::pair<Button, QMessageBox::StandardButton> buttons[] = {
      {Button::Ok, QMessageBox::Ok},         {Button::Yes, QMessageBox::Yes},
      {Button::No, QMessageBox::No},         {Button::Retry, QMessageBox::Retry},
      {Button::Cancel, QMessageBox::Cancel},
  };
  Prompt all = Question();
  all.buttons = {};
  // Every button is offered together, and each pass preselects and clicks a different one,
  // checking the mapping into the box and the mapping of the clicked button back to the answer.
  for (const auto& [button, shown] : buttons) all.buttons |= button;
  for (const auto& [button, shown] : buttons) {
    all.preselected = button;
    std::optional<Button> answer;
    auto task = Collect(prompter.ask(all), answer);
    const QList<QMessageBox*> boxes = OpenBoxes();
    ASSERT_EQ(boxes.size(), 1);
    QMessageBox* box = boxes.front();
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No |
                                          QMessageBox::Retry | QMessageBox::Cancel);
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(shown));
    box->button(shown)->click();
    EXPECT_EQ(answer, button);
    DeleteClosedBoxes();
  }
}

TEST_F(WidgetPrompterTest, TwoQuestionsAreAnsweredIndependently) {
  std::optional<Button> first;
  std::optional<Button> second;
  auto t1 = Collect(prompter.ask(Question()), first);
  auto t2 = Collect(prompter.ask(Question()), second);
  QList<QMessageBox*> boxes = OpenBoxes();
  ASSERT_EQ(boxes.size(), 2);
  // Answer the second box opened first.
  QMessageBox* later = boxes[0]->isActiveWindow() ? boxes[0] : boxes[1];
  QMessageBox* earlier = later == boxes[0] ? boxes[1] : boxes[0];
  later->button(QMessageBox::No)->click();
  earlier->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  // The later box got No and the earlier box Yes, so different answers show that each click
  // reached the awaiter of its own question.
  EXPECT_NE(*first, *second);
}

TEST_F(WidgetPrompterTest, ABoxDestroyedUnansweredResumesWithNoButton) {
  std::optional<Button> answer;
  auto task = Collect(prompter.ask(Question()), answer);
  const QList<QMessageBox*> boxes = OpenBoxes();
  ASSERT_EQ(boxes.size(), 1);
  delete boxes.front();
  // Destroying the box without a click still resumes the task, with NoButton.
  EXPECT_EQ(answer, Button::NoButton);
}

TEST(WidgetPrompterDeathTest, FatalShowsTheBoxThenShutsDownAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Prompt p;
  p.text = QStringLiteral("Unable to continue.");
  p.icon = Icon::Critical;
  // The zero-delay timer runs inside fatal's modal loop, and exiting with 3 when no modal box is
  // up stops that case from passing as exit code 1. The expected output needs the box text before
  // the callback's line.
  EXPECT_EXIT(
      {
        WidgetPrompter prompter(nullptr, [] { std::fputs("listeners closed\n", stderr); });
        QTimer::singleShot(0, [] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (box == nullptr) std::_Exit(3);
          std::fprintf(stderr, "box: %s\n", qPrintable(box->text()));
          box->button(QMessageBox::Ok)->click();
        });
        prompter.fatal(p);
      },
      ::testing::ExitedWithCode(1), "box: Unable to continue\\.\nlisteners closed");
}

}  // namespace
}  // namespace si::platform
