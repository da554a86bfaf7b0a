/*
 * Runs two passes over the AR summary's rows in outlet order; each asks ctx.element about every
 * row's outlet and product group and shows progress in the wait window. The verification only asks
 * and counts the rows answered, while the fill takes only rows without an OutletType and writes
 * the type each answer gives. Both take a claim on the element first and skip the run if the claim
 * is refused, so the two never ask at the same time. OpenRun supplies the rows, and both runs
 * close the element and the recordset at the end.
 */
#include "integrity/customer_master_runs.h"

#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "integrity/log.h"
#include "integrity/row_values.h"
#include "text/fixed_width.h"

namespace si::integrity {

namespace {

// The rows of the run, the wait window's progress bar set to their count; nullopt when the statement
// does not open (the run then does nothing). A table not made yet (a first installation) is no failure:
// the verification says so, the start-up's fill leaves it to the conversion before it, which has said so.
std::optional<dao::Recordset> OpenRun(OwnJobContext& ctx, const QString& table, bool onlyWithoutType) {
  dao::Result<dao::Database> db = ctx.openers.OpenFileKartuPiutang(0);
  if (!db) {
    qCWarning(lcIntegrity).noquote() << "the summary file does not open:" << db.error().description;
    return std::nullopt;
  }
  dao::Query query(table);
  // The fill takes only rows whose OutletType is blank or null; the verification takes every row.
  if (onlyWithoutType) query.where("Len(Trim(OutletType)) = 0 or IsNull(OutletType) = True");
  query.orderBy("OutletCode");
  dao::Result<dao::Recordset> rows = db->openRecordset(query, dao::RecordsetType::Dynaset);
  // A missing table is logged only for the verification; the fill returns without a message.
  if (!rows && rows.error().code == dao::ErrorCode::NoSuchTable) {
    if (!onlyWithoutType)
      qCInfo(lcIntegrity).noquote() << "nothing to verify yet:" << table << "does not exist";
    return std::nullopt;
  }
  if (!rows) {
    qCWarning(lcIntegrity).noquote() << table << "does not open:" << rows.error().description;
    return std::nullopt;
  }
  return *rows;
}

int RowCount(dao::Recordset& rows) {
  dao::Result<qint64> count = rows.recordCount();
  // A count that cannot be read makes 0 the progress bar's maximum.
  return count ? static_cast<int>(*count) : 0;
}

// Writes the outlet type into the current row; a refused value leaves the row as it was.
void WriteOutletType(dao::Recordset& rows, const QString& outlet, const QString& outletType) {
  const dao::Value value = ar::StoredText(dao::Value::text(outletType));
  // Each step runs only if the one before it succeeded. On the first refusal the pending edit is
  // cancelled and the failure logged, and the caller goes on with the next row.
  dao::Status written = rows.edit();
  if (written) written = rows.setValue(QStringLiteral("OutletType"), value);
  if (written) written = rows.update();
  if (written) return;
  rows.cancelUpdate();
  qCWarning(lcIntegrity).noquote() << "outlet type" << outletType << "of" << outlet
                                   << "not stored:" << written.error().description;
}

QCoro::Task<void> VerifyRows(OwnJobContext& ctx, dao::Recordset& rows) {
  int progress = 0;
  // first is true only for the first row; it is passed with each question and makes the caption
  // show the answer's customer code instead of the outlet.
  for (bool first = true; !rows.eof(); first = false) {
    const QString outlet = TrimmedText(rows, "OutletCode");
    const net::CustomerAnswer answer =
        co_await ctx.element.ask(outlet, TrimmedText(rows, "GroupProductCode"), first);
    // No answer ends the verification at this row. A not-found answer moves on to the next row
    // without advancing the progress bar.
    if (answer.lookupState == net::kLookupNoAnswer) {
      qCWarning(lcIntegrity).noquote() << "customer-master verification: no answer about" << outlet
                                       << "from the call-cycle server; the run ends";
      co_return;
    }
    if (answer.lookupState == net::kLookupFound) {
      ctx.wait.setCaption(QStringLiteral("Verifying...: ") + (first ? RecordCustomerCode(answer.record) : outlet));
      ctx.wait.setProgress(++progress);
    }
    // A failed move also ends the run.
    if (!rows.moveNext()) co_return;
  }
}

// One row of the fill, asked until it is answered or counted out; false when the fill must end.
QCoro::Task<bool> FillRow(OwnJobContext& ctx, dao::Recordset& rows, bool first, int& failures, int& progress) {
  const QString outlet = TrimmedText(rows, "OutletCode");
  const QString group = TrimmedText(rows, "GroupProductCode");
  // failures is shared by the whole fill and never reset. Once it reaches kFillFailureLimit, each
  // not-found row is asked only once and skipped unwritten, and the first unanswered question ends
  // the fill.
  for (;;) {
    const net::CustomerAnswer answer = co_await ctx.element.ask(outlet, group, first);
    switch (answer.lookupState) {
      case net::kLookupFound:
        WriteOutletType(rows, outlet, RecordOutletType(answer.record));
        ctx.wait.setCaption(QStringLiteral("Updating: ") + (first ? RecordCustomerCode(answer.record) : outlet));
        ctx.wait.setProgress(++progress);
        co_return true;
      case net::kLookupNotFound:
        // Below the limit, a not-found answer asks again about the same row.
        if (++failures >= kFillFailureLimit) co_return true;
        continue;
      default:
        if (failures >= kFillFailureLimit) {
          qCWarning(lcIntegrity).noquote() << "outlet-type fill: no answer about" << outlet << "after"
                                           << failures << "failed look-ups; the fill ends";
          co_return false;
        }
        ++failures;
        // Below the limit, an unanswered first row is asked again. Any later row is skipped
        // unwritten but still counted in the progress bar.
        if (first) continue;
        ctx.wait.setCaption(QStringLiteral("Updating: ") + outlet);
        ctx.wait.setProgress(++progress);
        co_return true;
    }
  }
}

}  // namespace

QCoro::Task<void> VerifyARSummaryWithMasterCustomer(OwnJobContext& ctx, QString table) {
  // The claim is held in this frame for the whole run; without it the call does nothing.
  std::optional<OwnElement::Claim> claim = ctx.element.claim();
  if (!claim) {
    qCWarning(lcIntegrity) << "customer-master verification asked while element 0 is busy: ignored";
    co_return;
  }
  std::optional<dao::Recordset> rows = OpenRun(ctx, table, false);
  if (!rows) co_return;
  // The window and the progress bar are shown only when there is at least one row to ask about.
  if (!rows->eof()) {
    ctx.wait.show();
    ctx.wait.showProgress(0, RowCount(*rows));
    ctx.wait.setProgress(0);
  }
  co_await VerifyRows(ctx, *rows);
  ctx.wait.hideProgress();
  ctx.wait.unload();
  ctx.element.close();
  rows->close();
}

void StartVerifyARSummaryWithMasterCustomer(OwnJobContext& ctx, QString table, net::Scheduler& scheduler,
                                            net::OperationRegistry& registry) {
  net::OpInfo info;
  info.what = QStringLiteral("customer-master verification");
  info.onError = [](std::exception_ptr error) {
    qCWarning(lcIntegrity).noquote() << "customer-master verification ended by an error:" << net::Describe(error);
  };
  // ctx is captured by reference, so it must outlive the spawned run; table is copied into the
  // lambda.
  net::spawn(
      scheduler, registry, [&ctx, table] { return VerifyARSummaryWithMasterCustomer(ctx, table); }, std::move(info));
}

QCoro::Task<void> FillMissingOutletTypes(OwnJobContext& ctx, QString table) {
  std::optional<OwnElement::Claim> claim = ctx.element.claim();
  if (!claim) {
    qCWarning(lcIntegrity) << "outlet-type fill skipped: element 0 is busy with a verification";
    co_return;
  }
  std::optional<dao::Recordset> rows = OpenRun(ctx, table, true);
  if (!rows) co_return;
  // Unlike the verification, the fill neither shows nor unloads the wait window; it only sets and
  // hides the progress bar.
  if (!rows->eof()) {
    ctx.wait.showProgress(0, RowCount(*rows));
    ctx.wait.setProgress(0);
  }
  int failures = 0;
  int progress = 0;
  for (bool first = true; !rows->eof(); first = false) {
    // A false from FillRow or a failed move ends the loop; either way the progress bar is hidden
    // and the element and rows are closed.
    if (!co_await FillRow(ctx, *rows, first, failures, progress)) break;
    if (!rows->moveNext()) break;
  }
  ctx.wait.hideProgress();
  ctx.element.close();
  rows->close();
}

}  // namespace si::integrity
