/*
 * Builds three dialogs. The tip of the day window owns a TipOfTheDay, is made only when it yields
 * a tip, deletes itself on close, and its Next replaces the six captions. The words maintenance
 * window borrows a WordsMaintenance: each button copies the boxes into it, runs its step and
 * copies the result back. The consolidation window lists formats and checks a typed file name
 * through CheckImportFile.
 */
#include "tools/ui/tips_windows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "tools/consolidation.h"

namespace si::tools::ui {

// Loads before building anything, so no window is made when there is no tip; the window owns the
// logic and deletes itself on close, so the caller never deletes it.
TipsOfTheDayWindow* TipsOfTheDayWindow::Open(database::OpenProtocol& protocol, platform::Prompter& prompter,
                                             const QDate& today, const QString& version, QWidget* parent) {
  auto logic = std::make_unique<TipOfTheDay>(protocol, prompter);
  const std::optional<TipWords> tip = logic->Load(today);
  if (!tip) return nullptr;
  auto* window = new TipsOfTheDayWindow(std::move(logic), version, parent);
  // show here is the TipWords overload, so the dialog itself appears through QDialog::show; the
  // stay-on-top flag is set before that, as changing flags on a shown window hides it.
  window->show(*tip);
  window->setWindowFlag(Qt::WindowStaysOnTopHint);
  window->QDialog::show();
  return window;
}

TipsOfTheDayWindow::TipsOfTheDayWindow(std::unique_ptr<TipOfTheDay> logic, const QString& version,
                                       QWidget* parent)
    : QDialog(parent), logic_(std::move(logic)) {
  setWindowTitle(QStringLiteral("Tips Of The Day"));
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Version : ") + version, this));
  for (std::size_t i = 0; i < captions_.size(); ++i) {
    captions_[i] = new QLabel(this);
    captions_[i]->setWordWrap(true);
    // Even captions are the three words, odd ones their sources, aligned right.
    if (i % 2 == 0) {
      captions_[i]->setFont(QFont(QStringLiteral("Bookman Old Style"), 10));
    } else {
      captions_[i]->setAlignment(Qt::AlignRight);
    }
    // The word and its local wording show; the sources and the company's word stay hidden.
    captions_[i]->setVisible(i == 0 || i == 2);
    layout->addWidget(captions_[i]);
  }
  auto* buttons = new QHBoxLayout;
  auto* next = new QPushButton(QStringLiteral("&N e x t"), this);
  auto* close = new QPushButton(QStringLiteral("&C l o s e"), this);
  buttons->addWidget(next);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  connect(next, &QPushButton::clicked, this, [this] {
    // nullopt leaves the shown tip as it is.
    if (const auto tip = logic_->Next()) show(*tip);
  });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
}

void TipsOfTheDayWindow::show(const TipWords& words) {
  // Caption i takes words[i], hidden ones included.
  for (std::size_t i = 0; i < captions_.size(); ++i) captions_[i]->setText(words[i]);
}

WordsMaintenanceWindow::WordsMaintenanceWindow(WordsMaintenance& logic, std::function<void()> showTip,
                                               QWidget* parent)
    : QDialog(parent), logic_(logic) {
  setWindowTitle(QStringLiteral("Word's Maintenance"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Record Number : "), this));
  number_ = new QLineEdit(this);
  // Three characters: up to "999", or "-99".
  number_->setMaxLength(3);
  number_->setAlignment(Qt::AlignCenter);
  top->addWidget(number_);
  // Each button copies the boxes into the logic, runs its step and copies the logic back, so the
  // step sees what was typed and the boxes show what it left.
  const auto button = [&](const QString& caption, std::function<void()> act) {
    auto* b = new QPushButton(caption, this);
    top->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, act] {
      fromBoxes();
      act();
      toBoxes();
    });
  };
  button(QStringLiteral("&F i n d"), [this] { logic_.Find(); });
  button(QStringLiteral("&N e x t"), [this] { logic_.Next(); });
  button(QStringLiteral("&Previous"), [this] { logic_.Previous(); });
  button(QStringLiteral("&Add New Record"), [this] { logic_.AddNew(); });
  auto* show = new QPushButton(QStringLiteral("Show &Tip"), this);
  top->addWidget(show);
  // The tip window is the caller's to open; this window only calls showTip.
  connect(show, &QPushButton::clicked, this, [showTip] { showTip(); });
  layout->addLayout(top);

  auto* columns = new QGridLayout;
  const QString headings[3] = {QStringLiteral("Original GOD's Word :"), QStringLiteral("Local GOD's Word :"),
                               QStringLiteral("Compay's Word :")};
  for (int c = 0; c < 3; ++c) {
    columns->addWidget(new QLabel(headings[c], this), 0, c);
    // Column c holds words[2c] in its text box and words[2c + 1] in its source line.
    words_[static_cast<std::size_t>(c)] = new QPlainTextEdit(this);
    columns->addWidget(words_[static_cast<std::size_t>(c)], 1, c);
    auto* source = new QHBoxLayout;
    source->addWidget(new QLabel(QStringLiteral("Source :"), this));
    sources_[static_cast<std::size_t>(c)] = new QLineEdit(this);
    sources_[static_cast<std::size_t>(c)]->setMaxLength(50);
    source->addWidget(sources_[static_cast<std::size_t>(c)]);
    columns->addLayout(source, 2, c);
  }
  layout->addLayout(columns);
  daily_ = new QCheckBox(
      QStringLiteral("Daily Change (Check means Daily, otherwise UnCheck means Weekly Change)"), this);
  // Checked at start, as the logic's daily also starts true.
  daily_->setChecked(true);
  layout->addWidget(daily_);
  auto* bottom = new QHBoxLayout;
  auto* exit = new QPushButton(QStringLiteral("&E x i t"), this);
  auto* save = new QPushButton(QStringLiteral("&S a v e"), this);
  bottom->addWidget(exit);
  bottom->addWidget(save);
  layout->addLayout(bottom);
  connect(exit, &QPushButton::clicked, this, &QDialog::accept);
  // Save's status is dropped; on a failure the logic keeps the record, so toBoxes puts the typed
  // text back.
  connect(save, &QPushButton::clicked, this, [this] {
    fromBoxes();
    (void)logic_.Save();
    toBoxes();
  });
  for (auto* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  // Shows whatever the logic holds when the window is made.
  toBoxes();
}

void WordsMaintenanceWindow::fromBoxes() {
  logic_.recordNumber = number_->text();
  for (std::size_t c = 0; c < 3; ++c) {
    // Words are cut to 255 characters here; sources are held to 50 by their boxes.
    logic_.words[c * 2] = words_[c]->toPlainText().left(255);
    logic_.words[c * 2 + 1] = sources_[c]->text();
  }
  // Read here only: toBoxes never sets the check box, so it keeps what the user chose.
  logic_.daily = daily_->isChecked();
}

void WordsMaintenanceWindow::toBoxes() {
  number_->setText(logic_.recordNumber);
  for (std::size_t c = 0; c < 3; ++c) {
    words_[c]->setPlainText(logic_.words[c * 2]);
    sources_[c]->setText(logic_.words[c * 2 + 1]);
  }
}

ConsolidationWindow::ConsolidationWindow(QString programFolder, platform::Prompter& prompter, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Import DATA from Others (CONSOLIDATION)"));
  auto* layout = new QHBoxLayout(this);
  auto* formats = new QGroupBox(QStringLiteral("Select your Data Format"), this);
  auto* list = new QVBoxLayout(formats);
  const char* const captions[] = {"QOV(R) System Format",         "Lumera(R) Professional Package Format",
                                  "Lotus Notes Version",          "Microsoft Excel Version 7 and previous",
                                  "Microsoft Excel Version 2000", "Microsoft Word Version 7 and previous",
                                  "Microsoft Word Version 2000",  "Microsoft WordPad",
                                  "IUS Software Package",         "Dac Easy Package",
                                  "Other Text File Format"};
  for (const char* caption : captions) {
    auto* option = new QRadioButton(QString::fromLatin1(caption), formats);
    // Only the first option starts checked, since the list is empty only before it is added.
    option->setChecked(list->count() == 0);
    list->addWidget(option);
  }
  layout->addWidget(formats);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("Please enter filename :"), this));
  auto* name = new QLineEdit(this);
  name->setAlignment(Qt::AlignCenter);
  right->addWidget(name);
  for (const char* note : {"Data-Format is a key to link with other format which created by other software "
                           "package. QOV(R) will verify "
                           "all data to be imported.",
                           "IMPORTANT : You must prepare for FULL-MANUAL VERIFICATION on all Imported-Data "
                           "which will be CONSOLIDATED "
                           "into this System."}) {
    auto* label = new QLabel(QString::fromLatin1(note), this);
    label->setWordWrap(true);
    right->addWidget(label);
  }
  auto* close = new QPushButton(QStringLiteral("&C l o s e"), this);
  right->addWidget(close);
  layout->addLayout(right);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  for (auto* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  // prompter is held by reference and must outlive the window; programFolder is copied into the
  // handler. A prompt comes back only when CheckImportFile has one, and only then is it shown.
  connect(name, &QLineEdit::returnPressed, this, [name, programFolder, &prompter] {
    if (const auto prompt = CheckImportFile(programFolder, name->text())) prompter.notify(*prompt);
  });
}

}  // namespace si::tools::ui
