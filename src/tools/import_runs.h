#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <vector>

#include "ar/ar_context.h"
#include "net/module_map.h"
#include "net/net_env.h"
#include "platform/prompter.h"
#include "tools/import_row.h"

// The two runs of the import window over its rows: the check of every row at the call-cycle server
// and on the AR card, and the posting of the rows that passed.
namespace si::tools {

inline constexpr int kGLModule = 11;
inline constexpr quint16 kCallCycleARDirectPort = 21746;
inline constexpr quint16 kGLServerPort = 21886;

// What the runs reach; owned by the window.
struct ImportLinks {
  const net::NetEnv& env;
  const net::ModuleMap& modules;
  platform::Prompter& prompter;
  ar::ARContext& ar;
  QString computerName;
  quint16 lookupPort = net::kCallCyclePort;
  quint16 callCyclePort = kCallCycleARDirectPort;
  quint16 glPort = kGLServerPort;
  std::chrono::milliseconds glTimeout{9000};
};

// The import's own state (never a connection slot's): the rows and the flags that gate the runs.
struct ImportSession {
  std::vector<ImportRow> rows;
  bool fileLoaded = false;
  bool verified = false;   // the last check reached every row
  bool running = false;    // a run is under way: the window's buttons are off
  bool interrupt = false;  // the operator pressed Esc; the run asks after the row
  // Row n of m done (for the progress bar and the count panel).
  std::function<void(int done, int total)> progress;
  // A row's status or sibling state changed.
  std::function<void(int index)> rowChanged;
};

enum class RunEnd { Declined, Completed, Interrupted, Stopped };

// Marks the rows (just read from a file) that an earlier run booked but a sibling has not yet taken,
// and shows them as booked: the next Accept sends them so. Reads only (but for bringing the record of
// entries still to send to its layout, and telling the operator of those it cannot send); a failure is
// logged, and the check finds them.
void ShowRowsStillToSend(ImportSession& session, const ImportLinks& links);

// Checks every usable row: a customer look-up over one connection to the call-cycle server (an answer
// 1701 ms after the send at most, else "Not Found"), then the statuses in their order. Rows marked
// while reading keep their status; a row booked earlier and still to send is marked so, not asked.
// Sets `verified` only when every row was reached.
QCoro::Task<RunEnd> VerifyImportRows(ImportSession& session, ImportLinks links);

// Posts the checked rows: both siblings' addresses first, one test journal to the GL server, then per
// row the booking, the GL record and its acknowledgement, the call-cycle record. A row booked but not
// taken by a sibling keeps that state, stored with the booking, and is sent (not booked) by the next
// run, whichever window or search brought the row back.
QCoro::Task<RunEnd> AcceptImportRows(ImportSession& session, ImportLinks links);

}  // namespace si::tools
