// A start that ends before any window of the server opens, with windows: its reason is a message box,
// and the start goes on to its end only once the operator has closed it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "app/ui/application.h"

namespace si::app::ui {
namespace {

QList<QMessageBox*> OpenBoxes() {
  QList<QMessageBox*> boxes;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) boxes << box;
  }
  return boxes;
}

platform::Prompt Refusal() {
  platform::Prompt refusal;
  refusal.text = QStringLiteral("A restore did not end.\r\nThe list of its moves: /site/BAK-KEMB/list");
  refusal.title = QStringLiteral("The server cannot start");
  refusal.icon = platform::Icon::Critical;
  return refusal;
}

TEST(ShowBeforeTheEndTest, WithWindowsTheBoxStaysUntilTheOperatorClosesIt) {
  int shown = 0;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Runs once the box waits for its answer: the operator reads it and clicks OK. Without a box the
  // loop ends all the same, so the test never hangs.
  QTimer::singleShot(0, [&] {
    const QList<QMessageBox*> boxes = OpenBoxes();
    shown = static_cast<int>(boxes.size());
    if (boxes.isEmpty()) {
      QCoreApplication::exit(0);
      return;
    }
    text = boxes.front()->text();
    icon = boxes.front()->icon();
    boxes.front()->button(QMessageBox::Ok)->click();
  });
  ShowBeforeTheEnd(false, Refusal());
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(text.toStdString(), Refusal().text.toStdString());
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_TRUE(OpenBoxes().isEmpty());
  EXPECT_TRUE(QApplication::quitOnLastWindowClosed()) << "set back for the windows to come";

  ShowBeforeTheEnd(true, Refusal());
  EXPECT_TRUE(OpenBoxes().isEmpty()) << "headless: the log says it, no box";
}

}  // namespace
}  // namespace si::app::ui
