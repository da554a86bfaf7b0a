/*
 * Creates, copies and checks the closing calendar's tables. The working-copy cycle runs in MainSI:
 * MakeCalendarCopies makes a tmpYear copy of each year table, and CommitCalendarCopies later puts
 * the copies back over the year tables and drops them. CopyCalendarTables fills another file's
 * missing or incomplete year tables from a source file, plus the closing tables when the
 * destination is not MainSI. Every year-table copy goes through CopyYearTable, which adds the
 * InternationalWeek index that a plain copy lacks.
 */
#include "calendar/calendar_tables.h"

#include <set>

#include "calendar/log.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "database/openers.h"
#include "platform/prompter.h"

namespace si::calendar {

namespace {

const QString kMainWorkspace = QStringLiteral("MainSI");
const QString kCurrentWorkspace = QStringLiteral("DatabaseCurrent");

// MainSI is recognised by an empty folder and a case-insensitive stem match.
bool IsMainSI(const database::DataFile& file) {
  return file.folder.isEmpty() && file.stem.compare(QStringLiteral("MainSI"), Qt::CaseInsensitive) == 0;
}

dao::Result<dao::Database> OpenInWorkspace(database::OpenProtocol& protocol, const database::DataFile& file,
                                           const QString& workspace) {
  database::OpenOptions options;
  options.workspace = workspace;
  // Opens never create a file, so a missing file comes back as an error.
  options.createIfMissing = false;
  return protocol.Open(file, options);
}

bool HasTable(dao::Database& db, const QString& table) {
  // A table counts as absent whenever its definition cannot be read, whatever the reason.
  return db.tableDef(table).ok();
}

// The index CreateYearTable gives a year table or working copy.
dao::Status AddYearTableIndex(dao::Database& db, const QString& tableName) {
  return db.execute(QStringLiteral("CREATE INDEX InternationalWeek ON ") + tableName +
                    QStringLiteral(" (InternationalWeek); "));
}

// A copy of a year table under `to`, with the index its creator gives it (a copied table has none).
dao::Status CopyYearTable(dao::Database& source, const QString& from, dao::Database& destination,
                          const QString& to) {
  if (dao::Status copied = source.copyTable(from, destination, to); !copied) return copied;
  return AddYearTableIndex(destination, to);
}

enum class Copied { YearTable, ColumnsAndRows };

// Drops `table` in destination (when there) and copies source's table of that name in its place, in
// one transaction. A table missing in source leaves destination without it.
dao::Status ReplaceTable(dao::Database& source, dao::Database& destination, const QString& table,
                         Copied copied) {
  auto tx = destination.beginTransaction({source});
  if (!tx) return tx.error();
  // The old table is dropped first so that the copy can take its name.
  if (HasTable(destination, table)) {
    if (dao::Status dropped = destination.dropTable(table); !dropped) return dropped;
  }
  // If the source lacks the table, the destination ends without it after the commit.
  if (HasTable(source, table)) {
    dao::Status made = copied == Copied::YearTable ? CopyYearTable(source, table, destination, table)
                                                   : source.copyTable(table, destination, table);
    if (!made) return made;
  }
  return tx->commit();
}

}  // namespace

QString YearTableName(int year) {
  // The year is zero-padded to four digits: 2004 gives "Year2004", and 4 gives "Year0004".
  return QStringLiteral("Year%1").arg(year, 4, 10, QLatin1Char('0'));
}

QString WorkingCopyName(int year) {
  return QStringLiteral("tmp") + YearTableName(year);
}

QString ClosingWeekGroupTableName(const QString& siteSuffix) {
  return QStringLiteral("LastClosingWeekGroup") + siteSuffix;
}

QString ClosingStatusTableName(const QString& siteSuffix) {
  return QStringLiteral("LastDateClosingStatus") + siteSuffix;
}

dao::Status CreateYearTable(dao::Database& db, const QString& tableName) {
  dao::Status created = db.execute(QStringLiteral("CREATE TABLE ") + tableName +
                                   QStringLiteral(" (Week Integer, StartDate datetime, EndDate datetime, "
                                                  "ClosingReport Integer, LocalPeriodWeek Integer, "
                                                  "LocalPeriodMonth Integer, InternationalWeek Integer)"));
  if (!created) return created;
  return AddYearTableIndex(db, tableName);
}

dao::Status CreateClosingWeekGroupTable(dao::Database& db, const QString& tableName) {
  dao::TableDef def = db.createTableDef(tableName);
  def.createField(QStringLiteral("CurrentTitlePeriodWeek"), dao::FieldType::Text, 20);
  def.createField(QStringLiteral("CurrentTitlePeriodWeekStart"), dao::FieldType::Date);
  def.createField(QStringLiteral("CurrentTitlePeriodWeekEnd"), dao::FieldType::Date);
  if (dao::Status appended = def.append(); !appended) return appended;
  dao::Index index = def.createIndex(QStringLiteral("Ndex"));
  index.addField(QStringLiteral("CurrentTitlePeriodWeek"));
  return def.appendIndex(index);
}

bool IsCompleteYearTable(dao::Database& db, const QString& tableName) {
  dao::Query query(tableName);
  // Week 53 is filtered out and duplicates collapse in the set, so completeness needs 52 distinct
  // weeks. For example, 52 rows missing week 7 plus a week 53 give 51, which is incomplete.
  query.where("InternationalWeek >= 1 And InternationalWeek <= 52");
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  // A table or column that does not open makes the answer false.
  if (!rows) return false;
  std::set<qint32> weeks;
  for (; !rows->eof(); (void)rows->moveNext()) {
    auto week = rows->value(QStringLiteral("InternationalWeek"));
    if (week) weeks.insert(week->toLongOr(0));
  }
  rows->close();
  return weeks.size() == 52;
}

QCoro::Task<CopiesOutcome> MakeCalendarCopies(database::OpenProtocol& protocol,
                                              platform::Prompter& prompter) {
  auto opened = OpenInWorkspace(protocol, database::FileOpeners::MainSI(), kMainWorkspace);
  // A MainSI that does not open, or a table list that cannot be read, is reported as Made, so the
  // caller goes on.
  if (!opened) {
    qCWarning(lcCalendar) << "working copies: MainSI does not open:" << opened.error().description;
    co_return CopiesOutcome::Made;
  }
  dao::Database db = *opened;
  const auto names = db.tableNames();
  if (!names) co_return CopiesOutcome::Made;
  for (const QString& name : *names) {
    // The prefix test ignores case; existing "tmpYear" copies start with "tmp", so they are not
    // copied again.
    if (!name.toLower().startsWith(QStringLiteral("year"))) continue;
    const QString copy = QStringLiteral("tmp") + name;
    // Each table is retried until its copy succeeds or the operator declines.
    for (;;) {
      dao::Status made;
      {
        auto tx = db.beginTransaction();
        if (!tx) {
          made = tx.error();
        } else {
          if (HasTable(db, copy)) made = db.dropTable(copy);
          if (made) made = CopyYearTable(db, name, db, copy);
          if (made) made = tx->commit();
        }
      }
      if (made) break;
      qCWarning(lcCalendar) << "working copy of" << name << "failed:" << made.error().description;
      platform::Prompt prompt;
      prompt.text =
          QStringLiteral("Somebody is openning QOV(R)-System Calender. Please close it to continue.");
      prompt.icon = platform::Icon::Warning;
      prompt.buttons = platform::Button::Retry | platform::Button::Cancel;
      prompt.preselected = platform::Button::Retry;
      const platform::Button answer = co_await prompter.ask(prompt);
      // Any answer but Retry cancels; tables already copied keep their new copies.
      if (answer != platform::Button::Retry) co_return CopiesOutcome::Cancelled;
    }
  }
  co_return CopiesOutcome::Made;
}

dao::Status CommitCalendarCopies(database::OpenProtocol& protocol) {
  auto opened = OpenInWorkspace(protocol, database::FileOpeners::MainSI(), kMainWorkspace);
  if (!opened) return opened.error();
  dao::Database db = *opened;
  const auto names = db.tableNames();
  if (!names) return names.error();
  auto tx = db.beginTransaction();
  if (!tx) return tx.error();
  for (const QString& name : *names) {
    // Matching ignores case. The target drops the first three characters, e.g. "tmpYear2004"
    // becomes "Year2004".
    if (!name.toLower().contains(QStringLiteral("tmpyear"))) continue;
    const QString target = name.mid(3);
    if (HasTable(db, target)) {
      if (dao::Status dropped = db.dropTable(target); !dropped) return dropped;
    }
    if (dao::Status copied = CopyYearTable(db, name, db, target); !copied) return copied;
    if (dao::Status dropped = db.dropTable(name); !dropped) return dropped;
  }
  // A single commit covers every table, and any earlier error returns without committing.
  return tx->commit();
}

dao::Status CopyCalendarTables(database::OpenProtocol& protocol, const database::DataFile& source,
                               const database::DataFile& destination) {
  // The workspaces follow the direction: copying out of MainSI opens the destination in
  // DatabaseCurrent and the source in MainSI; otherwise they are swapped.
  const bool fromMain = IsMainSI(source);
  auto destinationDb = OpenInWorkspace(protocol, destination, fromMain ? kCurrentWorkspace : kMainWorkspace);
  if (!destinationDb) return destinationDb.error();
  auto sourceDb = OpenInWorkspace(protocol, source, fromMain ? kMainWorkspace : kCurrentWorkspace);
  if (!sourceDb) return sourceDb.error();
  const auto names = sourceDb->tableNames();
  if (!names) return names.error();

  dao::Status last;
  // A failure is logged and remembered, and the loop goes on; only the last failure is returned.
  const auto note = [&last](const QString& table, const dao::Status& status) {
    if (status) return;
    qCWarning(lcCalendar) << "calendar copy of" << table << "failed:" << status.error().description;
    last = status;
  };
  for (const QString& name : *names) {
    if (!name.toLower().contains(QStringLiteral("year"))) continue;
    // Complete destination tables are skipped, while incomplete or missing ones are replaced from
    // the source.
    if (IsCompleteYearTable(*destinationDb, name)) continue;
    note(name, ReplaceTable(*sourceDb, *destinationDb, name, Copied::YearTable));
  }
  // The closing tables are replaced without any completeness check, and only when the destination
  // is not MainSI.
  if (!IsMainSI(destination)) {
    const QString site = protocol.siteSuffix();
    for (const QString& table : {ClosingStatusTableName(site), ClosingWeekGroupTableName(site)}) {
      note(table, ReplaceTable(*sourceDb, *destinationDb, table, Copied::ColumnsAndRows));
    }
  }
  return last;
}

}  // namespace si::calendar
