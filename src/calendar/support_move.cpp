#include "calendar/support_move.h"

#include <QDir>
#include <QFile>

#include "calendar/log.h"
#include "dao/transaction.h"
#include "dao/workspace.h"
#include "database/openers.h"
#include "platform/file_names.h"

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

}  // namespace

QStringList ListSupportFiles(const QString& programFolder) {
  QDir folder(platform::ResolveUnder(programFolder, kSupportFolder));
  return folder.entryList({QStringLiteral("SvTrnSI*.Sup")}, QDir::Files, QDir::Name);
}

QString HistoryStem(const QString& supportFileName) {
  const qsizetype point = supportFileName.indexOf(QLatin1Char('.'));
  return point < 0 ? supportFileName : supportFileName.left(point);
}

bool IsMovedTable(const QString& tableName) {
  const QString lower = tableName.toLower();
  return lower.contains(QStringLiteral("invoiceheaderlogfileperiod")) ||
         lower.contains(QStringLiteral("invoicedetailslogfileperiod"));
}

dao::Status MoveSupportFile(database::OpenProtocol& protocol, const QString& supportFileName) {
  const QString supportPath =
      platform::ResolveUnder(protocol.programFolder(), kSupportFolder + QLatin1Char('/') + supportFileName);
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
  const auto names = support->tableNames();
  if (!names) return names.error();

  dao::Status moved;
  {
    auto tx = history->beginTransaction({*support});
    if (!tx) return tx.error();
    for (const QString& name : *names) {
      if (!IsMovedTable(name)) continue;
      const QString swap = kSwapPrefix + name;
      if (auto there = history->tableExists(swap); there && *there) moved = history->dropTable(swap);
      if (moved) moved = support->copyTable(name, *history, swap);
      if (moved) {
        auto there = history->tableExists(name);
        if (!there) moved = there.error();
        if (moved && *there) moved = history->dropTable(name);
      }
      if (moved) moved = history->renameTable(swap, name);
      if (!moved) {
        qCWarning(lcCalendar) << "support file" << supportFileName << ": table" << name
                              << "not moved:" << moved.error().description;
        break;
      }
    }
    if (moved) moved = tx->commit();
  }
  support->close();
  history->close();
  return moved;
}

SupportMover::SupportMover(database::OpenProtocol& protocol, net::ListenerClosingLock& lock, Hooks hooks)
    : protocol_(protocol), lock_(lock), hooks_(std::move(hooks)) {}

QCoro::Task<> SupportMover::run(Send send) {
  const net::ListenerClosingLock::Hold hold = co_await lock_.acquire(QStringLiteral("the support-file move"));
  if (hooks_.closeExceptMaster) hooks_.closeExceptMaster();
  struct Reopen {
    const std::function<void()>& openAll;
    ~Reopen() {
      if (openAll) openAll();
    }
  } reopen{hooks_.openAll};

  const QStringList files = ListSupportFiles(protocol_.programFolder());
  for (const QString& file : files) {
    const dao::Status moved = MoveSupportFile(protocol_, file);
    if (!moved) {
      qCWarning(lcCalendar) << "support file" << file << "stays:" << moved.error().description;
      continue;
    }
    (void)co_await send(kMovingTableSupport + file);
    const QString path =
        platform::ResolveUnder(protocol_.programFolder(), kSupportFolder + QLatin1Char('/') + file);
    if (!QFile::remove(path)) qCWarning(lcCalendar) << "support file" << file << "cannot be deleted";
  }
  (void)co_await send(kMovingTableSupportDone);
}

}  // namespace si::calendar
