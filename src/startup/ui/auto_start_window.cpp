/*
 * Builds the auto-start dialog: two read-only boxes with the current entries, three radio options,
 * and Save and Cancel. All of these are filled from AutoStart's Show at construction. Cancel
 * rejects. Save launches a coroutine through the command launcher that asks for confirmation, maps
 * the checked option to an AutoStartOption, saves it through AutoStart and accepts.
 */
#include "startup/ui/auto_start_window.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/prompter.h"
#include "startup/auto_start.h"
#include "startup/command_launcher.h"

namespace si::startup::ui {

namespace {

// A read-only, always-scrolling box capped at 60 pixels for one stored entry.
QPlainTextEdit* EntryBox(QWidget* parent) {
  auto* box = new QPlainTextEdit(parent);
  box->setReadOnly(true);
  box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  box->setMaximumHeight(60);
  return box;
}

}  // namespace

AutoStartSettingWindow::AutoStartSettingWindow(AutoStart& logic, platform::Prompter& prompter,
                                               CommandLauncher& launcher, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      logic_(logic),
      prompter_(prompter),
      launcher_(launcher) {
  setWindowTitle(QStringLiteral("Auto-Start Setting"));
  auto* layout = new QVBoxLayout(this);

  auto* current = new QGroupBox(QStringLiteral("Current Auto-Start Setting as"), this);
  auto* currentLayout = new QVBoxLayout(current);
  currentLayout->addWidget(new QLabel(QStringLiteral("Highest-Priority filename and location :"), current));
  text1_ = EntryBox(current);
  currentLayout->addWidget(text1_);
  currentLayout->addWidget(new QLabel(QStringLiteral("Regular Priority filename and location :"), current));
  text2_ = EntryBox(current);
  currentLayout->addWidget(text2_);
  layout->addWidget(current);

  auto* choice = new QGroupBox(QStringLiteral("Please select your Start-Up Priority "), this);
  auto* choiceLayout = new QHBoxLayout(choice);
  options_ = {new QRadioButton(QStringLiteral("Highest-Priority"), choice),
              new QRadioButton(QStringLiteral("&Regular Priority"), choice),
              new QRadioButton(QStringLiteral("&N o n e"), choice)};
  for (QRadioButton* option : options_) choiceLayout->addWidget(option);
  layout->addWidget(choice);

  auto* explanation = new QLabel(
      QStringLiteral(
          "This facility will make QOV(R) Module runs automatically when Windows Operating System Start-Up"),
      this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);

  auto* buttons = new QHBoxLayout;
  save_ = new QPushButton(QStringLiteral("&Save Setting"), this);
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  buttons->addWidget(save_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  // Fixed to the size hint before the texts are filled, so long entries scroll instead of growing
  // the dialog.
  setFixedSize(sizeHint());

  const AutoStartEntries entries = logic_.Show();
  text1_->setPlainText(entries.highestPriority);
  text2_->setPlainText(entries.regularPriority);
  // The selected value indexes the options directly, so it must convert to 0, 1 or 2 in the order
  // Highest, Regular, None.
  options_[static_cast<size_t>(entries.selected)]->setChecked(true);

  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  connect(save_, &QPushButton::clicked, this, &AutoStartSettingWindow::saveClicked);
}

void AutoStartSettingWindow::saveClicked() {
  // Disabled so a second click cannot start a second confirmation while one waits.
  save_->setEnabled(false);
  // Tracks whether the dialog is destroyed during the question; if it is, the coroutine touches no
  // member.
  QPointer<AutoStartSettingWindow> window(this);
  launcher_.launch(QStringLiteral("auto-start save"), [this, window]() -> QCoro::Task<> {
    platform::Prompt question;
    question.text = QStringLiteral("Are you sure to save this setting ?");
    question.icon = platform::Icon::Question;
    question.buttons = platform::Button::Ok | platform::Button::Cancel;
    question.preselected = platform::Button::Ok;
    const auto answer = co_await prompter_.ask(question);
    if (!window) co_return;
    // Re-enabled on either answer, so a declined confirmation lets the user save again.
    save_->setEnabled(true);
    if (answer != platform::Button::Ok) co_return;
    // Starts at HighestPriority, so when neither of the other two options is checked, the highest
    // priority is saved.
    AutoStartOption option = AutoStartOption::HighestPriority;
    if (options_[1]->isChecked()) option = AutoStartOption::RegularPriority;
    if (options_[2]->isChecked()) option = AutoStartOption::None;
    logic_.Save(option);
    // Accepts only after the save call has returned.
    accept();
  });
}

}  // namespace si::startup::ui
