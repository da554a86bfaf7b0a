// The start-up's view of the three client listeners (invoice, transaction, report) over the connection
// core's family services and its listener set.
#include "app/server_listeners.h"

#include "app/port_offset.h"

namespace si::app {

using startup::ClientListener;

ServerListeners::ServerListeners(net::FamilyService& invoice, net::FamilyService& transaction,
                                 net::FamilyService& report, net::ListenerSet& set, int portOffset)
    : invoice_(invoice), transaction_(transaction), report_(report), set_(set), portOffset_(portOffset) {}

// Maps a listener to its family service. Report, and any value outside the three named cases,
// falls through to report_, so every call gets a reference.
net::FamilyService& ServerListeners::service(ClientListener which) const {
  switch (which) {
    case ClientListener::Invoice:
      return invoice_;
    case ClientListener::Transaction:
      return transaction_;
    case ClientListener::Report:
      break;
  }
  return report_;
}

// Stops a service that is already listening before listening again, so a repeated call reopens the
// listener on the port computed now. Returns whatever the service's listen reports.
bool ServerListeners::listen(ClientListener which) {
  net::FamilyService& svc = service(which);
  if (svc.isListening()) svc.stopListening();
  return svc.listen(port(which));
}

void ServerListeners::close(ClientListener which) {
  service(which).stopListening();
}

bool ServerListeners::isListening(ClientListener which) const {
  return service(which).isListening();
}

// The family's own default port, shifted by the start-up's port offset through WithOffset.
quint16 ServerListeners::port(ClientListener which) const {
  return WithOffset(service(which).rules().defaultPort, portOffset_);
}

// The set-wide calls are forwarded to the shared listener set, unlike the per-listener calls,
// which go to one service.
void ServerListeners::stopListening() {
  set_.StopListening();
}

void ServerListeners::closeAllConnectionAndFiles() {
  set_.CloseAllConnectionAndFiles();
}

void ServerListeners::openAllConnections() {
  set_.OpenAllConnections();
}

// Touches only the three client services: each one stops listening and then has all its
// connections closed. The listener set itself is not called here.
void ServerListeners::endClientSockets() {
  for (net::FamilyService* svc : {&report_, &invoice_, &transaction_}) {
    svc->stopListening();
    svc->closeAll();
  }
}

}  // namespace si::app
