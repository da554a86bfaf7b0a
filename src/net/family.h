#pragma once

#include <QString>

#include <memory>

#include "net/net_timings.h"
#include "net/request_checks.h"
#include "net/slot_state.h"

// What differs between the three listening sockets: port, per-slot state, the values their watchdog
// writes and the value on which their replies are sent again.
namespace si::net {

struct FamilyRules {
  Family family;
  QString name;
  quint16 defaultPort;
  EmptyBody emptyBody;
  int resendValue;         // SendState on which a single reply is sent again
  bool panelLeadingBlank;  // the counter caption keeps the number's leading blank
  std::unique_ptr<SlotState> (*makeState)();
  void (*onWatchdog)(SlotState&);  // the values the slot's watchdog writes when it fires
  // The bound of a refusal that does not leave: none, the stall limit; else this period of the timings
  // under the slot's watchdog, then the connection is ended (the server master's own wait bound).
  std::chrono::milliseconds NetTimings::*refusalBound = nullptr;
};

FamilyRules ReportRules();       // 21761
FamilyRules InvoiceRules();      // 21760
FamilyRules TransactionRules();  // 21766

// The values a close or error writes: SendState and every acknowledgement state 5.
void WriteClosedValues(SlotState& state);

}  // namespace si::net
