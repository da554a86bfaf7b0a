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

StateWait<double> ArLeavesZero(const ConnRef& conn) {
  const SlotState* s = &conn.state();
  return waitState<double>(conn, [s]() -> std::optional<double> {
    return s->AckStateAR != 0 ? std::optional<double>(s->AckStateAR) : std::nullopt;
  });
}

}  // namespace

TurboBatch::TurboBatch(ConnRef conn, QByteArray inProgressToken, Collect collect)
    : conn_(std::move(conn)), inProgressToken_(std::move(inProgressToken)), collect_(collect) {
  SlotState& s = conn_.state();
  s.TurboBuffer.clear();
  s.SentCount = 0;
  s.AckNumber = 0;
  s.AckText.clear();  // a previous report's acknowledgement must not pass this one's delivered test
  s.BatchRecordCount = 0;
}

QCoro::Task<bool> TurboBatch::add(QByteArray record) {
  SlotState* s = &conn_.state();
  if (collect_ == Collect::RecordFirst) s->TurboBuffer += record;
  count_ += 1;
  s->SentCount = count_;
  s->BatchRecordCount += 1;
  if (s->BatchRecordCount >= kRecordsPerMessage) {
    s->BatchRecordCount = 0;
    if (!co_await sendBatch()) co_return false;
    s = &conn_.state();
    s->TurboBuffer.clear();
  }
  if (collect_ == Collect::OneAhead) s->TurboBuffer += record;
  co_return true;
}

QCoro::Task<bool> TurboBatch::sendBatch() {
  Connection& c = conn_.connection();
  SlotState* s = &conn_.state();
  const QByteArray countField = text::ToWire(text::PadRight(text::NumberText(count_), 20));
  s->ReplyText = inProgressToken_ + countField + s->TurboBuffer;
  const QByteArray frame = FrameMessage(c.env().identity.versionField + s->ReplyText);
  for (bool resend = false;; resend = true) {
    s = &conn_.state();
    s->AckStateAR = 0;
    c.armWatchdog(c.env().timings.replyPeriod);
    c.sendFrame(frame, resend);
    const double value = co_await ArLeavesZero(conn_);
    c.disarmWatchdog();
    if (value == 5) co_return false;
    if (value != 10) co_return true;
    s = &conn_.state();
    if (text::ParseNumber(text::FromWire(s->AckText)) == count_) co_return true;
    if (c.bytesToWrite() > 0) {
      s->AckStateAR = 0;
      const double queued = co_await ArLeavesZero(conn_);
      co_return queued != 5;
    }
  }
}

QCoro::Task<void> TurboBatch::end(QByteArray endToken) {
  const QByteArray endText = endToken + conn_.state().TurboBuffer;
  co_await EndOfStream(conn_, endText, conn_.connection().env().timings.replyPeriod, false);
  if (conn_.live()) conn_.state().TurboBuffer.clear();
}

}  // namespace si::net
