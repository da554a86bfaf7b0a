#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

#include "dao/result.h"
#include "database/open_protocol.h"
#include "net/listener_closing_lock.h"

// The support-file move: period invoice-log tables that another program leaves in
// Support\SvTrnSI<name>.Sup move into the yearly history file SvrSI\SvTrnSI<name>.<SiteCode>, on a
// server-master request, while the client listeners are stopped and the databases closed.
namespace si::calendar {

inline const QString kMovingTableSupport = QStringLiteral("@@MovingTableSupport@@");
inline const QString kMovingTableSupportDone = QStringLiteral("@@MovingTableSupport-Done@@");

// Support\SvTrnSI*.Sup in name order (file names only).
QStringList ListSupportFiles(const QString& programFolder);
// The history file's stem: the name up to its first point (the whole name without one).
QString HistoryStem(const QString& supportFileName);
// What became of a support file that reached its history file.
enum class MoveOutcome {
  Moved,  // every log table of it is in the history file: the file goes
  Kept,   // weeks of it were left out: the file stays in the Support folder for an operator
};

// Moves the log tables of one support file into its history file (created with the local password
// when missing), week by week: the tables of a week are copied under a temporary name and swapped in
// for the history file's tables of those names, unless the history's header log of that week holds an
// invoice the support file's lacks (confirmed since the file was copied); such a week's logs are left
// as they are and the file is kept, with a warning naming it. The file's name, size and modification
// time are recorded in the history file (MovedSupportFile, or KeptSupportFile), all in one transaction.
// Other tables of either file stay. An error (a file that does not open, a failed copy) leaves the
// history file as it was; the support file must then stay.
// A file the history file has on record with the same size and time is not copied again (its removal
// was missed, or it was kept): the history file's tables may have taken postings since.
dao::Result<MoveOutcome> MoveSupportFile(database::OpenProtocol& protocol, const QString& supportFileName);

// A move holds the listener-closing lock from before it closes the listeners until they listen again:
// a request arriving while another move (or a backup, a restore, the import window) runs waits for it.
class SupportMover {
 public:
  struct Hooks {
    std::function<void()> closeExceptMaster;  // client listeners stopped, every database closed
    std::function<void()> openAll;            // the listeners listen again
  };
  using Send = std::function<QCoro::Task<bool>(QString)>;

  SupportMover(database::OpenProtocol& protocol, net::ListenerClosingLock& lock, Hooks hooks);

  // "@@MoveTableSupport@@" on a master connection: a notice per file moved or kept (in name order),
  // then the end notice. A file is deleted after all its tables reached the history file and its notice
  // was tried; a kept file stays; a file that could not be moved stays, without a notice, for the next
  // request. Once a notice cannot be sent (the requester left), the move goes on without notices.
  QCoro::Task<> run(Send send);

 private:
  database::OpenProtocol& protocol_;
  net::ListenerClosingLock& lock_;
  Hooks hooks_;
};

}  // namespace si::calendar
