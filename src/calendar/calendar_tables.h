#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "dao/database.h"
#include "dao/result.h"
#include "database/open_protocol.h"

namespace si::platform {
class Prompter;
}

// The closing calendar's tables in MainSI, with a second set in SvrSumSI:
// - Year<yyyy>: one row per week of the year, InternationalWeek 1..52 in stored order (and a row 53
//   in a year whose numbering has a week 53, see WeeksInYear). Columns Week
//   (never written), StartDate, EndDate (day serials, both days inclusive), ClosingReport (1 closing
//   week, else 0), LocalPeriodWeek (1..5, 0 unassigned), LocalPeriodMonth (1..12, 0 unassigned),
//   InternationalWeek; SQL-made, so the integers are 32-bit. Index "InternationalWeek".
// - tmpYear<yyyy>: the calendar window's working copy of a year table (MainSI only).
// - LastClosingWeekGroup<SiteCode>: up to five PeriodCodes with their week's first and last day.
// A year table or working copy made by copying another is given its index as CreateYearTable makes
// it, in the copy's transaction; the closing tables are copied with columns and rows alone.
namespace si::calendar {

QString YearTableName(int year);    // "Year2004"
QString WorkingCopyName(int year);  // "tmpYear2004"
QString ClosingWeekGroupTableName(const QString& siteSuffix);
QString ClosingStatusTableName(const QString& siteSuffix);

// A year table or working copy of that name with its index. Fails (TableExists) when it exists.
dao::Status CreateYearTable(dao::Database& db, const QString& tableName);
// CurrentTitlePeriodWeek Text(20), CurrentTitlePeriodWeekStart and ...End (dates); index "Ndex".
dao::Status CreateClosingWeekGroupTable(dao::Database& db, const QString& tableName);

// A year table is complete when it holds a row for each of the weeks 1..52 (a row 53 beside them
// does not make it incomplete). A missing table, or one without those columns, is not complete.
bool IsCompleteYearTable(dao::Database& db, const QString& tableName);

enum class CopiesOutcome { Made, Cancelled };

// A fresh working copy of every year table of MainSI (an older copy is replaced). When a copy fails
// (above all: another calendar window holds the old copy open) the operator is asked to retry or
// cancel; Cancelled is returned on Cancel and the caller decides what ends.
QCoro::Task<CopiesOutcome> MakeCalendarCopies(database::OpenProtocol& protocol, platform::Prompter& prompter);

// Replaces every year table by its working copy and drops the copies, all in one transaction: a
// failure leaves every year table and working copy as it was and is returned.
dao::Status CommitCalendarCopies(database::OpenProtocol& protocol);

// Fills the gaps of destination with the year tables of source (any table whose name holds "year"):
// a complete destination table is never replaced; an incomplete one is replaced, a missing one
// copied. Towards any file but MainSI the closing-status and closing-group tables are replaced as
// well (a table missing in source is then missing in destination too). Each replacement is one
// transaction. Failures are logged and the last one returned; callers go on regardless.
dao::Status CopyCalendarTables(database::OpenProtocol& protocol, const database::DataFile& source,
                               const database::DataFile& destination);

}  // namespace si::calendar
