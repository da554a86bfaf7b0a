#pragma once

#include <QPointer>
#include <QWidget>

#include "platform/wait_window.h"

class QLabel;
class QProgressBar;

namespace si::platform::ui {

// The wait window's form: no frame, no caption bar, no taskbar entry, top-most from its load, an
// hourglass pointer, a 3-D panel whose caption is the wait text and a progress bar hidden until a
// caller shows it.
class MultiMessageForm : public QWidget {
  Q_OBJECT
 public:
  MultiMessageForm();
  QLabel* SSPanel1() const { return panel_; }
  QProgressBar* ProgressBar1() const { return bar_; }

 private:
  QLabel* panel_;
  QProgressBar* bar_;
};

// WaitWindow over the form: loads it on first use and destroys it at unload.
class MultiMessage : public WaitWindow {
 public:
  ~MultiMessage() override;
  void show() override;
  void setCaption(const QString& caption) override;
  void showProgress(int minimum, int maximum) override;
  void setProgress(int value) override;
  void hideProgress() override;
  void unload() override;

  // The loaded form, or nullptr (for tests).
  MultiMessageForm* form() const { return form_; }

 private:
  MultiMessageForm* load();
  QPointer<MultiMessageForm> form_;
};

}  // namespace si::platform::ui
