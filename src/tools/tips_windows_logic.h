#pragma once

#include <QDate>
#include <QString>

#include <optional>

#include "database/open_protocol.h"
#include "platform/prompter.h"
#include "tools/tips_file.h"

// The two windows of the tips of the day without their widgets: the words maintenance (enter, find,
// page through and save the tips) and the tip of the day with its daily or weekly rotation.
namespace si::tools {

class WordsMaintenance {
 public:
  enum class Pending { None, New, Found };

  WordsMaintenance(database::OpenProtocol& protocol, platform::Prompter& prompter, const double& workingDate);

  // Opens the tips file (its tables made when missing) and proposes a new record.
  dao::Status Load();
  // The tip numbered as the record-number box says, in edit; a number above the count shows tip 1;
  // anything else that finds no tip answers "No Records Found.". What was typed and not saved is dropped.
  void Find();
  void Next();
  void Previous();
  void AddNew();
  // Writes the pending record (new or found) and proposes the next; nothing pending does nothing.
  dao::Status Save();

  QString recordNumber;  // the record-number box
  TipWords words;        // the six boxes
  bool daily = true;     // the check box
  Pending pending() const { return pending_; }

 private:
  int boxNumber() const;
  dao::Status open();
  void clearForNewRecord();
  void noRecords();

  database::OpenProtocol& protocol_;
  platform::Prompter& prompter_;
  const double& workingDate_;
  std::optional<dao::Database> db_;
  Pending pending_ = Pending::None;
  int foundNumber_ = 0;
};

class TipOfTheDay {
 public:
  TipOfTheDay(database::OpenProtocol& protocol, platform::Prompter& prompter);

  // The tip of `today` after the rotation (one step when a day, or a week, has passed since the last
  // step); nullopt when the window is not to show.
  std::optional<TipWords> Load(const QDate& today);
  // The next tip without touching the rotation; after the last comes tip 1; nullopt: nothing changes.
  std::optional<TipWords> Next();
  int currentTipNumber() const { return current_; }

 private:
  bool select(const std::optional<QDate>& today);

  database::OpenProtocol& protocol_;
  platform::Prompter& prompter_;
  int current_ = 0;
};

}  // namespace si::tools
