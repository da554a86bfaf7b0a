/*
 * Declares the start-up's ClientListeners implementation: per-listener calls are routed to one of
 * three family services picked by the ClientListener value, set-wide calls are forwarded to a
 * ListenerSet, and ports come from each family's default port plus a fixed offset.
 */
#pragma once

#include <QtGlobal>

#include "net/family_service.h"
#include "net/listener_set.h"
#include "startup/client_listeners.h"

namespace si::app {

// The three client listeners over the connection core's services.
class ServerListeners : public startup::ClientListeners {
 public:
  ServerListeners(net::FamilyService& invoice, net::FamilyService& transaction, net::FamilyService& report,
                  net::ListenerSet& set, int portOffset);
  bool listen(startup::ClientListener which) override;
  void close(startup::ClientListener which) override;
  bool isListening(startup::ClientListener which) const override;
  quint16 port(startup::ClientListener which) const override;
  void stopListening() override;
  void closeAllConnectionAndFiles() override;
  void openAllConnections() override;
  void endClientSockets() override;

 private:
  net::FamilyService& service(startup::ClientListener which) const;
  // The members are references, so the three services and the set must outlive this object;
  // nothing here owns them.
  net::FamilyService& invoice_;
  net::FamilyService& transaction_;
  net::FamilyService& report_;
  net::ListenerSet& set_;
  int portOffset_;
};

}  // namespace si::app
