#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <chrono>

#include "net/conn_ref.h"

// Replies of many records, one record a message, each acknowledged by the client under the watchdog.
namespace si::net {

// The acknowledgement field a stream waits on.
enum class AckField {
  Single,  // AckState (invoice and transaction lists)
  Report,  // AckStateReport
  SA,      // AckStateSA
  AR,      // AckStateAR
};

struct StreamRules {
  AckField field = AckField::Report;
  // At a time-out: is the record already delivered by the client's last acknowledgement?
  enum class Delivered {
    None,
    CountIsAckNumber,  // the record count equals AckNumber
    KeyIsAckText,      // the 20-character key at keyPos in the record, trimmed, equals AckText
  } delivered = Delivered::None;
  int keyPos = 0;  // 1-based position of the key (23 or 736)
  enum class OnTimeout {
    Resend,        // delivered test, then the bytes-queued rule, then send the record again
    AlwaysResend,  // every time-out sends the record again (never while the last copy is queued)
    MoveOn,        // a time-out counts as delivered, once the record has left (the bytes-queued rule)
  } onTimeout = OnTimeout::Resend;
  // While the record is still queued at a time-out: wait for the acknowledgement without (or with)
  // the watchdog, or ignore the queue and go on by the other rules.
  enum class WhileQueued { WaitNoWatchdog, WaitWatchdog, Ignore } whileQueued = WhileQueued::WaitNoWatchdog;
  std::chrono::milliseconds period{3701};
  std::chrono::milliseconds firstPeriod{3701};  // the first wait of the stream
  bool resendEnd = false;                       // the end-of-stream text is sent again on a time-out
  bool countInStreamRecordCount = false;        // count in StreamRecordCount instead of SentCount
};

class ReportStream {
 public:
  // Sets the record count and AckNumber to 0.
  ReportStream(ConnRef conn, StreamRules rules);

  // Sends one record and waits for it to be delivered. false: the client asked to stop (5); the
  // stream ends without its end step. Throws ConnectionGone when the connection closes.
  QCoro::Task<bool> record(QByteArray text);
  // One send of the record and the value the acknowledgement field then holds (10 on a time-out);
  // for streams that read the value themselves (the aging navigation).
  QCoro::Task<double> attempt(QByteArray text);
  // The end step: the paired link is closed, then the end-of-stream text is sent (once, unless
  // resendEnd) under the watchdog.
  QCoro::Task<void> end(QByteArray endText);

  double count() const { return count_; }

 private:
  QCoro::Task<double> sendAndWait(bool resend, bool watchdog);
  std::chrono::milliseconds nextPeriod();
  bool deliveredAtTimeout() const;

  ConnRef conn_;
  StreamRules rules_;
  double count_ = 0;
  bool firstWait_ = true;
};

// The end step shared by streams and batches.
QCoro::Task<void> EndOfStream(ConnRef conn, QByteArray endText, std::chrono::milliseconds period,
                              bool resendOnTimeout);

// Reads and writes the chosen acknowledgement field.
double AckValue(const SlotState& state, AckField field);
void SetAckValue(SlotState& state, AckField field, double value);

}  // namespace si::net
