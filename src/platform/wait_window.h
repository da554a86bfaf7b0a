#pragma once

#include <QString>

// The one wait window of the server: a caption that long operations rewrite step by step and an
// optional progress bar. Operations talk to this interface; the window itself lives in the UI
// library, and without a display the captions go to the log.
namespace si::platform {

class WaitWindow {
 public:
  virtual ~WaitWindow() = default;
  // Loads the window (top-most) and shows it, modeless.
  virtual void show() = 0;
  // Sets the caption and paints it at once.
  virtual void setCaption(const QString& caption) = 0;
  virtual void showProgress(int minimum, int maximum) = 0;
  virtual void setProgress(int value) = 0;
  virtual void hideProgress() = 0;
  // Unloads the window; the next use loads it again.
  virtual void unload() = 0;
};

// Writes every caption to the log (category "si.wait"); keeps the last caption for tests.
class LoggingWaitWindow : public WaitWindow {
 public:
  void show() override { shown_ = true; }
  void setCaption(const QString& caption) override;
  void showProgress(int minimum, int maximum) override;
  void setProgress(int value) override { progress_ = value; }
  void hideProgress() override { progressVisible_ = false; }
  void unload() override {
    shown_ = false;
    progressVisible_ = false;
  }

  bool shown() const { return shown_; }
  QString caption() const { return caption_; }
  bool progressVisible() const { return progressVisible_; }
  int progress() const { return progress_; }

 private:
  bool shown_ = false;
  bool progressVisible_ = false;
  QString caption_;
  int progress_ = 0;
};

}  // namespace si::platform
