/*
 * Serves three transaction-socket rows that bring a station's AR changes into the AR card and
 * summary. Each row cuts its payload at a fixed offset into the slot's ReceiveBuffer, decodes it
 * from wire text, hands it to an ar operation and answers through Reply, an acknowledged send
 * under the reply watchdog. The re-sent line is committed through BookInGroup, while the outlet
 * and salesman changes call their ar operations directly. Failures go through LogFailure, which
 * both records the text on the slot and writes a warning.
 */
#include "dispatch/transaction_ar_rows.h"

#include "ar/outlet_changes.h"
#include "ar/resent_ar_lines.h"
#include "dispatch/group_booking.h"
#include "dispatch/log.h"
#include "net/connection.h"
#include "net/send.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::dispatch {

namespace {

// Each offset is the length of its row's token, so the payload starts right after it; a command no
// longer than the token gives an empty payload.
constexpr qsizetype kResentLinePayload = 23;
constexpr qsizetype kOutletChangePayload = 45;
constexpr qsizetype kSalesmanPayload = 22;

void LogFailure(const net::ConnRef& conn, const char* what, const dao::Error& error) {
  conn.state().LastErrorText = error.description;
  qCWarning(lcDispatch) << "transaction slot" << conn.slot() << what << error.description;
}

// shortPeriod picks timings.shortReplyPeriod instead of the default replyPeriod for the watchdog
// of this one send.
QCoro::Task<> Reply(net::ConnRef conn, QByteArray reply, bool shortPeriod = false) {
  const auto& timings = conn.connection().env().timings;
  const auto period = shortPeriod ? timings.shortReplyPeriod : timings.replyPeriod;
  co_await net::acknowledgedSend(conn, std::move(reply), net::ReplyPolicy(conn, period));
}

}  // namespace

QCoro::Task<> StoreResentARLineRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  net::SlotState& state = conn.state();
  state.ReceiveBuffer = command.mid(kResentLinePayload);
  const QString line = text::FromWire(state.ReceiveBuffer);
  const ar::AROutcome stored = co_await BookInGroup(
      ctx, conn, ar::PrepareResentARLine(ctx, conn.slot(), line, ar::ResentLineKindOf(line)));
  // A line that was not applied ends the row with no reply at all, so the station hears nothing.
  if (!stored.applied()) {
    LogFailure(conn, "stored no re-sent AR line:", stored.error);
    co_return;
  }
  co_await Reply(conn, QByteArrayLiteral("@@ReSendARData-Accepted@@"));
}

QCoro::Task<> ChangeOutletInARSummaryRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  net::SlotState& state = conn.state();
  state.ReceiveBuffer = command.mid(kOutletChangePayload);
  const QString record = text::FromWire(state.ReceiveBuffer);
  const ar::OutletChange change = ar::OutletChangeOf(record);
  // Starts as a success, so a record of any other length is only logged as info and is not
  // reported as a failure.
  dao::Result<int> changed = 0;
  if (record.size() == 140) {
    changed = ar::ChangeOutletPropertiesInARSummary(ctx, conn.slot(), change);
  } else if (record.size() == 120) {
    changed = ar::ChangeOutletRouteInARSummaryGroup(ctx, conn.slot(), change);
  } else {
    qCInfo(lcDispatch) << "transaction slot" << conn.slot() << "changed no outlet: a record of"
                       << record.size() << "characters";
  }
  // The station is told "accepted" in every case: it has no refusal to read.
  if (!changed) LogFailure(conn, "changed no outlet in the AR summary:", changed.error());
  co_await Reply(conn, QByteArrayLiteral("@@UpdateSIMaster-Accepted@@"), true);
}

QCoro::Task<> UpdateARCardSalesmanRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  net::SlotState& state = conn.state();
  state.ReceiveBuffer = command.mid(kSalesmanPayload);
  const ar::ARCardSalesman update = ar::ARCardSalesmanOf(text::FromWire(state.ReceiveBuffer));
  // A failed update ends the row without any reply.
  if (auto changed = ar::UpdateARCardSalesman(ctx, conn.slot(), update); !changed) {
    LogFailure(conn, "set no salesman on the AR card:", changed.error());
    co_return;
  }
  co_await Reply(conn, QByteArrayLiteral("@@UpdateDetailARCardDone@@") +
                           text::ToWire(text::PadRight(update.personInCharge, 20)));
}

}  // namespace si::dispatch
