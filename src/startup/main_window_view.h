#pragma once

#include <QString>

#include "database/layouts/closing_status.h"

// What the start-up and the menu commands do to the main window. The window implements it; without a
// display a headless view keeps the placement and logs.
namespace si::startup {

class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
  // The logo and the large picture from these files; a missing or unreadable file keeps the built-in one.
  virtual void loadPictures(const QString& logoFile, const QString& pictureFile) = 0;
  virtual void setVersionCaption(const QString& caption) = 0;
  virtual void setAutoStartEnabled(bool enabled) = 0;
  virtual void showWindow() = 0;
  // The placement in twips, and applying a stored one (each stored value on its own, then the size cap).
  virtual database::WindowPlacement placement() const = 0;
  virtual void applyPlacement(const database::StoredPlacement& stored) = 0;
  // Disables the window and shows the caption at once (the last steps before the program ends).
  virtual void prepareExit(const QString& caption) = 0;
  // The two entries of the hidden maintenance mode.
  virtual void showHiddenEntries() = 0;
  // Closes the window without asking (the Exit command has asked already).
  virtual void unload() = 0;
};

// The main window's size limits in twips.
inline constexpr int kMaxWindowWidth = 12000;
inline constexpr int kMaxWindowHeight = 8820;

// Without a display.
class HeadlessMainView : public MainWindowView {
 public:
  void loadPictures(const QString&, const QString&) override {}
  void setVersionCaption(const QString& caption) override;
  void setAutoStartEnabled(bool enabled) override { autoStartEnabled_ = enabled; }
  void showWindow() override { shown_ = true; }
  database::WindowPlacement placement() const override { return placement_; }
  void applyPlacement(const database::StoredPlacement& stored) override;
  void prepareExit(const QString& caption) override;
  void showHiddenEntries() override { hiddenEntriesShown_ = true; }
  void unload() override { shown_ = false; }

  QString versionCaption() const { return versionCaption_; }
  bool autoStartEnabled() const { return autoStartEnabled_; }
  bool shown() const { return shown_; }
  bool hiddenEntriesShown() const { return hiddenEntriesShown_; }

 private:
  database::WindowPlacement placement_{0, 60, 930, 11400, 1290};
  QString versionCaption_;
  bool autoStartEnabled_ = true;
  bool shown_ = false;
  bool hiddenEntriesShown_ = false;
};

}  // namespace si::startup
