#include "calendar/support_move.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <optional>
#include <utility>

#include "calendar/log.h"
#include "calendar/support_weeks.h"
#include "dao/query.h"
#include "dao/transaction.h"
#include "dao/workspace.h"
#include "database/layouts/log_layouts.h"
#include "database/openers.h"
#include "net/errors.h"
#include "platform/file_names.h"
#include "text/day_serial.h"

namespace si::calendar {

namespace {

const QString kSupportFolder = QStringLiteral("Support");
const QString kHistoryFolder = QStringLiteral("SvrSI");
const QString kSwapPrefix = QStringLiteral("tmpMove");

dao::Result<dao::Database> OpenSupportFile(database::OpenProtocol& protocol, const QString& path) {
  const int position = protocol.pool().FindOrCreateWorkspace(QStringLiteral("SupportDatabase"));
  if (dao::Status guard = protocol.BeginDataFileGuard(path, database::FileMode::Local); !guard) {
    return guard.error();
  }
  auto opened = protocol.pool().at(position).openDatabase(
      path, dao::OpenMode::Shared, protocol.passwords().openPassword(database::FileMode::Local));
  protocol.EndDataFileGuard(path, database::FileMode::Local);
  return opened;
}

// What tells one placing of a support file from the next under the same name.
struct FileStamp {
  double size = 0;
  double time = 0;  // day number of the modification time in UTC
};

FileStamp StampOf(const QString& path) {
  const QFileInfo info(path);
  return {static_cast<double>(info.size()), text::DayNumber(info.lastModified().toUTC())};
}

dao::Query FileRow(const QString& table, const QString& supportFileName) {
  dao::Query query(table);
  query.where("FileName = ?", {dao::Value(supportFileName)});
  return query;
}

// Whether the history file's record `table` holds this very file (same name, size and time).
dao::Result<bool> OnRecord(dao::Database& history, const QString& table, const QString& supportFileName,
                           const FileStamp& stamp) {
  auto exists = history.tableExists(table);
  if (!exists) return exists.error();
  if (!*exists) return false;
  auto rows = history.openRecordset(FileRow(table, supportFileName).firstRow(), dao::RecordsetType::Snapshot);
  if (!rows) return rows.error();
  bool same = false;
  if (!rows->eof()) {
    auto size = rows->value(QStringLiteral("FileSize"));
    auto time = rows->value(QStringLiteral("FileTime"));
    same = size && time && size->toDoubleOr(-1) == stamp.size && time->toDoubleOr(-1) == stamp.time;
  }
  rows->close();
  return same;
}

// What an earlier move did with this very file, when one reached the history file: the move ended after
// its commit and before the file's removal, or the file was kept. Its tables must not replace the
// history's again, or what the history took since (invoices, their status) would be lost.
dao::Result<std::optional<MoveOutcome>> EarlierMove(dao::Database& history, const QString& supportFileName,
                                                    const FileStamp& stamp) {
  for (const auto& [table, outcome] : {std::pair{database::kMovedSupportFileTable, MoveOutcome::Moved},
                                       std::pair{database::kKeptSupportFileTable, MoveOutcome::Kept}}) {
    auto same = OnRecord(history, table, supportFileName, stamp);
    if (!same) return same.error();
    if (*same) return std::optional<MoveOutcome>(outcome);
  }
  return std::optional<MoveOutcome>();
}

dao::Status RecordMove(dao::Database& history, const QString& table, const QString& supportFileName,
                       const FileStamp& stamp) {
  auto exists = history.tableExists(table);
  if (!exists) return exists.error();
  if (!*exists) {
    if (dao::Status made = database::CreateMovedSupportFileTable(history, table); !made) return made;
  }
  auto rows = history.openRecordset(FileRow(table, supportFileName), dao::RecordsetType::Dynaset);
  if (!rows) return rows.error();
  dao::Status written = rows->eof() ? rows->addNew() : rows->edit();
  if (written) written = rows->setValue(QStringLiteral("FileName"), dao::Value(supportFileName));
  if (written) written = rows->setValue(QStringLiteral("FileSize"), dao::Value(stamp.size));
  if (written) written = rows->setValue(QStringLiteral("FileTime"), dao::Value::date(stamp.time));
  if (written) written = rows->update();
  rows->close();
  return written;
}

// Swaps the tables of the weeks whose history header logs the support file covers into the history
// file, and records the file: moved, or kept with the names of the header logs left as they are in
// `left`. The caller commits.
dao::Status SwapCoveredWeeks(dao::Database& support, dao::Database& history, const QString& supportFileName,
                             const FileStamp& stamp, QStringList& left) {
  auto names = support.tableNames();
  if (!names) return names.error();
  QSet<QString> staying;
  for (const auto& [key, week] : SupportWeeks(*names)) {
    auto covered = HoldsEveryHeader(support, history, week.header);
    if (!covered) return covered.error();
    if (*covered) continue;
    left << week.header;
    for (const QString& table : week.tables) staying.insert(table);
  }
  for (const QString& name : *names) {
    if (!IsMovedTable(name) || staying.contains(name)) continue;
    const QString swap = kSwapPrefix + name;
    dao::Status moved;
    if (auto there = history.tableExists(swap); there && *there) moved = history.dropTable(swap);
    if (moved) moved = support.copyTable(name, history, swap);
    if (moved) {
      auto there = history.tableExists(name);
      if (!there) moved = there.error();
      if (moved && *there) moved = history.dropTable(name);
    }
    if (moved) moved = history.renameTable(swap, name);
    if (!moved) {
      qCWarning(lcCalendar) << "support file" << supportFileName << ": table" << name
                            << "not moved:" << moved.error().description;
      return moved;
    }
  }
  return RecordMove(history,
                    left.isEmpty() ? database::kMovedSupportFileTable : database::kKeptSupportFileTable,
                    supportFileName, stamp);
}

// One notice to the requester; false when it could not go (the requester left or stopped taking
// replies), and the move goes on without it.
QCoro::Task<bool> Notify(const SupportMover::Send& send, QString notice) {
  try {
    co_return co_await send(std::move(notice));
  } catch (const net::ConnectionGone&) {
  } catch (const net::OperationStalled&) {
  }
  co_return false;
}

}  // namespace

QStringList ListSupportFiles(const QString& programFolder) {
  QDir folder(platform::ResolveUnder(programFolder, kSupportFolder));
  return folder.entryList({QStringLiteral("SvTrnSI*.Sup")}, QDir::Files, QDir::Name);
}

QString HistoryStem(const QString& supportFileName) {
  const qsizetype point = supportFileName.indexOf(QLatin1Char('.'));
  return point < 0 ? supportFileName : supportFileName.left(point);
}

dao::Result<MoveOutcome> MoveSupportFile(database::OpenProtocol& protocol, const QString& supportFileName) {
  const QString supportPath =
      platform::ResolveUnder(protocol.programFolder(), kSupportFolder + QLatin1Char('/') + supportFileName);
  const FileStamp stamp = StampOf(supportPath);
  auto support = OpenSupportFile(protocol, supportPath);
  if (!support) return support.error();
  database::OpenOptions options;
  options.workspace = QStringLiteral("DatabaseHistory");
  auto history =
      protocol.Open({kHistoryFolder, HistoryStem(supportFileName), database::FileMode::Local, true}, options);
  if (!history) {
    support->close();
    return history.error();
  }
  const auto closeBoth = [&] {
    support->close();
    history->close();
  };
  const auto earlier = EarlierMove(*history, supportFileName, stamp);
  if (!earlier || *earlier) {
    closeBoth();
    if (!earlier) return earlier.error();
    if (**earlier == MoveOutcome::Moved) {
      qCInfo(lcCalendar) << "support file" << supportFileName << "reached its history file before";
    } else {
      qCWarning(lcCalendar) << "support file" << supportFileName
                            << "stays in the Support folder: an earlier move left weeks of it out of its"
                               " history file";
    }
    return **earlier;
  }

  QStringList left;
  dao::Status moved;
  {
    auto tx = history->beginTransaction({*support});
    if (!tx) {
      closeBoth();
      return tx.error();
    }
    moved = SwapCoveredWeeks(*support, *history, supportFileName, stamp, left);
    if (moved) moved = tx->commit();
  }
  closeBoth();
  if (!moved) return moved.error();
  if (left.isEmpty()) return MoveOutcome::Moved;
  qCWarning(lcCalendar) << "support file" << supportFileName
                        << "stays in the Support folder: the history file's logs"
                        << left.join(QStringLiteral(", "))
                        << "hold invoices the file lacks and are left as they are";
  return MoveOutcome::Kept;
}

SupportMover::SupportMover(database::OpenProtocol& protocol, net::ListenerClosingLock& lock, Hooks hooks)
    : protocol_(protocol), lock_(lock), hooks_(std::move(hooks)) {}

QCoro::Task<> SupportMover::run(Send send) {
  const net::ListenerClosingLock::Hold hold = co_await lock_.acquire(QStringLiteral("the support-file move"));
  // However the move ends, the listeners listen again.
  struct Reopen {
    const std::function<void()>& openAll;
    ~Reopen() {
      if (openAll) openAll();
    }
  } reopen{hooks_.openAll};
  if (hooks_.closeExceptMaster) hooks_.closeExceptMaster();

  // A notice that cannot go does not stop the move; a requester that has left gets no more.
  bool requesterThere = true;
  const QStringList files = ListSupportFiles(protocol_.programFolder());
  for (const QString& file : files) {
    const auto moved = MoveSupportFile(protocol_, file);
    if (!moved) {
      qCWarning(lcCalendar) << "support file" << file << "stays:" << moved.error().description;
      continue;
    }
    if (requesterThere) requesterThere = co_await Notify(send, kMovingTableSupport + file);
    if (*moved == MoveOutcome::Kept) continue;
    const QString path =
        platform::ResolveUnder(protocol_.programFolder(), kSupportFolder + QLatin1Char('/') + file);
    if (!QFile::remove(path)) qCWarning(lcCalendar) << "support file" << file << "cannot be deleted";
  }
  if (requesterThere) (void)co_await Notify(send, kMovingTableSupportDone);
}

}  // namespace si::calendar
