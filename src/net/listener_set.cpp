/*
 * Drives the four listeners, any of which may be unset, through stop, close and reopen, calling
 * the optional database hooks in between. A close stops a listener and holds its requests; a
 * reopen starts all four before any hold is released.
 */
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

void Hold(ListenerControl* listener, bool held) {
  if (listener) listener->holdRequests(held);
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
  // Holds end only after every listener has been asked to listen again.
  for (ListenerControl* listener : {master_, report_, invoice_, transaction_}) Hold(listener, false);
}

void ListenerSet::closeClientListenersAndFiles() {
  for (ListenerControl* listener : {report_, invoice_, transaction_}) {
    Stop(listener);
    Hold(listener, true);
  }
  // The databases close only after the client listeners have stopped and hold their requests.
  if (hooks_.closeAllDatabases) hooks_.closeAllDatabases();
}

void ListenerSet::CloseAllConnectionAndFiles() {
  Stop(master_);
  Hold(master_, true);
  closeClientListenersAndFiles();
  if (hooks_.rebuildLocalSettings) hooks_.rebuildLocalSettings();
}

void ListenerSet::CloseAllConnectionAndFilesExceptMaster() {
  closeClientListenersAndFiles();
}

}  // namespace si::net
