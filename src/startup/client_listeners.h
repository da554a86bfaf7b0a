#pragma once

#include <QtGlobal>

// The listening sockets as the start-up and the menu commands drive them.
namespace si::startup {

enum class ClientListener { Invoice, Transaction, Report };

class ClientListeners {
 public:
  virtual ~ClientListeners() = default;
  // Closes the listener when it listens, then listens on its port; false when it cannot.
  virtual bool listen(ClientListener which) = 0;
  virtual void close(ClientListener which) = 0;
  virtual bool isListening(ClientListener which) const = 0;
  // The port it listens on (with the command line's offset).
  virtual quint16 port(ClientListener which) const = 0;
  // Report, invoice, transaction and the server master's listener stop; clients stay connected.
  virtual void stopListening() = 0;
  // Every listener and every database file closed (before a backup, and at the end of the program).
  virtual void closeAllConnectionAndFiles() = 0;
  // Every listener listens again.
  virtual void openAllConnections() = 0;
  // The main window's sockets end with it: the three client listeners stop and their clients are
  // disconnected; the server master's listener and the databases stay.
  virtual void endClientSockets() = 0;
};

}  // namespace si::startup
