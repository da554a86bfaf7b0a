#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include "net/conn_ref.h"

namespace si::net {

// Records 25 to a message, each message acknowledged on AckStateAR under the watchdog.
//
// OneAhead: the count in a message includes the record about to be collected next: the first message
// carries 24 records and the count 25, later ones 25 records and 50, 75, ...; the end message carries
// the rest (0 to 25).
// RecordFirst: a record is collected before the count is tested, so every message carries exactly 25
// records with the count 25, 50, ...; the end message carries the rest (0 to 24).
//
// Pace::AwaitEach: a message's acknowledgement is awaited before the next record is collected.
// Pace::BuildAhead, for reports that only read: the next message is built while the client reads the
// one in flight; its acknowledgement is looked at with every record collected (a stop ends the report
// there, a time-out sends the message again) and awaited before the next message or the end message
// goes out. The wire sees the same messages either way. A report that writes as it goes must await
// each, or its writes would run ahead of what the client has confirmed.
class TurboBatch {
 public:
  static constexpr int kRecordsPerMessage = 25;
  enum class Collect { OneAhead, RecordFirst };
  enum class Pace { AwaitEach, BuildAhead };

  // Sets TurboBuffer empty and the record count, AckNumber and BatchRecordCount to 0.
  TurboBatch(ConnRef conn, QByteArray inProgressToken, Collect collect = Collect::OneAhead,
             Pace pace = Pace::AwaitEach);

  // Collects one record, sending the batch when it is full (see Collect). false: the client
  // asked to stop (5); no end step follows.
  QCoro::Task<bool> add(QByteArray record);
  // The end step with the end token followed directly by the records collected since the last message;
  // none when the client asked to stop meanwhile.
  QCoro::Task<void> end(QByteArray endToken);

  double count() const { return count_; }

 private:
  enum class Ack { Waiting, Delivered, Stop };

  // The acknowledgement of the message in flight, without waiting; sends it again after a time-out.
  Ack look();
  // Waits until the message in flight is delivered. false: the client asked to stop.
  QCoro::Task<bool> settle();
  QCoro::Task<bool> sendBatch();

  ConnRef conn_;
  QByteArray inProgressToken_;
  Collect collect_;
  Pace pace_;
  double count_ = 0;
  QByteArray inFlight_;          // the framed message awaiting its acknowledgement; empty when none
  double inFlightCount_ = 0;     // the count it carries, for the delivered test
  bool waitingOnQueue_ = false;  // timed out while still queued: the next change of the state decides
};

}  // namespace si::net
