/*
 * Handles a request to set an item's new cost. It opens the summary database of the connection's
 * slot, applies the cost inside a transaction and commits, then acknowledges the request whatever
 * the outcome. A failure is kept as the connection's last error text and logged.
 */
#include "invoice/new_cost_request.h"

#include <QLoggingCategory>

#include "dao/transaction.h"
#include "invoice/item_cost_records.h"
#include "net/connection.h"
#include "net/send.h"

namespace si::invoice {

namespace {

Q_LOGGING_CATEGORY(lcNewCost, "si.invoice.cost")

dao::Result<int> ApplyNewCost(InvoiceContext& ctx, int slot, const QString& itemCode, double newCost) {
  auto summary = ctx.openers.OpenFileInvoiceOnline(slot);
  if (!summary.ok()) return summary.error();
  dao::Database db = *summary;
  auto tx = db.beginTransaction();
  if (!tx.ok()) return tx.error();
  auto changed = ApplyNewCOGSForItem(db, ctx.siteSuffix(), itemCode, newCost);
  if (!changed.ok()) return changed.error();
  // Committed only after every matching row was changed; any earlier error returns before the
  // commit.
  if (auto committed = tx->commit(); !committed.ok()) return committed.error();
  return changed;
}

}  // namespace

QCoro::Task<> SaveNewCOGSForItem(InvoiceContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  const auto changed = ApplyNewCost(ctx, conn.slot(), request.itemCode, request.newCost);
  // The reply below goes out on failure as well, so the error shows only in LastErrorText and the
  // log.
  if (!changed.ok()) {
    conn.state().LastErrorText = changed.error().description;
    qCWarning(lcNewCost) << "new cost of" << request.itemCode << "not stored:" << changed.error().description;
  }
  const auto period = conn.connection().env().timings.replyPeriod;
  co_await net::acknowledgedSend(conn, QByteArrayLiteral("@@SendingNewCOGSForItem-Accepted@@"),
                                 net::ReplyPolicy(conn, period));
}

}  // namespace si::invoice
