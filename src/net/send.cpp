/*
 * Sends single replies and waits for the client's answer in the slot's SendState, which each send
 * zeroes first and the wait watches until it leaves zero. acknowledgedSend repeats the send under
 * the watchdog while the answer equals the family's resend value, up to an optional limit.
 * sendOnce sends one time, without a watchdog. sendRejection sends a refusal without the version
 * prefix and can end a stalled connection.
 */
#include "net/send.h"

#include "net/connection.h"
#include "net/errors.h"
#include "net/family_service.h"
#include "net/frame.h"
#include "net/state_wait.h"

namespace si::net {

namespace {

StateWait<qint16> SendStateLeavesZero(const ConnRef& conn, WaitBound bound) {
  SlotState* s = &conn.state();
  return waitState<qint16>(
      conn,
      [s]() -> std::optional<qint16> {
        return s->SendState != 0 ? std::optional<qint16>(s->SendState) : std::nullopt;
      },
      bound);
}

QByteArray ReplyFrame(const Connection& c, const QByteArray& replyText) {
  return FrameMessage(c.env().identity.versionField + replyText);
}

QByteArray PaddedDecimal(qint32 n) {
  // Cut to 20 characters at most: 1234 becomes "1234" followed by 16 blanks.
  return QByteArray::number(n).leftJustified(20, ' ', true);
}

}  // namespace

SendPolicy ReplyPolicy(const ConnRef& conn, std::chrono::milliseconds period, std::optional<int> retryLimit) {
  return {period, conn.connection().family().rules().resendValue, retryLimit};
}

QCoro::Task<SendEnd> acknowledgedSend(ConnRef conn, QByteArray replyText, SendPolicy policy) {
  Connection& c = conn.connection();
  const QByteArray frame = ReplyFrame(c, replyText);
  const WaitBound bound = policy.retryLimit ? WaitBound::Caller : WaitBound::StallLimit;
  int resends = 0;
  for (bool first = true;; first = false) {
    SlotState& s = conn.state();
    s.ReplyText = replyText;
    c.armWatchdog(policy.period);
    s.SendState = 0;
    c.sendFrame(frame, !first);
    const qint16 value = co_await SendStateLeavesZero(conn, bound);
    c.disarmWatchdog();
    if (policy.resendOn && value == *policy.resendOn) {
      ++resends;
      // Example: with retryLimit 2 there are three sends, and the third resend value exceeds the
      // limit and ends with GaveUp.
      if (policy.retryLimit && resends > *policy.retryLimit) {
        c.env().prompter.beep();
        co_return SendEnd::GaveUp;
      }
      continue;
    }
    // Any value other than 1 or the resend value is reported as WatchdogEnded.
    co_return value == 1 ? SendEnd::Completed : SendEnd::WatchdogEnded;
  }
}

QCoro::Task<void> sendOnce(ConnRef conn, QByteArray replyText) {
  Connection& c = conn.connection();
  SlotState& s = conn.state();
  s.ReplyText = replyText;
  s.SendState = 0;
  c.sendFrame(ReplyFrame(c, replyText), false);
  // No watchdog and no resend; whatever value ends the wait is ignored.
  co_await SendStateLeavesZero(conn, WaitBound::StallLimit);
}

QCoro::Task<void> sendRejection(ConnRef conn, QByteArray text) {
  Connection& c = conn.connection();
  SlotState& s = conn.state();
  s.SendState = 0;
  s.ReplyText = text;
  const auto bound = c.family().rules().refusalBound;
  if (!bound) {
    // Refusals go out without the version-field prefix that replies carry.
    c.sendFrame(FrameMessage(text), false);
    co_await SendStateLeavesZero(conn, WaitBound::StallLimit);
    co_return;
  }
  // refusalBound picks a member of the timings, so each family chooses which period bounds its
  // refusal.
  c.armWatchdog(c.env().timings.*bound);
  c.sendFrame(FrameMessage(text), false);
  const qint16 value = co_await SendStateLeavesZero(conn, WaitBound::Caller);
  c.disarmWatchdog();
  // Anything but 1 under the bound ends the connection as stalled and throws, so the calling
  // operation stops.
  if (value != 1) {
    c.end(EndReason::Stalled);
    throw OperationStalled();
  }
}

QByteArray ProgressMessage(qint32 rowsDone, qint32 rowsTotal) {
  // Example: 5 of 120 rows gives the marker, "5" padded to 20 characters, then "120" padded to 20.
  return QByteArrayLiteral("@@PMProgressIs@@") + PaddedDecimal(rowsDone) + PaddedDecimal(rowsTotal);
}

QCoro::Task<void> SendPMProgress(ConnRef conn) {
  const auto& report = conn.as<ReportSlotState>();
  const QByteArray text = ProgressMessage(report.ProgressRowsDone, report.ProgressRowsTotal);
  const auto period = conn.connection().env().timings.replyPeriod;
  // Sent under the reply period, with the family's resend value and no retry limit.
  co_await acknowledgedSend(conn, text, ReplyPolicy(conn, period));
}

}  // namespace si::net
