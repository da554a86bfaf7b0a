/*
 * Clears the stream and acknowledgement values an accept resets; BusyFlag, LastErrorText,
 * extensions and the family fields stay for the next client.
 */
#include "net/slot_state.h"

namespace si::net {

void SlotState::resetForAccept() {
  ReceiveBuffer.clear();
  ReplyText.clear();
  SendState = 0;
  AckState = 0;
  AckStateAR = 0;
  AckStateSA = 0;
  AckStateReport = 0;
  AckNumber = 0;
  AckText.clear();
  SentCount = 0;
  StreamRecordCount = 0;
  BatchRecordCount = 0;
  TurboBuffer.clear();
  BytesRemaining = 0;
}

void InvoiceSlotState::resetForAccept() {
  SlotState::resetForAccept();
  AccessTableName.clear();
  AccessReplyPrefix.clear();
}

}  // namespace si::net
