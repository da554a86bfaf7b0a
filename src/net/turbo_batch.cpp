/*
 * Sends a report's records to the client in framed messages of 25, each acknowledged through the
 * slot's AckStateAR. add collects records into TurboBuffer and calls sendBatch when
 * BatchRecordCount reaches 25. sendBatch first settles the message in flight, then frames and
 * sends the next one under the watchdog. look reads the acknowledgement without waiting, and
 * settle repeats look with a wait for AckStateAR to leave 0. end settles the last message and
 * sends the remaining records behind the end token.
 */
#include "net/turbo_batch.h"

#include "net/connection.h"
#include "net/frame.h"
#include "net/report_stream.h"
#include "net/state_wait.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::net {

namespace {

// Yields the first non-zero AckStateAR; the probe reads through the slot pointer taken at this
// call.
StateWait<double> ArLeavesZero(const ConnRef& conn) {
  const SlotState* s = &conn.state();
  return waitState<double>(conn, [s]() -> std::optional<double> {
    return s->AckStateAR != 0 ? std::optional<double>(s->AckStateAR) : std::nullopt;
  });
}

}  // namespace

TurboBatch::TurboBatch(ConnRef conn, QByteArray inProgressToken, Collect collect, Pace pace)
    : conn_(std::move(conn)), inProgressToken_(std::move(inProgressToken)), collect_(collect), pace_(pace) {
  SlotState& s = conn_.state();
  s.TurboBuffer.clear();
  s.SentCount = 0;
  s.AckNumber = 0;
  s.AckText.clear();  // a previous report's acknowledgement must not pass this one's delivered test
  s.BatchRecordCount = 0;
}

QCoro::Task<bool> TurboBatch::add(QByteArray record) {
  // Under BuildAhead a stop given to the message in flight ends collection before this record is
  // taken.
  if (look() == Ack::Stop) co_return false;
  SlotState* s = &conn_.state();
  // Example, OneAhead: records 1 to 24 are appended after the test; record 25 sends a message of
  // 24 records with count 25, and is only appended after the buffer is cleared.
  if (collect_ == Collect::RecordFirst) s->TurboBuffer += record;
  count_ += 1;
  s->SentCount = count_;
  s->BatchRecordCount += 1;
  if (s->BatchRecordCount >= kRecordsPerMessage) {
    s->BatchRecordCount = 0;
    if (!co_await sendBatch()) co_return false;
    // sendBatch suspends, so the state is looked up again instead of reusing the earlier pointer.
    s = &conn_.state();
    s->TurboBuffer.clear();
  }
  if (collect_ == Collect::OneAhead) s->TurboBuffer += record;
  co_return true;
}

TurboBatch::Ack TurboBatch::look() {
  // With nothing in flight (before the first message) everything counts as delivered.
  if (inFlight_.isEmpty()) return Ack::Delivered;
  SlotState& s = conn_.state();
  const double value = s.AckStateAR;
  if (value == 0) return Ack::Waiting;
  Connection& c = conn_.connection();
  // Any non-zero answer disarms the watchdog before it is read as stop, time-out or delivery.
  c.disarmWatchdog();
  if (value == 5) return Ack::Stop;
  // A 10 is a time-out only if AckText's number differs from the count sent: a matching count
  // means the client has the message. After a queued time-out, any next answer but 5 counts as
  // delivered.
  const bool timedOut =
      value == 10 && !waitingOnQueue_ && text::ParseNumber(text::FromWire(s.AckText)) != inFlightCount_;
  if (timedOut) {
    // Back to 0 so that settle waits for the next change.
    s.AckStateAR = 0;
    // Still queued: not sent again; whatever the state does next settles the message.
    if (c.bytesToWrite() > 0) {
      waitingOnQueue_ = true;
      return Ack::Waiting;
    }
    c.armWatchdog(c.env().timings.replyPeriod);
    c.sendFrame(inFlight_, true);
    return Ack::Waiting;
  }
  // Delivered: the next sendBatch or end may go out.
  inFlight_.clear();
  waitingOnQueue_ = false;
  return Ack::Delivered;
}

QCoro::Task<bool> TurboBatch::settle() {
  for (;;) {
    const Ack ack = look();
    if (ack != Ack::Waiting) co_return ack == Ack::Delivered;
    co_await ArLeavesZero(conn_);
  }
}

QCoro::Task<bool> TurboBatch::sendBatch() {
  if (!co_await settle()) co_return false;
  Connection& c = conn_.connection();
  SlotState* s = &conn_.state();
  // The count as number text, fitted and padded on the right to exactly 20 characters.
  const QByteArray countField =
      text::ToWire(text::PadRight(text::FitNumberText(text::NumberText(count_), 20), 20));
  s->ReplyText = inProgressToken_ + countField + s->TurboBuffer;
  inFlight_ = FrameMessage(c.env().identity.versionField + s->ReplyText);
  inFlightCount_ = count_;
  // Cleared before sending, so an answer left from the previous message cannot settle this one.
  s->AckStateAR = 0;
  c.armWatchdog(c.env().timings.replyPeriod);
  c.sendFrame(inFlight_, false);
  // BuildAhead returns at once; later add calls look at the acknowledgement and the next send
  // settles it.
  if (pace_ == Pace::AwaitEach) co_return co_await settle();
  co_return true;
}

QCoro::Task<void> TurboBatch::end(QByteArray endToken) {
  if (!co_await settle()) co_return;
  const QByteArray endText = endToken + conn_.state().TurboBuffer;
  co_await EndOfStream(conn_, endText, conn_.connection().env().timings.replyPeriod, false);
  // The buffer is cleared only while the connection still lives after the end step.
  if (conn_.live()) conn_.state().TurboBuffer.clear();
}

}  // namespace si::net
