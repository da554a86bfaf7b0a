#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

#include "tools/tips_windows_logic.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace si::tools::ui {

// "Tips Of The Day": the word and its local wording of the tip of the day, Next and Close.
class TipsOfTheDayWindow : public QDialog {
  Q_OBJECT
 public:
  // Null when there is no tip to show today. version: as the main window shows it, without the site code.
  static TipsOfTheDayWindow* Open(database::OpenProtocol& protocol, platform::Prompter& prompter,
                                  const QDate& today, const QString& version, QWidget* parent);

 private:
  TipsOfTheDayWindow(std::unique_ptr<TipOfTheDay> logic, const QString& version, QWidget* parent);
  void show(const TipWords& words);

  std::unique_ptr<TipOfTheDay> logic_;
  std::array<QLabel*, 6> captions_{};
};

// "Word's Maintenance": enter, find, page through and save the tips; Show Tip opens the tips window.
class WordsMaintenanceWindow : public QDialog {
  Q_OBJECT
 public:
  WordsMaintenanceWindow(WordsMaintenance& logic, std::function<void()> showTip, QWidget* parent = nullptr);

 private:
  void fromBoxes();
  void toBoxes();

  WordsMaintenance& logic_;
  QLineEdit* number_ = nullptr;
  std::array<QPlainTextEdit*, 3> words_{};
  std::array<QLineEdit*, 3> sources_{};
  QCheckBox* daily_ = nullptr;
};

// "Import DATA from Others (CONSOLIDATION)": a list of formats and a file name that is only looked up.
class ConsolidationWindow : public QDialog {
  Q_OBJECT
 public:
  ConsolidationWindow(QString programFolder, platform::Prompter& prompter, QWidget* parent = nullptr);
};

}  // namespace si::tools::ui
