#pragma once

#include <QString>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

#include "gl/audit_grid.h"
#include "gl/review_list.h"

namespace si::database {
class OpenProtocol;
}
namespace si::platform {
class Prompter;
class SettingsStore;
}  // namespace si::platform

// CompareInvoiceLogWithGL: one period's invoice-detail log against the GL server's journal, into the
// audit window's grid and review list. It reads only: this server's yearly history file and the GL
// server's files are opened read-only and closed again however the run ends.
namespace si::gl {

// The compared period as the window's boxes hold it (without surrounding blanks).
struct AuditPeriod {
  QString year;   // 4 characters
  QString month;  // 2
  QString week;   // 2
  QString periodCode() const { return year + month + week; }
};

// The progress controls: ProgressBar1, SSPanel3 (the counter) and SSPanel4 (the lines taken).
struct AuditProgress {
  bool visible = false;
  int maximum = 0;
  int value = 0;
  QString counter;
  bool takenVisible = false;
  QString taken;
};

// What a run writes into the window.
struct AuditOutput {
  AuditGrid grid;
  ReviewList review;
  AuditProgress progress;
  QString countText;  // Text1(3)
  bool printEnabled = false;
};

enum class AuditEnd {
  Completed,  // the grid is shown with every row
  Failed,     // the GL files or the run's tables did not open: beeps, or a message saying what failed
  Silent,     // no detail log for the period: nothing shown
  Stopped,    // the window closed meanwhile
};

struct AuditRunContext {
  database::OpenProtocol& protocol;
  const platform::SettingsStore& settings;
  platform::Prompter& prompter;
  // One pass of the pending events (other clients, the window) between lines.
  std::function<QCoro::Task<>()> letEventsRun;
  // How long the run works between two passes; 0: a pass after every line.
  std::chrono::milliseconds slice{10};
  // Called whenever the progress controls change.
  std::function<void()> progressChanged;
};

inline constexpr int kFailureBeeps = 16;

class AuditRun {
 public:
  AuditRun(AuditRunContext& ctx, AuditPeriod period, AuditOutput& output)
      : ctx_(ctx), period_(std::move(period)), out_(output) {}

  QCoro::Task<AuditEnd> CompareInvoiceLogWithGL();
  // Ends the run at its next pass of events, in order (files closed, progress hidden).
  void requestStop() { stopRequested_ = true; }

 private:
  void fail(const QString& message);
  void hideProgress();
  void completeRun(int documents);

  AuditRunContext& ctx_;
  AuditPeriod period_;
  AuditOutput& out_;
  bool stopRequested_ = false;
};

}  // namespace si::gl
