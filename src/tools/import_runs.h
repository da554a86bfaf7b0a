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

// Checks every usable row: a customer look-up over one connection to the call-cycle server (an answer
// 1701 ms after the send at most, else "Not Found"), then the statuses in their order. Rows marked
// while reading keep their status. Sets `verified` only when every row was reached.
QCoro::Task<RunEnd> VerifyImportRows(ImportSession& session, ImportLinks links);

// Posts the checked rows: both siblings' addresses first, one test journal to the GL server, then per
// row the booking, the GL record and its acknowledgement, the call-cycle record. A row booked but not
// taken by a sibling keeps that state and is sent (not booked) by the next run.
QCoro::Task<RunEnd> AcceptImportRows(ImportSession& session, ImportLinks links);

}  // namespace si::tools
