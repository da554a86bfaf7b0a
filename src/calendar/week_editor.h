#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <optional>

#include "dao/database.h"
#include "database/open_protocol.h"

namespace si::platform {
class Prompter;
}

// The calendar window's week editing without the window: the week grid of the period month shown
// with its closing panels, the rules a chosen range passes to become the next local week, and the
// closing mark. Everything is written into the working copies tmpYear<yyyy>; the saved tables
// Year<yyyy> are only read here (Save-Exit commits the copies).
//
// Weeks follow WeekOfYear: a December range that starts in week 1 is week 1 of the next year's
// working copy at every step, as the current-week look-up reads it, and a week of that year's period
// month 1 (shown in January's grid), so that one PeriodCode names one period. A grid takes no week of
// another year than the one it shows, but that year's year-end week.
namespace si::calendar {

// One week row of the grid (local week I..V of the period month shown) and its closing panel.
struct GridWeek {
  QDate start;  // invalid: the row is empty
  QDate end;
  bool panelEnabled = false;  // only a week not yet assigned in the saved table may be marked
  bool closing = false;       // panel "Yes" (inset) / "No" (raised); empty when the row is empty
  bool empty() const { return !start.isValid(); }
  QString panelCaption() const;
};

enum class RangeOutcome { Ignored, Refused, Stored };

class WeekEditor {
 public:
  static constexpr int kGridWeeks = 5;

  WeekEditor(database::OpenProtocol& protocol, platform::Prompter& prompter, QDate workingDate,
             Qt::DayOfWeek firstDayOfWeek = Qt::Sunday);

  // The window's handle on MainSI (its own; see SetupHandles). Reopened by every operation.
  bool open();

  // The last assigned week of the saved tables (latest year first, highest period month), read once
  // at load; weeks accepted later do not change it.
  void findLastAssignedWeekEnd();
  // Creates the empty saved table of the working date's year when missing.
  void ensureYearTable();
  // The month view moved to month/year: the grid shows period month `month` of that year's working
  // copy, which is created and filled with 52 unassigned weeks when it has none.
  void showChosenYear(int year, int month);
  // Refills the grid from the working copy of the year shown (the window's activation).
  void loadYearCalendar();

  // A double-click on grid row `gridRow` with the range first..last chosen in the month view.
  RangeOutcome doubleClick(const QDate& first, const QDate& last, int gridRow);
  // A click on closing panel `index` (0..4); `chosen` is the first day chosen in the month view.
  void panelClick(int index, const std::optional<QDate>& chosen);

  // Window state.
  int shownYear() const { return shownYear_; }
  int periodMonth() const { return periodMonth_; }  // Label15
  void setPeriodMonth(int month) { periodMonth_ = month; }
  const std::array<GridWeek, kGridWeeks>& grid() const { return grid_; }
  bool lastAssignedWeekFound() const { return lastAssignedWeekFound_; }
  QDate lastAssignedWeekEnd() const { return lastAssignedWeekEnd_; }
  QDate workingDate() const { return workingDate_; }
  Qt::DayOfWeek firstDayOfWeek() const { return firstDay_; }

 private:
  struct WeekKey {
    int year = 0;  // of the working copy the week belongs to
    int week = 0;
  };
  WeekKey keyOf(const QDate& day) const;
  bool isBoundaryWeek(const QDate& first) const;
  void refuse(const QString& text, const QString& title = {});
  bool checkWeekFree(const QDate& first);
  bool checkWeekContinuity(const QDate& first);
  bool checkLastWeekRule(const QDate& first);
  RangeOutcome storeChosenWeek(const QDate& first, const QDate& last);
  void toggleClosingWeek(int row);
  // The working copy of `year`, created and filled with 52 unassigned weeks when missing or empty.
  bool ensureWorkingCopy(int year);
  int savedPeriodMonth(int year, int week);
  void clearGrid();

  database::OpenProtocol& protocol_;
  platform::Prompter& prompter_;
  QDate workingDate_;
  Qt::DayOfWeek firstDay_;
  dao::Database db_;
  int shownYear_ = 0;
  int shownMonth_ = 0;
  int periodMonth_ = 0;
  std::array<GridWeek, kGridWeeks> grid_{};
  bool lastAssignedWeekFound_ = false;
  QDate lastAssignedWeekEnd_;
};

}  // namespace si::calendar
