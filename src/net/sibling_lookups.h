#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "net/conn_ref.h"
#include "net/module_map.h"
#include "net/net_env.h"
#include "net/outgoing_link.h"
#include "net/slot_state.h"

// The look-ups at sibling servers: a report connection's customers at the call-cycle server (module
// 4) over the link paired with its slot, and the cost-calculation method at the inventory server
// (module 1) after every server-master handshake.
namespace si::net {

struct LookupContext {
  const NetEnv& env;
  const ModuleMap& moduleMap;
  const QString& remoteTCPIPPassword;  // the password field of every request
  quint16 callCyclePort = kCallCyclePort;
  quint16 inventoryPort = kInventoryPort;
  // Records a customer code the call-cycle server does not know; may be empty.
  std::function<void(qint16 slot, const QString& code)> recordMissingCustomer;
};

// LookupState values a look-up ends with.
inline constexpr qint16 kLookupFound = 1;
inline constexpr qint16 kLookupNotFound = 2;   // no such customer, or an answer not understood
inline constexpr qint16 kLookupNoAnswer = 10;  // time-out, socket error, refused connection
inline constexpr qint16 kLookupWaiting = 100;

inline const QString kNotAvailable = QStringLiteral("N/A");

// The command text of a customer look-up: StationPrefix (address, password, "1 "),
// "@@FINDCustomer:@@", "$Division$" and the division (each in 20), the code's length in two digits
// (the last two of a longer number) and the code.
QString FindCustomerRequest(const QString& address, const QString& password, const QString& division,
                            const QString& code);

// What one question to the call-cycle server came back with.
struct CustomerAnswer {
  qint16 lookupState = kLookupNoAnswer;  // kLookupFound, kLookupNotFound or kLookupNoAnswer
  QString askedCode;                     // the code the request carried
  QString record;                        // found: the customer record after "@@FindCustomer@@"
};

// One customer question over `link`: on its open connection when mayReuse (the code and division
// trimmed), else over a new one (both as given). A peer that closes before answering is asked again over
// a new connection, up to the reconnect limit. A code the server does not know (or an answer not
// understood) goes to recordMissingCustomer with recordSlot; no answer in time, a socket error or a
// refused connection closes the link and gives kLookupNoAnswer. checkOwner, when given, runs after every
// wait and throws (ConnectionGone) to end the look-up once the one who asked has gone.
QCoro::Task<CustomerAnswer> AskCallCycle(std::shared_ptr<OutgoingLink> link, QString code, QString division,
                                         LookupContext context, bool mayReuse, qint16 recordSlot,
                                         std::function<void()> checkOwner = {});

// Cuts a customer record (the reply after "@@FindCustomer@@") into the 18 CustomerFields, trimmed.
void StoreCustomerReply(ReportSlotState& slot, const QString& record);
// All 18 fields "N/A", the code too.
void SetCustomerFieldsNA(ReportSlotState& slot);

// Looks up the code in CustomerFields field 1 of the report slot, reusing the slot's open connection
// to the call-cycle server. Returns and leaves in LookupState: 1 found (the 18 fields as sent), 2 not
// found or not understood (all "N/A"; the code is recorded as missing), 10 no answer in time, socket
// error or refused connection (field 1 keeps the code asked, 2-18 "N/A"). A peer that closes before
// answering is asked again over a new connection, up to the reconnect limit, then 10.
QCoro::Task<qint16> FindCustomer(ConnRef report, QString division, LookupContext context);
// The same over a new connection every time.
QCoro::Task<qint16> FindCustomerReconnect(ConnRef report, QString division, LookupContext context);

// Asks the inventory server for its cost method over `link` (only this link is touched) and sets
// cogsCalculationMethod: the number of the answer (nearest 16-bit integer, 0 without one), 0 when the
// server cannot be reached or answers something else; unchanged when it never answers. Returns the
// LookupState the request ended with.
QCoro::Task<qint16> RequestCOGSCalculationInfo(std::shared_ptr<OutgoingLink> link, LookupContext context,
                                               qint16& cogsCalculationMethod);

}  // namespace si::net
