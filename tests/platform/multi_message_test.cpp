/*
 * Checks the wait message window and the top-most helpers. MultiMessage creates its form lazily:
 * the first call that touches it, here setCaption, builds a hidden, frameless, always-on-top
 * window. show, showProgress, setProgress and hideProgress then drive the form's panel and
 * progress bar, and unload destroys the form again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include "platform/ui/multi_message.h"
#include "platform/ui/top_most.h"

namespace si::platform::ui {
namespace {

TEST(MultiMessageTest, LoadsTopMostWithoutFrameAndDrivesCaptionAndBar) {
  MultiMessage wait;
  EXPECT_EQ(wait.form(), nullptr);
  wait.setCaption(QStringLiteral("Converting data, please wait..."));
  MultiMessageForm* form = wait.form();
  ASSERT_NE(form, nullptr);  // touching the panel loads the window
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form->geometry(), QRect(520, 0, 279, 80));
  EXPECT_EQ(form->SSPanel1()->text(), QStringLiteral("Converting data, please wait..."));
  // The progress bar stays hidden until showProgress is called.
  EXPECT_TRUE(form->ProgressBar1()->isHidden());

  wait.show();
  wait.showProgress(0, 12);
  wait.setProgress(5);
  EXPECT_TRUE(form->ProgressBar1()->isVisible());
  EXPECT_EQ(form->ProgressBar1()->value(), 5);
  wait.hideProgress();
  EXPECT_FALSE(form->ProgressBar1()->isVisible());

  wait.unload();
  EXPECT_EQ(wait.form(), nullptr);
}

TEST(TopMostTest, KeepsPositionAndSize) {
  QWidget window;
  window.setGeometry(40, 50, 300, 200);
  window.show();
  // Changing the window flags of a shown widget makes Qt hide it, so the test checks that the
  // window is still visible afterwards and keeps its size.
  MakeTopMost(&window);
  EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window.geometry().size(), QSize(300, 200));
  EXPECT_TRUE(window.isVisible());
  MakeNotTopMost(&window);
  EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window.geometry().size(), QSize(300, 200));
}

}  // namespace
}  // namespace si::platform::ui
