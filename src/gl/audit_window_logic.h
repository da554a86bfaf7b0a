#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "database/current_period.h"
#include "gl/audit_run.h"

// The audit window (AuditSIServerTransactionToGL) without its widgets: the period boxes, the run, the
// jump to a listed document, the copy of a cell and the print of the review list.
namespace si::gl {

struct AuditWindowContext {
  database::OpenProtocol& protocol;
  const platform::SettingsStore& settings;
  platform::Prompter& prompter;
  QDate workingDate;
  database::CurrentPeriod period;
  std::function<QCoro::Task<>()> letEventsRun;
  std::chrono::milliseconds slice{10};
};

enum class PeriodBox { Year = 0, Month = 1, Week = 2 };

// The window's places after a resize (twips), for the outer size W x H.
struct AuditWindowPlaces {
  int gridHeight, gridWidth, periodPanelWidth, counterTop, counterLeft, takenTop, logoLeft, progressTop,
      progressWidth;
};
// logoLeft: where the logo stood after the previous resize (8760 before the first one). A negative
// size is left as it was (nullopt in its place is not needed: the caller skips negative sizes).
AuditWindowPlaces PlacesFor(int width, int height, int logoLeft);

class AuditWindowLogic {
 public:
  explicit AuditWindowLogic(AuditWindowContext ctx);

  // Load: the boxes show the current period.
  QString boxText(PeriodBox box) const { return boxes_[static_cast<size_t>(box)]; }
  void setBoxText(PeriodBox box, const QString& text) { boxes_[static_cast<size_t>(box)] = text; }
  // The box's text as the window opens it (from the WorkingDate and the current period).
  QString initialText(PeriodBox box) const;
  // Leaving a box: an accepted value is zero-filled to its width; a refused one shows "Invalid entry."
  // and goes back to the current period's value. True when accepted.
  bool leaveBox(PeriodBox box);
  // The box that Enter moves to (from the week back to the year).
  static PeriodBox nextBox(PeriodBox box);
  // The keys a box takes: digits, ".", "/" and Backspace.
  static bool keyAccepted(int key);

  // "&Re-Fresh": clears the review list, the count box and the print button, then runs. Refused (nullopt)
  // while a run is under way.
  QCoro::Task<std::optional<AuditEnd>> refresh();
  bool running() const { return run_ != nullptr; }
  // The window closes: a run under way ends at its next pass of events.
  void close();

  const AuditOutput& output() const { return out_; }

  // The grid row to show at the top for a review entry: its row - 2, kept among the data rows; nullopt
  // for an entry without "$".
  static std::optional<int> topRowFor(const QString& entry);
  // What Ctrl+C puts on the clipboard for a cell; nullopt leaves the clipboard as it is.
  std::optional<QString> copyText(int row, int column) const;

  // The print button: asks, then saves the review list; the saved or failed message after.
  QCoro::Task<void> print();

  // Called when the output changed (progress, the end of a run).
  std::function<void()> changed;

 private:
  void notifyChanged() {
    if (changed) changed();
  }

  AuditWindowContext ctx_;
  std::array<QString, 3> boxes_;
  AuditOutput out_;
  AuditRun* run_ = nullptr;
  bool closed_ = false;
  AuditRunContext runContext_;
};

}  // namespace si::gl
