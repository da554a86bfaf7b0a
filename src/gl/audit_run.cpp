/*
 * Compares one period's invoice-detail log with the GL journal, line by line, and writes the
 * result into the shared AuditOutput: the grid, the review list and the progress controls.
 * CompareInvoiceLogWithGL opens the yearly history file and the GL server files into a RunFiles,
 * whose destructor closes both on every co_return. It loads the chart, journal and headers only
 * when the log has lines. Each line is compared into its own grid row, and a change of invoice
 * number closes the previous document first. After each time slice the run passes control to the
 * event loop and checks whether a stop was requested.
 */
#include "gl/audit_run.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>

#include "database/open_protocol.h"
#include "database/openers.h"
#include "gl/audit_log.h"
#include "gl/document_rows.h"
#include "gl/gl_chart.h"
#include "gl/gl_journal.h"
#include "gl/gl_server_files.h"
#include "gl/item_comparison.h"
#include "platform/file_names.h"
#include "platform/prompter.h"
#include "platform/settings_store.h"
#include "text/fixed_width.h"

namespace si::gl {

namespace {

Q_LOGGING_CATEGORY(lcAudit, "si.gl.audit")

bool FourDigits(const QString& text) {
  // Only an exact four-digit year is used. Otherwise no history file is opened, and the GL files
  // are opened with an empty year.
  if (text.size() != 4) return false;
  for (const QChar c : text) {
    if (!c.isDigit()) return false;
  }
  return true;
}

// Everything a run opened; closed when the run ends, however it ends.
struct RunFiles {
  dao::Database history;
  GLServerFiles gl;
  // The body runs before the members are destroyed, so the GL files close before the history file
  // after a failure, a stop or a completed run.
  ~RunFiles() {
    gl.close();
    history.close();
  }
};

}  // namespace

void AuditRun::fail(const QString& message) {
  // The period code goes into the log. Hiding the progress controls before the warning keeps them
  // from staying up behind the prompt.
  qCWarning(lcAudit).noquote() << "GL audit of" << period_.periodCode() << "failed:" << message;
  hideProgress();
  platform::Prompt prompt;
  prompt.text = message;
  prompt.icon = platform::Icon::Warning;
  ctx_.prompter.notify(prompt);
}

void AuditRun::hideProgress() {
  // The hidden state reaches the window only through progressChanged.
  out_.progress.visible = false;
  out_.progress.takenVisible = false;
  if (ctx_.progressChanged) ctx_.progressChanged();
}

void AuditRun::completeRun(int documents) {
  out_.grid.redraw = true;
  out_.grid.visible = true;
  out_.grid.highlightAlways = true;
  out_.countText = QString::number(out_.review.count()) + QStringLiteral(" Document(s) to Review");
  out_.progress.counter = QString::number(documents);
  // Print is offered only when at least one document is on the review list.
  out_.printEnabled = out_.review.count() > 0;
  hideProgress();
}

QCoro::Task<AuditEnd> AuditRun::CompareInvoiceLogWithGL() {
  // The grid is laid out before any file opens, so a run that fails or ends silently still leaves
  // a laid-out grid.
  out_.grid.LayOutAuditGrid();
  RunFiles files;
  const QString site = ctx_.protocol.siteSuffix();

  // This server's yearly history file: a missing one is not opened (and never made).
  if (FourDigits(period_.year)) {
    const database::DataFile historyFile = database::FileOpeners::SvTrnSI(period_.year);
    // The path is checked first because the file is opened with createIfMissing off. An open that
    // fails leaves history closed, which ends the run silently below.
    if (QFileInfo::exists(platform::ResolvePath(ctx_.protocol.PathOf(historyFile)))) {
      database::OpenOptions options;
      options.workspace = kGLSummaryWorkspace;
      options.createIfMissing = false;
      options.readOnly = true;
      auto opened = ctx_.protocol.Open(historyFile, options);
      if (opened.ok()) files.history = *opened;
    }
  }

  files.gl = OpenGLServerFiles(ctx_.protocol, ctx_.settings, FourDigits(period_.year) ? period_.year : QString());
  if (!files.gl.ok()) {
    // Some open failures are signalled by kFailureBeeps beeps (16) instead of a message.
    if (EndsWithBeeps(files.gl.failure)) {
      for (int i = 0; i < kFailureBeeps; ++i) ctx_.prompter.beep();
    } else {
      fail(GLOpenFailureText(files.gl.failure, files.gl.detail));
    }
    co_return AuditEnd::Failed;
  }

  // A history file that is missing or did not open means there is no log to compare, so nothing is
  // shown.
  if (!files.history.isOpen()) co_return AuditEnd::Silent;
  auto lines = ReadDetailLog(files.history,
                             QStringLiteral("InvoiceDetailsLogFilePeriod") + period_.periodCode() + site);
  if (!lines.ok()) co_return AuditEnd::Silent;

  GLChart chart;
  GLJournal journal;
  HeaderIndex headers;
  // An empty log skips these loads and the progress bar. Its loop never runs, so the run goes
  // straight to the closing steps.
  if (!lines->empty()) {
    auto loadedChart = GLChart::Load(files.gl.summary, site);
    if (!loadedChart.ok()) {
      fail(QStringLiteral("The General Ledger account mapping cannot be read.\r\n\r\n") +
           loadedChart.error().description);
      co_return AuditEnd::Failed;
    }
    chart = std::move(*loadedChart);
    auto loadedJournal = GLJournal::Load(files.gl.history, JournalTable(period_.year, period_.month, site));
    if (!loadedJournal.ok()) {
      fail(QStringLiteral("The General Ledger journal of ") + period_.year + QLatin1Char('/') + period_.month +
           QStringLiteral(" cannot be read.\r\n\r\n") + loadedJournal.error().description);
      co_return AuditEnd::Failed;
    }
    journal = std::move(*loadedJournal);
    auto loadedHeaders =
        ReadHeaderLog(files.history, QStringLiteral("InvoiceHeaderLogFilePeriod") + period_.periodCode() + site);
    if (!loadedHeaders.ok()) {
      fail(QStringLiteral("The invoice headers of this period cannot be read.\r\n\r\n") +
           loadedHeaders.error().description);
      co_return AuditEnd::Failed;
    }
    headers = std::move(*loadedHeaders);

    const int count = static_cast<int>(lines->size());
    // The fields are visible, maximum, value, counter, takenVisible and taken. For a 250-line log
    // this gives maximum 250, counter "250" and taken "0".
    out_.progress = {true, count, 0, QString::number(count), true, QStringLiteral("0")};
    if (ctx_.progressChanged) ctx_.progressChanged();
  }

  const AuditSources sources{chart, journal, headers};
  AuditRunState state;
  AuditGrid& grid = out_.grid;
  QElapsedTimer sinceEvents;
  sinceEvents.start();
  int taken = 0;
  for (const DetailLine& line : *lines) {
    const QString document = text::Trim(line.InvoiceNumber);
    // The first line has no current document, so nothing is closed. At a later change of invoice
    // number, the previous document is closed with atBreak true, which leaves an empty row before
    // the new one.
    if (!state.currentDocument.isEmpty() && document != state.currentDocument) {
      CloseDocument(state, grid, out_.review, headers.find(state.currentDocument), true);
    }
    state.newDocument = document != state.currentDocument;
    ++taken;
    out_.progress.value = taken;
    out_.progress.taken = QString::number(taken);
    state.currentDocument = document;
    CompareItemLineWithJournal(line, state, grid, sources);
    // state.row and the grid's row count are raised together, so state.row stays the index of the
    // next row to write.
    ++state.row;
    grid.addRow();

    // With a 10 ms slice, events are passed after roughly 10 ms of work. With 0, a pass follows
    // every line, because elapsed() is never negative.
    if (sinceEvents.elapsed() >= ctx_.slice.count()) {
      if (ctx_.progressChanged) ctx_.progressChanged();
      if (ctx_.letEventsRun) co_await ctx_.letEventsRun();
      sinceEvents.restart();
      // A stop is seen only after a pass. The remaining lines and the last document's closing rows
      // are skipped.
      if (stopRequested_) {
        hideProgress();
        co_return AuditEnd::Stopped;
      }
    }
  }
  // The last document is closed with atBreak false, so no extra empty row is added.
  CloseDocument(state, grid, out_.review, headers.find(state.currentDocument), false);
  completeRun(state.sequence - 1);
  co_return AuditEnd::Completed;
}

}  // namespace si::gl
