/*
 * Builds the wait window's frameless, top-most form and drives it through MultiMessage. Every call
 * that needs the form loads it first, and unload forgets it. The form deletes itself when it is
 * closed, and form_ is a QPointer, so a form closed from elsewhere reads as null and the next call
 * builds a new one. hideProgress() is the only call that does not load a form that is not there.
 */
#include "platform/ui/multi_message.h"

#include <QLabel>
#include <QProgressBar>

#include "platform/ui/top_most.h"

namespace si::platform::ui {

MultiMessageForm::MultiMessageForm()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      panel_(new QLabel(this)),
      bar_(new QProgressBar(this)) {
  setObjectName(QStringLiteral("MultiMessage"));
  setAttribute(Qt::WA_DeleteOnClose);
  // At 520 pixels from the left edge of the screen (7800 twips), the form is 279 by 80 pixels.
  setGeometry(TwipsToPixels(7800), 0, TwipsToPixels(4185), TwipsToPixels(1200));
  setCursor(Qt::WaitCursor);
  panel_->setObjectName(QStringLiteral("SSPanel1"));
  // At 281 by 81 pixels the panel is slightly larger than the form, so it covers the whole window.
  panel_->setGeometry(0, 0, TwipsToPixels(4215), TwipsToPixels(1215));
  panel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel_->setAlignment(Qt::AlignCenter);
  panel_->setWordWrap(true);
  bar_->setObjectName(QStringLiteral("ProgressBar1"));
  bar_->setGeometry(TwipsToPixels(360), TwipsToPixels(840), TwipsToPixels(3495), TwipsToPixels(135));
  bar_->setTextVisible(false);
  bar_->hide();
  // Called after setGeometry because MakeTopMost puts back the geometry it finds after it changes
  // the window flag.
  MakeTopMost(this);
}

MultiMessage::~MultiMessage() {
  unload();
}

MultiMessageForm* MultiMessage::load() {
  if (form_ == nullptr) form_ = new MultiMessageForm();
  return form_;
}

void MultiMessage::show() {
  load()->show();
}

void MultiMessage::setCaption(const QString& caption) {
  QLabel* panel = load()->SSPanel1();
  panel->setText(caption);
  // repaint() paints at once rather than queueing, so the new caption appears even if the caller
  // does not return to the event loop.
  panel->repaint();
}

void MultiMessage::showProgress(int minimum, int maximum) {
  QProgressBar* bar = load()->ProgressBar1();
  bar->setRange(minimum, maximum);
  // The bar starts again at its minimum each time it is shown.
  bar->setValue(minimum);
  bar->show();
}

void MultiMessage::setProgress(int value) {
  load()->ProgressBar1()->setValue(value);
}

void MultiMessage::hideProgress() {
  if (form_ != nullptr) form_->ProgressBar1()->hide();
}

void MultiMessage::unload() {
  if (form_ != nullptr) {
    // With WA_DeleteOnClose, close() only schedules deletion, so form_ is cleared at once;
    // otherwise the next call would reuse a form that is about to be deleted.
    form_->close();
    form_ = nullptr;
  }
}

}  // namespace si::platform::ui
