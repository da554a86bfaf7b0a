/*
 * Sends one record of a stream and waits for the client's AckState, looping until a value ends the
 * record. Values 1, 5 and, where allowed, 2 or 3 end it; any other value leads to another round.
 */
#include "invoice/record_stream.h"

#include "net/connection.h"
#include "net/frame.h"
#include "net/slot_state.h"
#include "net/state_wait.h"

namespace si::invoice {

QCoro::Task<RecordAck> SendAcknowledgedRecord(net::ConnRef conn, QByteArray record,
                                              std::chrono::milliseconds period, bool closeOnTwoOrThree) {
  const net::SlotState* watched = &conn.state();
  conn.state().ReplyText = record;
  bool send = true;
  for (bool resend = false;; resend = true) {
    // AckState is reset before every send or wait, so the wait reacts only to an answer that comes
    // after it.
    conn.state().AckState = 0;
    // When send is false (a time-out while bytes were still queued), no frame goes out and no
    // watchdog is armed, so this round waits for the client alone.
    if (send) {
      net::Connection& c = conn.connection();
      c.armWatchdog(period);
      c.sendFrame(net::FrameMessage(c.env().identity.versionField + record), resend);
    }
    const qint16 value = co_await net::waitState<qint16>(conn, [watched]() -> std::optional<qint16> {
      return watched->AckState != 0 ? std::optional<qint16>(watched->AckState) : std::nullopt;
    });
    conn.connection().disarmWatchdog();
    if (value == 1) co_return RecordAck::Next;
    if (value == 5) co_return RecordAck::Stop;
    if (closeOnTwoOrThree && (value == 2 || value == 3)) co_return RecordAck::Close;
    // Part of the record still on its way: wait for the client's word rather than send a second copy
    // behind the first.
    send = !(value == 10 && conn.connection().bytesToWrite() > 0);
  }
}

}  // namespace si::invoice
