/*
 * Answers two AR requests: an outlet group's balance on the invoice socket and the invoice
 * position on the transaction socket. Each handler decodes the command from wire text, cuts and
 * trims fixed-width fields, asks the ar functions for the figures, and answers through Reply.
 * Reply stores the reply text in the slot state and sends it with the short reply period under an
 * acknowledged send. A failed read is logged and answered with zeros instead of being left
 * unanswered.
 */
#include "dispatch/ar_position_rows.h"

#include "dispatch/log.h"
#include "net/connection.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::dispatch {

namespace {

// Each number becomes its decimal text in a 20-character field; the four fields after the
// 37-character tag make the 117-character reply.
QString Field(double number) {
  return text::NumberTextField(number, 20);
}

QCoro::Task<> Reply(net::ConnRef conn, QByteArray reply) {
  // The reply text is stored in the slot state before the send starts.
  conn.state().ReplyText = reply;
  const auto period = conn.connection().env().timings.shortReplyPeriod;
  co_await net::acknowledgedSend(conn, std::move(reply), net::ReplyPolicy(conn, period));
}

}  // namespace

QByteArray InvoicePositionReply(const ar::InvoicePosition& p) {
  return text::ToWire(QStringLiteral("@@SendingTotalInvoicePositionFromSI@@") + Field(p.overdueCount) +
                      Field(p.overdueSum) + Field(p.otherCount) + Field(p.otherSum));
}

QCoro::Task<> GetOutletGroupARBalanceRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  const QString text = text::FromWire(command);
  auto& state = conn.as<net::InvoiceSlotState>();
  // Cleared first, so a failed read replies 0 rather than an earlier request's balance.
  state.OutletGroupBalance = 0;
  const dao::Result<double> balance = ar::OutletGroupARBalance(
      ctx, conn.slot(), text::Trim(text::Mid(text, 15, 20)), text::Trim(text::Mid(text, 35, 20)));
  if (balance) {
    state.OutletGroupBalance = *balance;
  } else {
    qCWarning(lcDispatch) << "invoice slot" << conn.slot()
                          << "cannot read the outlet's balance:" << balance.error().description;
  }
  co_await Reply(conn,
                 "@@SIModule-Exists@@" + text::ToWire(text::NumberTextTrimmed(state.OutletGroupBalance)));
}

QCoro::Task<> SendTotalInvoicePositionRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  const QString text = text::FromWire(command);
  dao::Result<ar::InvoicePosition> position = ar::TotalInvoicePosition(
      ctx, conn.slot(), text::Trim(text::Mid(text, 26, 20)), text::Trim(text::Mid(text, 46, 20)));
  if (!position) {
    qCWarning(lcDispatch) << "transaction slot" << conn.slot()
                          << "cannot read the invoice position:" << position.error().description;
  }
  // A failed read answers with a default InvoicePosition.
  co_await Reply(conn, InvoicePositionReply(position ? *position : ar::InvoicePosition{}));
}

}  // namespace si::dispatch
