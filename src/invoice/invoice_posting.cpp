/*
 * Posts a staged invoice into SvrSumSI and the current week's history file under one transaction.
 * PostingFilesOf finds the two files, reusing the slot's open handles when they match.
 * PreparePostingTables brings the period logs to the current layout before any transaction starts.
 * PostPreparedInvoice then checks whether the invoice is already logged, writes the staging
 * tables, takes a confirmation number, posts the period logs and runs FollowRoute. On any failure
 * it rolls back and restores the slot's CurrentConfirmNumber and SkipARSummaryFlag. For an invoice
 * that is already logged, CompletionNumberOf works out the number its earlier posting ended on.
 */
#include "invoice/invoice_posting.h"

#include <QFileInfo>

#include "dao/transaction.h"
#include "database/confirm_numbers.h"
#include "invoice/item_cost_records.h"
#include "invoice/period_log_posting.h"
#include "invoice/staging.h"
#include "net/slot_state.h"

namespace si::invoice {

namespace {

// The outcome's confirmNumber stays 0.
PostingOutcome Failed(dao::Error error) {
  PostingOutcome outcome;
  outcome.kind = PostingOutcome::Kind::Failed;
  outcome.error = std::move(error);
  return outcome;
}

dao::Error NoStagedHeader() {
  return dao::makeError(dao::ErrorCode::NoCurrentRecord, 3021,
                        QStringLiteral("No invoice header is staged."));
}

// A held handle is reused only when it is open, writable and on a file of the expected name,
// compared without regard to case. A read-only handle on the right file still leads to a fresh
// open.
bool IsFile(const dao::Database& db, const QString& fileName) {
  return db.isOpen() && !db.isReadOnly() &&
         QFileInfo(db.path()).fileName().compare(fileName, Qt::CaseInsensitive) == 0;
}

// A posting uses the slot's handles again while they are open on the right files: an open through the
// open protocol (guard, format probe, password check) costs more than the invoice's row writes.
dao::Result<dao::Database> HistoryOf(InvoiceContext& ctx, qint16 slot, const QString& year) {
  const dao::Database& held = ctx.openers.trn()[slot].TrnWorkDb;
  // The expected name is SvTrnSI, then the current week's year, a dot and the site suffix.
  if (IsFile(held, QStringLiteral("SvTrnSI") + year + QLatin1Char('.') + ctx.siteSuffix())) return held;
  auto opened = ctx.openers.OpenFilePeriodLogTRN(slot, database::HistoryAccess::Write);
  if (!opened.ok()) return opened.error();
  return opened->db;
}

// Runs the route's steps for the invoice's TypeOfThisFile; the first failure ends it.
dao::Status FollowRoute(InvoiceContext& ctx, PostingStepContext& step, qint16 routeFileType,
                        const QString& customer) {
  // An empty step in the route counts as success, so the route simply passes over a step the
  // context does not supply.
  auto run = [&](const PostingStep& posting) -> dao::Status {
    return posting ? posting(step) : dao::Status();
  };
  // Cost records take the header's TotalExtraDiscountAmount and today's date from the context
  // clock, not the working date.
  auto costRecords = [&]() -> dao::Status {
    const double extraDiscount = step.staged.header->number(QStringLiteral("TotalExtraDiscountAmount"));
    return PostInvoiceLinesToItemHPPRecord(step.summaryDb, step.siteSuffix, step.staged, customer,
                                           extraDiscount, ctx.clock.today());
  };
  const InvoicePostingSteps& route = ctx.route;
  // Any type below 2, negatives included, takes the full route: AR card, AR summary, cost records,
  // then sales statistics. Type 2 posts statistics only and type 3 cost records only. Any other
  // type posts nothing and succeeds.
  if (routeFileType < 2) {
    if (auto s = run(route.postToARCard); !s.ok()) return s;
    if (step.state.SkipARSummaryFlag == 0) {
      if (auto s = run(route.postToARSummary); !s.ok()) return s;
    } else {
      // A set flag skips the AR summary for this one posting only. If the posting then fails, the
      // restore in PostPreparedInvoice puts the flag back.
      step.state.SkipARSummaryFlag = 0;
    }
    if (auto s = costRecords(); !s.ok()) return s;
    return run(route.postToSalesStatistics);
  }
  if (routeFileType == 2) return run(route.postToSalesStatistics);
  if (routeFileType == 3) return costRecords();
  return {};
}

// The number the completion of an invoice already logged under `logged` carried: the last one its
// posting took, the AR card's installment rows each taking the next after the logged one.
int CompletionNumberOf(const InvoiceContext& ctx, const StagedInvoice& staged, int logged) {
  // No arCardRows counter, an unreadable type, or a type from 2 up (which has no AR card step) all
  // return the logged number unchanged.
  if (!ctx.route.arCardRows) return logged;
  auto type = staged.header->value(QStringLiteral("TypeOfThisFile")).toDouble();
  if (!type.ok() || *type >= 2) return logged;
  const qint64 rows = ctx.route.arCardRows(staged);
  int number = logged;
  // Each AR card row after the first took one more number. For example, 3 rows advance the logged
  // number twice through FollowingConfirmNumber, while 0 or 1 row leaves it as it is.
  for (qint64 row = 2; row <= rows; ++row) number = database::FollowingConfirmNumber(number);
  return number;
}

}  // namespace

dao::Result<dao::Database> PostingSummaryOf(InvoiceContext& ctx, qint16 slot) {
  const dao::Database& held = ctx.openers.trn()[slot].TrnCurrentDb;
  // Same reuse rule as HistoryOf, for SvrSumSI, a dot and the site suffix. Otherwise the file
  // comes from its own opener.
  if (IsFile(held, QStringLiteral("SvrSumSI.") + ctx.siteSuffix())) return held;
  return ctx.openers.OpenFileKartuPiutang(slot);
}

dao::Result<PostingFiles> PostingFilesOf(InvoiceContext& ctx, qint16 slot) {
  const auto year = database::CurrentWeekYear(ctx.currentPeriod);
  // The history file's year comes from the current week, so without one neither file is opened.
  if (!year) return database::NoCurrentWeekError();
  auto summary = PostingSummaryOf(ctx, slot);
  if (!summary.ok()) return summary.error();
  auto history = HistoryOf(ctx, slot, *year);
  if (!history.ok()) return history.error();
  return PostingFiles{*summary, *history};
}

dao::Status PreparePostingTables(InvoiceContext& ctx, PostingFiles& files) {
  const auto periodCode = database::PeriodCode(ctx.currentPeriod);
  if (!periodCode) return database::NoCurrentWeekError();
  return KeepPeriodLogsCurrent(ctx.openers.layouts(), files.historyDb,
                               PeriodLogTablesFor(*periodCode, ctx.siteSuffix()));
}

PostingOutcome PostStagedInvoice(InvoiceContext& ctx, qint16 slot, net::TransactionSlotState& state,
                                 IntakeSlot& intake) {
  // A file that does not open fails the posting below, with its reason.
  if (auto files = PostingFilesOf(ctx, slot); files.ok()) {
    // A failed prepare ends the posting. If the files did not open here, PostPreparedInvoice opens
    // them again and reports the reason.
    if (dao::Status prepared = PreparePostingTables(ctx, *files); !prepared) return Failed(prepared.error());
  }
  return PostPreparedInvoice(ctx, slot, state, intake);
}

PostingOutcome PostPreparedInvoice(InvoiceContext& ctx, qint16 slot, net::TransactionSlotState& state,
                                   IntakeSlot& intake) {
  const auto periodCode = database::PeriodCode(ctx.currentPeriod);
  if (!periodCode) return Failed(database::NoCurrentWeekError());
  if (!intake.staged.header) return Failed(NoStagedHeader());

  auto files = PostingFilesOf(ctx, slot);
  if (!files.ok()) return Failed(files.error());
  dao::Database summaryDb = files->summaryDb;
  dao::Database historyDb = files->historyDb;
  const QString site = ctx.siteSuffix();
  const PeriodLogTables logs = PeriodLogTablesFor(*periodCode, site);

  // The transaction starts on the summary database and takes the history database along, so both
  // commit or roll back together.
  auto tx = summaryDb.beginTransaction({historyDb});
  if (!tx.ok()) return Failed(tx.error());

  auto logged = FindLoggedInvoice(historyDb, logs, *intake.staged.header);
  // A station whose completion was lost before a restart that took the next week sends the invoice again.
  if (logged.ok() && !logged->has_value()) {
    // The previous week is searched only when the current week's lookup succeeded and found
    // nothing.
    logged = ctx.previousWeek.find(ctx.openers, ctx.currentPeriod, site, historyDb, *intake.staged.header);
  }
  if (!logged.ok()) return Failed(logged.error());
  if (logged->has_value()) {
    PostingOutcome outcome;
    outcome.kind = PostingOutcome::Kind::AlreadyLogged;
    // The number is derived from the logged one, so no number is taken for a duplicate.
    outcome.confirmNumber = CompletionNumberOf(ctx, intake.staged, **logged);
    return outcome;
  }

  // What the slot shows is put back when the posting does not commit.
  const float previousNumber = state.CurrentConfirmNumber;
  const qint16 previousSkip = state.SkipARSummaryFlag;
  // Rolls back first, then resets the slot's two fields, so a failed posting changes neither of
  // them.
  auto restore = [&](dao::Error error) {
    tx->rollback();
    state.CurrentConfirmNumber = previousNumber;
    state.SkipARSummaryFlag = previousSkip;
    return Failed(std::move(error));
  };
  auto nextNumber = [&]() -> dao::Result<int> {
    auto number = database::NextConfirmNumber(summaryDb, site, ctx.workingDate);
    // Each number taken is stored in the slot at once. Route steps take further numbers through
    // the same lambda in PostingStepContext, so CurrentConfirmNumber ends on the last number any
    // step took.
    if (number.ok()) state.CurrentConfirmNumber = static_cast<float>(*number);
    return number;
  };

  // The staging tables are written before a number is taken, so a staging failure takes none.
  if (auto s = WriteStagingTables(summaryDb, slot, intake.staged); !s.ok()) return restore(s.error());
  auto number = nextNumber();
  if (!number.ok()) return restore(number.error());
  std::optional<RefusedLogRow> refused;
  auto posted = PostInvoiceToPeriodLog(historyDb, logs, intake.staged, *number, refused);
  if (!posted.ok()) {
    PostingOutcome failed = restore(posted.error());
    // Which error file names the refused row follows the log that refused it; this happens after
    // the rollback.
    if (refused && refused->log == RefusedLogRow::Log::Header) {
      WriteErrorHeader(ctx.programFolder, slot, *refused->row);
    } else if (refused) {
      WriteErrorDetail(ctx.programFolder, slot, *refused->row);
    }
    return failed;
  }

  PostingStepContext step{
      slot,        state,           intake, intake.staged, summaryDb, historyDb, ctx.currentPeriod,
      *periodCode, ctx.workingDate, site,   *number,       nextNumber};
  if (auto s = FollowRoute(ctx, step, posted->routeFileType, posted->customerCode); !s.ok()) {
    return restore(s.error());
  }
  if (auto committed = tx->commit(); !committed.ok()) return restore(committed.error());

  // The slot and intake get the route type and customer only after the commit, so a failed commit
  // leaves them unchanged.
  state.RouteFileType = posted->routeFileType;
  intake.CurrentCustomerCode = posted->customerCode;
  PostingOutcome outcome;
  outcome.kind = PostingOutcome::Kind::Posted;
  // The slot's float holds the last number taken, which may be an AR card installment's rather
  // than the first.
  outcome.confirmNumber = static_cast<int>(state.CurrentConfirmNumber);
  return outcome;
}

}  // namespace si::invoice
