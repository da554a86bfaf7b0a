/*
 * Sends a multi-record reply one message at a time, waiting for the client's acknowledgement of
 * each record before the next. Building a ReportStream resets the slot's record counter and
 * acknowledgement state. record() then raises the count, stores the record as ReplyText and loops
 * through send, wait and the StreamRules time-out rules. end() closes the paired link and sends
 * the end-of-stream text. Every wait zeroes the chosen acknowledgement field before sending and
 * resumes when the field leaves zero; that value decides the outcome.
 */
#include "net/report_stream.h"

#include "net/connection.h"
#include "net/frame.h"
#include "net/request_checks.h"
#include "net/state_wait.h"

namespace si::net {

double AckValue(const SlotState& s, AckField field) {
  switch (field) {
    case AckField::Single:
      return s.AckState;
    case AckField::Report:
      return s.AckStateReport;
    case AckField::SA:
      return s.AckStateSA;
    case AckField::AR:
      return s.AckStateAR;
  }
  // Reached only for a value outside the enum.
  return 0;
}

void SetAckValue(SlotState& s, AckField field, double value) {
  switch (field) {
    case AckField::Single:
      // Single and Report are narrowed to qint16 and qint32; SA and AR keep the double as given.
      s.AckState = static_cast<qint16>(value);
      break;
    case AckField::Report:
      s.AckStateReport = static_cast<qint32>(value);
      break;
    case AckField::SA:
      s.AckStateSA = value;
      break;
    case AckField::AR:
      s.AckStateAR = value;
      break;
  }
}

namespace {

StateWait<double> AckLeavesZero(const ConnRef& conn, AckField field) {
  const SlotState* s = &conn.state();
  // The wait ends at the first nonzero value of the field, which becomes the result.
  return waitState<double>(conn, [s, field]() -> std::optional<double> {
    const double v = AckValue(*s, field);
    return v != 0 ? std::optional<double>(v) : std::nullopt;
  });
}

}  // namespace

ReportStream::ReportStream(ConnRef conn, StreamRules rules) : conn_(std::move(conn)), rules_(rules) {
  SlotState& s = conn_.state();
  (rules_.countInStreamRecordCount ? s.StreamRecordCount : s.SentCount) = 0;
  s.AckNumber = 0;
  s.AckText.clear();  // a previous report's acknowledgement must not pass this one's delivered test
}

std::chrono::milliseconds ReportStream::nextPeriod() {
  const auto period = firstWait_ ? rules_.firstPeriod : rules_.period;
  // The first call returns firstPeriod, and every later call returns period.
  firstWait_ = false;
  return period;
}

QCoro::Task<double> ReportStream::sendAndWait(bool resend, bool watchdog) {
  Connection& c = conn_.connection();
  SlotState& s = conn_.state();
  // Zeroed before the send so that a value left by the previous record cannot be read as this
  // record's acknowledgement.
  SetAckValue(s, rules_.field, 0);
  if (watchdog) c.armWatchdog(nextPeriod());
  c.sendFrame(FrameMessage(c.env().identity.versionField + s.ReplyText), resend);
  const double value = co_await AckLeavesZero(conn_, rules_.field);
  c.disarmWatchdog();
  co_return value;
}

bool ReportStream::deliveredAtTimeout() const {
  const SlotState& s = conn_.state();
  switch (rules_.delivered) {
    case StreamRules::Delivered::None:
      return false;
    case StreamRules::Delivered::CountIsAckNumber:
      return count_ == s.AckNumber;
    case StreamRules::Delivered::KeyIsAckText: {
      // keyPos is 1-based: keyPos 23 takes the 20 bytes at 0-based offsets 22-41 of the record.
      const QByteArray key = s.ReplyText.mid(rules_.keyPos - 1, 20);
      return TrimBlanks(key) == QByteArrayView(s.AckText);
    }
  }
  return false;
}

QCoro::Task<bool> ReportStream::record(QByteArray text) {
  SlotState* s = &conn_.state();
  count_ += 1;
  (rules_.countInStreamRecordCount ? s->StreamRecordCount : s->SentCount) = count_;
  s->ReplyText = std::move(text);
  for (bool resend = false;; resend = true) {
    const double value = co_await sendAndWait(resend, true);
    // 1 is delivered, 5 asks to stop and 10 is a time-out; any other value is taken as delivered.
    if (value == 1) co_return true;
    if (value == 5) co_return false;
    if (value != 10) co_return true;
    // AlwaysResend skips both the delivered test and the queue check.
    if (rules_.onTimeout == StreamRules::OnTimeout::AlwaysResend) continue;
    if (rules_.onTimeout == StreamRules::OnTimeout::Resend && deliveredAtTimeout()) co_return true;
    if (rules_.whileQueued != StreamRules::WhileQueued::Ignore && conn_.connection().bytesToWrite() > 0) {
      // Still being sent: wait for the client rather than glue a second copy to the first.
      Connection& c = conn_.connection();
      s = &conn_.state();
      SetAckValue(*s, rules_.field, 0);
      if (rules_.whileQueued == StreamRules::WhileQueued::WaitWatchdog) c.armWatchdog(rules_.period);
      const double queued = co_await AckLeavesZero(conn_, rules_.field);
      c.disarmWatchdog();
      // Only a stop (5) ends the stream here; any other value, a second time-out included, counts
      // the record as delivered.
      co_return queued != 5;
    }
    // Resend with no delivered match and nothing queued falls through to send the record again.
    if (rules_.onTimeout == StreamRules::OnTimeout::MoveOn) co_return true;
  }
}

QCoro::Task<double> ReportStream::attempt(QByteArray text) {
  SlotState& s = conn_.state();
  s.ReplyText = std::move(text);
  co_return co_await sendAndWait(false, true);
}

QCoro::Task<void> ReportStream::end(QByteArray endText) {
  co_await EndOfStream(conn_, std::move(endText), rules_.period, rules_.resendEnd);
}

QCoro::Task<void> EndOfStream(ConnRef conn, QByteArray endText, std::chrono::milliseconds period,
                              bool resendOnTimeout) {
  Connection& c = conn.connection();
  // The paired link is closed before the end text goes out.
  c.closePairedLink();
  const QByteArray frame = FrameMessage(c.env().identity.versionField + endText);
  const SlotState* watched = &conn.state();
  for (bool resend = false;; resend = true) {
    SlotState& s = conn.state();
    c.armWatchdog(period);
    s.SendState = 0;
    s.ReplyText = endText;
    c.sendFrame(frame, resend);
    const qint16 value = co_await waitState<qint16>(conn, [watched]() -> std::optional<qint16> {
      return watched->SendState != 0 ? std::optional<qint16>(watched->SendState) : std::nullopt;
    });
    c.disarmWatchdog();
    // Without resendOnTimeout the first answer of any value ends the step; with it, only a
    // time-out (10) sends the end text again.
    if (!(resendOnTimeout && value == 10)) co_return;
  }
}

}  // namespace si::net
