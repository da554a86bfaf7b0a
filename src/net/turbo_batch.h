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
class TurboBatch {
 public:
  static constexpr int kRecordsPerMessage = 25;
  enum class Collect { OneAhead, RecordFirst };

  // Sets TurboBuffer empty and the record count, AckNumber and BatchRecordCount to 0.
  TurboBatch(ConnRef conn, QByteArray inProgressToken, Collect collect = Collect::OneAhead);

  // Collects one record, sending the batch when it is full (see Collect). false: the client
  // asked to stop (5); no end step follows.
  QCoro::Task<bool> add(QByteArray record);
  // The end step with the end token followed directly by the records collected since the last message.
  QCoro::Task<void> end(QByteArray endToken);

  double count() const { return count_; }

 private:
  QCoro::Task<bool> sendBatch();

  ConnRef conn_;
  QByteArray inProgressToken_;
  Collect collect_;
  double count_ = 0;
};

}  // namespace si::net
