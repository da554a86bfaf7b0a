/*
 * Edits the weeks of the calendar window: it reads and writes week rows of the saved year tables
 * and their working copies through a dao::Database handle that open() reopens at each step, and
 * keeps a five-row grid of the period month shown. showChosenYear and loadYearCalendar fill the
 * grid from the working copy. doubleClick passes a chosen range through length, weekday,
 * free-week, continuity and last-week checks before storeChosenWeek writes it into the month's
 * next local slot, and panelClick flips a stored week's closing mark. Refusals reach the operator
 * through the prompter; database failures are logged or end the step quietly.
 */
#include "calendar/week_editor.h"

#include <QLocale>

#include <vector>

#include "calendar/calendar_tables.h"
#include "calendar/log.h"
#include "calendar/setup_handles.h"
#include "calendar/week_of_year.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/resume.h"
#include "platform/prompter.h"
#include "text/day_serial.h"

namespace si::calendar {

namespace {

const QString kRuleTitle = QStringLiteral("Error Message by Marvane Corporation");
const QString kWeekTaken = QStringLiteral(
    "Your Date Selection is currently being used by QOV-System. Please select other date-range.");

// One stored week: place is its local slot 1..5 in the period month, month the period month (0
// while unassigned), and week the WeekOfYear number that keys the row.
struct WeekRow {
  QDate start;
  QDate end;
  int closing = 0;
  int place = 0;  // LocalPeriodWeek
  int month = 0;  // LocalPeriodMonth
  int week = 0;
};

// A missing or null field, or a day number that does not convert, gives an invalid QDate, which
// the grid reads as an empty row.
QDate DateOf(const dao::Recordset& rows, const char* field) {
  auto v = rows.value(QString::fromLatin1(field));
  if (!v || v->isNull()) return {};
  return text::DateFromDayNumber(v->toDoubleOr(0)).value_or(QDate());
}

// A missing field reads as 0, as does a value that toLongOr cannot convert.
int NumberOf(const dao::Recordset& rows, const char* field) {
  auto v = rows.value(QString::fromLatin1(field));
  return v ? v->toLongOr(0) : 0;
}

WeekRow ReadRow(const dao::Recordset& rows) {
  return {DateOf(rows, "StartDate"),          DateOf(rows, "EndDate"),
          NumberOf(rows, "ClosingReport"),    NumberOf(rows, "LocalPeriodWeek"),
          NumberOf(rows, "LocalPeriodMonth"), NumberOf(rows, "InternationalWeek")};
}

// A week's row: the table does not open (nullopt), or the row or none.
std::optional<std::optional<WeekRow>> FindWeek(dao::Database& db, const QString& table, int week) {
  dao::Query query(table);
  query.where("InternationalWeek = ?", {dao::Value(week)}).firstRow();
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows) return std::nullopt;
  std::optional<WeekRow> row;
  // An open recordset at eof gives the inner nullopt, which keeps "no such week" apart from "table
  // did not open".
  if (!rows->eof()) row = ReadRow(*rows);
  rows->close();
  return row;
}

std::optional<std::vector<WeekRow>> MonthRows(dao::Database& db, const QString& table, int month) {
  dao::Query query(table);
  // Ordered by InternationalWeek so the month's weeks come in calendar order; an empty vector
  // means the month has none.
  query.where("LocalPeriodMonth = ?", {dao::Value(month)}).orderBy("InternationalWeek");
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows) return std::nullopt;
  std::vector<WeekRow> found;
  for (; !rows->eof(); (void)rows->moveNext()) found.push_back(ReadRow(*rows));
  rows->close();
  return found;
}

// The first stored row; nullopt when the table does not open or is empty.
std::optional<WeekRow> FirstRow(dao::Database& db, const QString& table) {
  auto rows = db.openRecordset(table);
  if (!rows || rows->eof()) return std::nullopt;
  WeekRow row = ReadRow(*rows);
  rows->close();
  return row;
}

// The caller must have begun addNew or edit. If any setValue fails, the row is not updated and the
// last failure is returned; otherwise update() commits the row.
dao::Status WriteWeek(dao::Recordset& rows, const WeekRow& w) {
  dao::Resume r;
  r(rows.setValue(QStringLiteral("StartDate"), dao::Value::date(text::DayNumber(w.start))));
  r(rows.setValue(QStringLiteral("EndDate"), dao::Value::date(text::DayNumber(w.end))));
  r(rows.setValue(QStringLiteral("ClosingReport"), dao::Value(w.closing)));
  r(rows.setValue(QStringLiteral("LocalPeriodWeek"), dao::Value(w.place)));
  r(rows.setValue(QStringLiteral("LocalPeriodMonth"), dao::Value(w.month)));
  r(rows.setValue(QStringLiteral("InternationalWeek"), dao::Value(w.week)));
  if (r.failed()) return r.last();
  return rows.update();
}

// Each week from fromWeek to toWeek gets an unassigned row: start and end both the working date,
// and closing, place and month all 0. checkWeekContinuity later reads start == end as the sign of
// such a row. The loop stops at the first failing addNew or write and returns that status.
dao::Status AppendUnassigned(dao::Database& db, const QString& table, int fromWeek, int toWeek,
                             const QDate& workingDate) {
  auto rows = db.openRecordset(table);
  if (!rows) return rows.error();
  for (int week = fromWeek; week <= toWeek; ++week) {
    if (dao::Status added = rows->addNew(); !added) return added;
    if (dao::Status written = WriteWeek(*rows, {workingDate, workingDate, 0, 0, 0, week}); !written) {
      return written;
    }
  }
  rows->close();
  return {};
}

// The C locale makes the refusal name the weekday in English, whatever the system locale.
QString WeekdayName(Qt::DayOfWeek day) {
  return QLocale::c().dayName(static_cast<int>(day), QLocale::LongFormat);
}

}  // namespace

QString GridWeek::panelCaption() const {
  if (empty()) return {};
  return closing ? QStringLiteral("Yes") : QStringLiteral("No");
}

WeekEditor::WeekEditor(database::OpenProtocol& protocol, platform::Prompter& prompter, QDate workingDate,
                       Qt::DayOfWeek firstDayOfWeek)
    : protocol_(protocol), prompter_(prompter), workingDate_(workingDate), firstDay_(firstDayOfWeek) {}

bool WeekEditor::open() {
  // Only MainSI is kept and the setup handle is closed at once. When the open fails, each caller
  // stops without touching the grid.
  auto handles = OpenMasterComputerSetup(protocol_, prompter_);
  if (!handles) return false;
  handles->setup.close();
  db_ = handles->mainSI;
  return true;
}

WeekEditor::WeekKey WeekEditor::keyOf(const QDate& day) const {
  const int week = WeekOfYear(day, firstDay_);
  // Example with Sunday weeks: 31 Dec 2023 starts a week that ends 6 Jan 2024, so it is week 1 and
  // its key year becomes 2024.
  const int year = (week == 1 && day.month() == 12) ? day.year() + 1 : day.year();
  return {year, week};
}

bool WeekEditor::isBoundaryWeek(const QDate& first) const {
  const int week = WeekOfYear(first, firstDay_);
  const int month = first.month();
  // A boundary week may run 4..11 days instead of exactly 7. Example: a range that starts Sunday
  // 26 Dec 2021 is week 1, because its week holds 1 Jan 2022.
  if (month == 1) return week == 1 || week == 52 || week == 53;
  if (month == 12) return week == 1 || week == 52 || week == 53;
  return false;
}

void WeekEditor::refuse(const QString& text, const QString& title) {
  platform::Prompt prompt;
  prompt.text = text;
  prompt.title = title;
  prompter_.notify(prompt);
}

// Table names starting with "Year" are taken in descending order, and within each table the months
// from 12 down. The first month with rows gives the EndDate of its last row. Any failure leaves
// found false, and checkLastWeekRule then accepts every range.
void WeekEditor::findLastAssignedWeekEnd() {
  lastAssignedWeekFound_ = false;
  if (!open()) return;
  auto names = db_.tableNames();
  if (!names) return;
  QStringList years;
  for (const QString& name : *names) {
    if (name.startsWith(QStringLiteral("Year"))) years.push_back(name);
  }
  std::sort(years.begin(), years.end(), std::greater<>());
  for (const QString& table : years) {
    for (int month = 12; month >= 1; --month) {
      dao::Query query(table);
      query.where("LocalPeriodMonth = ?", {dao::Value(month)});
      auto rows = db_.openRecordset(query, dao::RecordsetType::Snapshot);
      if (!rows || rows->eof()) continue;
      (void)rows->moveLast();
      lastAssignedWeekFound_ = true;
      lastAssignedWeekEnd_ = DateOf(*rows, "EndDate");
      rows->close();
      return;
    }
  }
}

void WeekEditor::ensureYearTable() {
  if (!open()) return;
  // When the existence check fails, the table is left alone; a failed creation is not reported.
  const QString table = YearTableName(workingDate_.year());
  auto exists = db_.tableExists(table);
  if (exists && !*exists) (void)CreateYearTable(db_, table);
}

bool WeekEditor::ensureWorkingCopy(int year) {
  const QString table = WorkingCopyName(year);
  auto exists = db_.tableExists(table);
  if (!exists) return false;
  if (!*exists) {
    if (dao::Status created = CreateYearTable(db_, table); !created) return false;
  }
  auto rows = db_.openRecordset(table);
  if (!rows) return false;
  auto count = rows->recordCount();
  rows->close();
  // A count that cannot be read is a failure; a positive count means the copy is already filled
  // and is left as it is.
  if (!count) return false;
  if (*count > 0) return true;
  // Only weeks 1..52 are filled here; checkWeekContinuity appends week 53 the first time it is
  // chosen.
  dao::Status filled = AppendUnassigned(db_, table, 1, 52, workingDate_);
  if (!filled) qCWarning(lcCalendar) << "unassigned weeks of" << table << ":" << filled.error().description;
  return filled.ok();
}

// Gives 0 when the saved table does not open or has no row for the week, so such a week counts as
// unassigned.
int WeekEditor::savedPeriodMonth(int year, int week) {
  auto found = FindWeek(db_, YearTableName(year), week);
  if (!found || !*found) return 0;
  return (*found)->month;
}

void WeekEditor::clearGrid() {
  for (GridWeek& row : grid_) {
    row.start = {};
    row.end = {};
    row.closing = false;  // the panels keep their enabled state
  }
}

// periodMonth_ is reset to the month shown, which replaces any earlier setPeriodMonth value.
void WeekEditor::showChosenYear(int year, int month) {
  periodMonth_ = month;
  shownYear_ = year;
  shownMonth_ = month;
  clearGrid();
  loadYearCalendar();
}

void WeekEditor::loadYearCalendar() {
  if (shownYear_ == 0 || !open()) return;
  if (!ensureWorkingCopy(shownYear_)) return;
  auto rows = MonthRows(db_, WorkingCopyName(shownYear_), shownMonth_);
  if (!rows) return;
  int shown = 0;
  for (const WeekRow& w : *rows) {
    // shown counts every row read, so at most five rows are looked at, even when some are skipped
    // for a place outside 1..5.
    if (shown++ == kGridWeeks) break;
    if (w.place < 1 || w.place > kGridWeeks) continue;
    GridWeek& row = grid_[w.place - 1];
    row.start = w.start;
    row.end = w.end;
    // A week that already has a period month in the saved table keeps its closing panel disabled.
    row.panelEnabled = savedPeriodMonth(shownYear_, w.week) < 1;
    row.closing = w.closing == 1;
  }
}

RangeOutcome WeekEditor::doubleClick(const QDate& first, const QDate& last, int gridRow) {
  // first == last is a plain click rather than a range, and it is ignored without a message.
  if (!first.isValid() || !last.isValid() || first == last) return RangeOutcome::Ignored;
  if (first < workingDate_) {
    refuse(QStringLiteral("You must select date after/greater than to day."));
    return RangeOutcome::Refused;
  }
  // Example: Sunday 7 Jan to Saturday 13 Jan 2024 gives days = 6 + 1 = 7.
  const qint64 days = first.daysTo(last) + 1;
  const bool boundary = isBoundaryWeek(first);
  if (boundary && (days < 4 || days > 11)) {
    refuse(QStringLiteral(
               "First-Week or Last-Week of the year must be in range 4-11 days a week. Please retry."),
           kRuleTitle);
    return RangeOutcome::Refused;
  }
  if (!boundary && days != 7) {
    refuse(QStringLiteral("You must Select 7 days in a week. Please retry."), kRuleTitle);
    return RangeOutcome::Refused;
  }
  // The row is checked only after the length rules, so an out-of-range row still gets the length
  // refusals. The row number does not choose the slot; storeChosenWeek does.
  if (gridRow < 1 || gridRow > kGridWeeks) return RangeOutcome::Ignored;
  // Boundary weeks may start on any weekday.
  if (!boundary && first.dayOfWeek() != static_cast<int>(firstDay_)) {
    refuse(QStringLiteral("You must select Date-Range start from ") + WeekdayName(firstDay_) +
           QStringLiteral("."));
    return RangeOutcome::Refused;
  }
  // checkWeekFree only reads the saved table, but checkWeekContinuity can write: it may create and
  // fill the working copy or append its week 53.
  if (!open()) return RangeOutcome::Refused;
  if (!checkWeekFree(first)) {
    refuse(kWeekTaken);
    return RangeOutcome::Refused;
  }
  if (!checkWeekContinuity(first)) {
    refuse(QStringLiteral("Your selected Date-Range must be continued from Previous-Week EndDate."));
    return RangeOutcome::Refused;
  }
  if (!checkLastWeekRule(first)) {
    refuse(QStringLiteral("Your Date-Range Selection must be next day after ") +
           text::DayMonthYearText(lastAssignedWeekEnd_));
    return RangeOutcome::Refused;
  }
  return storeChosenWeek(first, last);
}

// The week is free when the saved table has it unassigned. A year never saved has no saved table and
// every week of it is free; nothing is written to a saved table here.
bool WeekEditor::checkWeekFree(const QDate& first) {
  const WeekKey key = keyOf(first);
  auto found = FindWeek(db_, YearTableName(key.year), key.week);
  // A saved table that does not open also counts as free.
  if (!found || !*found) return true;
  return (*found)->month < 1;
}

bool WeekEditor::checkWeekContinuity(const QDate& first) {
  const WeekKey key = keyOf(first);
  const QString copy = WorkingCopyName(key.year);
  if (!ensureWorkingCopy(key.year)) return false;
  auto own = FindWeek(db_, copy, key.week);
  if (!own) return false;
  if (!*own) {
    // Week 53 is the only week that may be missing; any other missing row refuses the range.
    if (key.week != 53) return false;
    // A year numbered into 53 weeks gets its row 53 when the operator first chooses it.
    return AppendUnassigned(db_, copy, 53, 53, workingDate_).ok();
  }
  // A week that the working copy already places in a period month cannot be chosen again.
  if ((*own)->month != 0) return false;

  std::optional<std::optional<WeekRow>> previous;
  // For week 1, the previous week is the last row of the previous year's copy: row WeeksInYear, or
  // row 52 when that copy has no row 53.
  if (key.week >= 2) {
    previous = FindWeek(db_, copy, key.week - 1);
  } else {
    const int year = key.year - 1;
    previous = FindWeek(db_, WorkingCopyName(year), WeeksInYear(year, firstDay_));
    if (previous && !*previous) previous = FindWeek(db_, WorkingCopyName(year), 52);
  }
  // Without a previous week to continue (no working copy of the year before) the range is accepted.
  if (!previous || !*previous) return true;
  const WeekRow& prev = **previous;
  // This is the ordinary case. Example: the previous week ends Saturday 13 Jan and the range
  // starts Sunday 14 Jan.
  if (prev.end.isValid() && first == prev.end.addDays(1)) return true;

  // The saved table's first week; a year not saved yet (no table, or an empty one) reads its working
  // copy instead.
  std::optional<WeekRow> firstWeek = FirstRow(db_, YearTableName(key.year));
  if (!firstWeek) firstWeek = FirstRow(db_, copy);
  if (!firstWeek) return true;

  const bool monthHasFirstWeek = !grid_[0].empty();
  // An unassigned previous week (start == end, as AppendUnassigned writes it) does not bind the
  // first week of a period month that is still empty.
  if (prev.start == prev.end && !monthHasFirstWeek) return true;
  if (first < prev.start) return false;
  // Otherwise the range may not start before the previous week or inside the year's first week. It
  // is accepted only when it starts the day after that first week ends.
  if (first >= firstWeek->start && first <= firstWeek->end) return false;
  return firstWeek->end.isValid() && first == firstWeek->end.addDays(1);
}

// Only the first week of a period month: it starts the day after the last saved week's end, or
// 8 or more days after it.
bool WeekEditor::checkLastWeekRule(const QDate& first) {
  if (!lastAssignedWeekFound_ || !lastAssignedWeekEnd_.isValid()) return true;
  if (!grid_[0].empty()) return true;
  const qint64 gap = lastAssignedWeekEnd_.daysTo(first);
  // Example: the last saved week ends 2 Mar. A range on 3 Mar gives gap 1 and is accepted, 5 Mar
  // gives 3 and is refused, and 10 Mar gives 8 and is accepted.
  return gap >= 8 || gap == 1;
}

RangeOutcome WeekEditor::storeChosenWeek(const QDate& first, const QDate& last) {
  const WeekKey key = keyOf(first);
  const QString copy = WorkingCopyName(key.year);
  // When no period month is set yet, the range's own calendar month is used.
  if (periodMonth_ < 1) periodMonth_ = first.month();
  // A December range numbered into week 1 of the next year opens that year's period month 1, as in
  // the default calendar: kept in period month 12 there, its PeriodCode would name a week of the next
  // December.
  const bool yearEndWeek = key.year != first.year();
  const int month = yearEndWeek ? 1 : periodMonth_;

  auto given = MonthRows(db_, copy, month);
  // A month whose rows cannot be read counts as empty.
  const int taken = given ? static_cast<int>(given->size()) : 0;
  // A grid is full for the weeks of another year but its own year-end week: kept in the period month
  // shown, such a week would be filed in that month of the other year, out of its turn (a January
  // week in the next year's October, a December week in the previous year's January).
  const bool ownYear = key.year == shownYear_ || (yearEndWeek && first.year() == shownYear_);
  // ownYear lets in weeks of the year shown, plus a December range of that year numbered into the
  // next year; every other week gets the same five-week refusal.
  if (taken >= kGridWeeks || !ownYear) {
    refuse(QStringLiteral("You can assign at most 5 (five) weeks for each Period-Month."));
    return RangeOutcome::Refused;
  }

  dao::Query query(copy);
  query.where("InternationalWeek = ?", {dao::Value(key.week)});
  auto rows = db_.openRecordset(query, dao::RecordsetType::Dynaset);
  // The working-copy row for the week must already exist; without it nothing is written.
  if (!rows || rows->eof()) return RangeOutcome::Ignored;
  // place = taken + 1. Example: with two weeks already in the month, this week goes to slot 3,
  // whichever grid row was double-clicked.
  const WeekRow stored{first, last, 0, taken + 1, month, key.week};
  // edit must come before WriteWeek, whose update commits it. When edit fails, the write is
  // skipped.
  dao::Status written = rows->edit();
  if (written) written = WriteWeek(*rows, stored);
  rows->close();
  if (!written) {
    qCWarning(lcCalendar) << "week not stored in" << copy << ":" << written.error().description;
    return RangeOutcome::Refused;
  }
  // The grid shows the period month of the year shown; a week of another one shows under its own.
  if (key.year != shownYear_ || month != periodMonth_) return RangeOutcome::Stored;
  // stored.place is 1..5 here because taken was below kGridWeeks.
  GridWeek& row = grid_[stored.place - 1];
  row.start = first;
  row.end = last;
  row.closing = false;
  row.panelEnabled = savedPeriodMonth(key.year, key.week) < 1;
  return RangeOutcome::Stored;
}

void WeekEditor::panelClick(int index, const std::optional<QDate>& chosen) {
  // index counts from 0 here, while toggleClosingWeek takes the row number counted from 1.
  if (index < 0 || index >= kGridWeeks || !open()) return;
  if (chosen && chosen->isValid() && !checkWeekFree(*chosen)) {
    refuse(kWeekTaken);
    return;
  }
  const GridWeek& row = grid_[index];
  // An empty row, or one whose week is already assigned in the saved table, leaves its panel
  // inert.
  if (row.empty() || !row.panelEnabled) return;
  toggleClosingWeek(index + 1);
}

void WeekEditor::toggleClosingWeek(int rowNumber) {
  GridWeek& row = grid_[rowNumber - 1];
  const WeekKey key = keyOf(row.start);
  dao::Query query(WorkingCopyName(key.year));
  query.where("InternationalWeek = ?", {dao::Value(key.week)});
  auto rows = db_.openRecordset(query, dao::RecordsetType::Dynaset);
  if (!rows || rows->eof()) return;
  // The flip reads the stored ClosingReport rather than the grid: 0 becomes 1, and any other value
  // becomes 0.
  const bool closing = NumberOf(*rows, "ClosingReport") == 0;
  dao::Resume r;
  r(rows->edit());
  r(rows->setValue(QStringLiteral("ClosingReport"), dao::Value(closing ? 1 : 0)));
  r(rows->update());
  rows->close();
  // On failure the grid keeps its old mark, so it shows no state that the copy lacks.
  if (r.failed()) {
    qCWarning(lcCalendar) << "closing mark not stored:" << r.last().description;
    return;
  }
  row.closing = closing;
}

}  // namespace si::calendar
