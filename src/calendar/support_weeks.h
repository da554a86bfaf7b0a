#pragma once

#include <QString>
#include <QStringList>

#include <map>

#include "dao/database.h"
#include "dao/result.h"

// The weeks of a support file's log tables, and whether a week's history logs may be replaced by its.
namespace si::calendar {

// Whether a table of a support file moves: its name holds either log family, in any case.
bool IsMovedTable(const QString& tableName);

// A week's log tables in a support file, by the week they belong to (a table's name without its family,
// so that a header log and the detail log of its week pair up).
struct SupportWeek {
  QString header;      // the name the week's header log has, or would have, in the history file
  QStringList tables;  // the week's tables of the support file, in the file's order
};
std::map<QString, SupportWeek> SupportWeeks(const QStringList& tableNames);

// Whether the support file's header log holds every header (DateInvoice, NumberInvoice: the pair the
// duplicate test looks for, the number ignoring letter case) of the history file's log of that name. A
// history log holding one the support lacks took an invoice since the support file was copied, and
// must not be replaced. A log that is missing, or lacks either field, holds no header.
dao::Result<bool> HoldsEveryHeader(dao::Database& support, dao::Database& history, const QString& header);

}  // namespace si::calendar
