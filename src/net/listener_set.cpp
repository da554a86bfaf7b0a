#include "net/listener_set.h"

namespace si::net {

namespace {

void Stop(ListenerControl* listener) {
  if (listener) listener->stopListening();
}

void Start(ListenerControl* listener) {
  // A listener that cannot listen now keeps retrying by itself.
  if (listener) (void)listener->listenAgain();
}

}  // namespace

void ListenerSet::StopListening() {
  Stop(report_);
  Stop(invoice_);
  Stop(transaction_);
  Stop(master_);
}

void ListenerSet::OpenAllConnections() {
  Start(master_);
  Start(report_);
  Start(invoice_);
  Start(transaction_);
}

void ListenerSet::closeClientListenersAndFiles() {
  Stop(report_);
  Stop(invoice_);
  Stop(transaction_);
  if (hooks_.closeAllDatabases) hooks_.closeAllDatabases();
}

void ListenerSet::CloseAllConnectionAndFiles() {
  Stop(master_);
  closeClientListenersAndFiles();
  if (hooks_.rebuildLocalSettings) hooks_.rebuildLocalSettings();
}

void ListenerSet::CloseAllConnectionAndFilesExceptMaster() {
  closeClientListenersAndFiles();
}

}  // namespace si::net
