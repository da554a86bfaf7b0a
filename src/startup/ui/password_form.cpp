/*
 * Builds the password dialog and the asker that shows it. The constructor places two captions, two
 * masked boxes, a hint label and two buttons at fixed twip positions, and hides the second box and
 * caption in login mode. Key presses in either box pass through eventFilter: it hands single
 * characters to PasswordKeyPress and acts on the outcome. OK runs AcceptPassword on both boxes.
 * WidgetPasswordAsker creates a form that deletes itself on close, awaits its finish, and reads
 * typed() and cancelled() only if the form still exists.
 */
#include "startup/ui/password_form.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/prompter.h"
#include "platform/ui/dialog_finished.h"
#include "platform/ui/top_most.h"

namespace si::startup::ui {

namespace {

using platform::ui::TwipsToPixels;

// The lower limit for FitCaption. The loop stops once the size reaches or drops below this value,
// so a caption may still be wider than its label.
constexpr double kSmallestCaptionPoints = 6;

// Arguments are in twips and are converted to pixels, so the layout follows the designed
// coordinates.
void Place(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
}

QLabel* CentredLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// The form keeps its designed size; a caption wider than its place in this font is drawn smaller
// instead of being cut at both ends.
void FitCaption(QLabel* label) {
  QFont font = label->font();
  // Shrinks the font in half-point steps while the text is wider than the label. For example, a
  // 9-point caption that never fits is tried at 8.5, 8, 7.5, 7, 6.5 and 6, and it stops at 6. A
  // font sized in pixels reports -1 from pointSizeF(), so it is never shrunk.
  while (font.pointSizeF() > kSmallestCaptionPoints &&
         QFontMetrics(font).horizontalAdvance(label->text()) > label->width()) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  label->setFont(font);
}

QLineEdit* PasswordBox(QWidget* parent) {
  auto* box = new QLineEdit(parent);
  box->setAlignment(Qt::AlignCenter);
  box->setEchoMode(QLineEdit::Password);
  return box;
}

}  // namespace

PasswordForm::PasswordForm(PasswordRequest request, QString reminder, platform::Prompter& prompter,
                           QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      request_(std::move(request)),
      reminder_(std::move(reminder)),
      prompter_(prompter) {
  const bool login = request_.mode == PasswordFormMode::Login;
  // An empty caption in the request falls back to kPasswordFormCaption.
  setWindowTitle(request_.caption.isEmpty() ? kPasswordFormCaption : request_.caption);
  label3_ = CentredLabel(QString(), this);
  label1_ = CentredLabel(login ? kLoginLabel : kNewPasswordLabel, this);
  // A non-empty label in the request replaces the mode's default text.
  if (!request_.label.isEmpty()) label1_->setText(request_.label);
  text0_ = PasswordBox(this);
  label2_ = CentredLabel(login ? QStringLiteral("Please Re-Confirm your Password") : kReconfirmLabel, this);
  text1_ = PasswordBox(this);
  ok_ = new QPushButton(QStringLiteral("&O k"), this);
  cancel_ = new QPushButton(QStringLiteral("&C a n c e l"), this);
  Place(label3_, 240, 0, 2655, 255);
  Place(label1_, 240, 360, 2655, 255);
  Place(text0_, 240, 600, 2655, 315);
  Place(label2_, 240, 1080, 2655, 255);
  Place(text1_, 240, 1320, 2655, 315);
  Place(ok_, 3360, 120, 1095, 375);
  Place(cancel_, 3360, 600, 1095, 375);
  // FitCaption measures against the label width, so it must run after Place has set that width.
  FitCaption(label1_);
  FitCaption(label2_);
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  label2_->setVisible(!login);
  text1_->setVisible(!login);
  // The new-password height reaches past the second box, which ends at 1320 + 315 = 1635 twips.
  // The login height cuts the form off below the first box.
  setFixedSize(TwipsToPixels(4680), TwipsToPixels(login ? 1440 : 2100));
  move(TwipsToPixels(3975), TwipsToPixels(2565));
  // The filter lets eventFilter see key presses before the boxes handle them.
  text0_->installEventFilter(this);
  text1_->installEventFilter(this);
  connect(ok_, &QPushButton::clicked, this, &PasswordForm::okClicked);
  connect(cancel_, &QPushButton::clicked, this, &PasswordForm::cancelClicked);
  platform::ui::MakeTopMost(this);
}

// Runs on every show. Any earlier text is selected, so the first keystroke replaces it.
void PasswordForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  text0_->selectAll();
  text0_->setFocus();
}

void PasswordForm::okClicked() {
  // An empty result means the entry is refused. The message is always kMismatchText, and the focus
  // moves to the second box with its text selected.
  const auto accepted = AcceptPassword(request_.mode, text0_->text(), text1_->text());
  if (!accepted) {
    platform::Prompt prompt;
    prompt.text = kMismatchText;
    prompt.icon = platform::Icon::Critical;
    prompter_.notify(prompt);
    text1_->selectAll();
    text1_->setFocus();
    return;
  }
  // typed_ is stored before accept() so that it is already set when the asker reads it after the
  // dialog finishes.
  typed_ = *accepted;
  accept();
}

void PasswordForm::cancelClicked() {
  reject();
}

// Cancel, Escape, a Cancel outcome and closing the window all end here. Each of them empties
// typed_ and sets cancelled_.
void PasswordForm::reject() {
  typed_.clear();
  cancelled_ = true;
  QDialog::reject();
}

bool PasswordForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != text0_ && watched != text1_) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Escape) {
      reject();
      return true;
    }
    // Enter clears the hint and runs the OK path directly. The event is consumed so the box does
    // not handle it as well.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // The box drops Enter; the default button still takes it.
      label3_->clear();
      okClicked();
      return true;
    }
    const QString text = key->text();
    // Keys with no text or with several characters, such as arrows, go to the box unchanged.
    if (text.size() != 1) return false;
    const KeyOutcome outcome =
        PasswordKeyPress(static_cast<std::int16_t>(text.at(0).unicode()), text0_->text());
    switch (outcome.action) {
      // Shows the reminder, shrinks it to fit, empties the first box and swallows the key.
      case KeyOutcome::Action::ShowReminder:
        label3_->setText(reminder_);
        FitCaption(label3_);
        text0_->clear();
        return true;
      case KeyOutcome::Action::Cancel:
        reject();
        return true;
      case KeyOutcome::Action::Drop:
        label3_->clear();
        return true;
      // Lets the box insert the character. Every outcome except ShowReminder clears the hint.
      case KeyOutcome::Action::Pass:
        label3_->clear();
        return false;
    }
  }
  // Only the new-password layout switches boxes. Up or Down moves the focus to the other box on
  // key release and selects its text.
  if (event->type() == QEvent::KeyRelease && request_.mode != PasswordFormMode::Login) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
      QLineEdit* other = watched == text0_ ? text1_ : text0_;
      other->selectAll();
      other->setFocus();
      return true;
    }
  }
  return false;
}

WidgetPasswordAsker::WidgetPasswordAsker(platform::Prompter& prompter, const QString& reminder,
                                         QWidget* parent)
    : prompter_(prompter), reminder_(reminder), parent_(parent) {}

QCoro::Task<PasswordEntry> WidgetPasswordAsker::ask(PasswordRequest request) {
  auto* form = new PasswordForm(std::move(request), reminder_, prompter_, parent_);
  // With WA_DeleteOnClose the form may be destroyed by the time the await resumes. The QPointer
  // then becomes null.
  form->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<PasswordForm> alive(form);
  co_await platform::ui::DialogFinished(form);
  PasswordEntry entry;
  if (alive) {
    entry.typed = form->typed();
    entry.cancelled = form->cancelled();
  } else {
    // If the form is already gone, the entry reports a cancellation with no typed text.
    entry.cancelled = true;
  }
  co_return entry;
}

}  // namespace si::startup::ui
