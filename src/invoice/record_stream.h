#pragma once

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <chrono>

#include "net/conn_ref.h"

// One record of a transaction-socket stream, paced by the slot's AckState.
namespace si::invoice {

enum class RecordAck {
  Next,   // 1: the next record
  Close,  // 2 or 3 where the stream allows it: the closing message now
  Stop,   // 5: the connection ended or the client wants nothing more
};

// Sends VersionField + record under the watchdog and waits for the AckState: 1 next, 5 stop, 2 or 3
// close when `closeOnTwoOrThree`; at a time-out (10) the record goes again, unless part of it is still
// being sent: then the stream waits for the client without watchdog; any other value sends it again.
QCoro::Task<RecordAck> SendAcknowledgedRecord(net::ConnRef conn, QByteArray record,
                                              std::chrono::milliseconds period, bool closeOnTwoOrThree);

}  // namespace si::invoice
