#pragma once

#include <QString>

#include <functional>

// The listeners as a whole: stopped around maintenance work and started again, and closed with every
// database file before a backup, a restore, a support-file move or the end of the program. While the
// files are closed the requests of clients already connected wait (their frames are read no further)
// and go on, in order, once the listeners listen again. The operations that close and reopen them take
// ListenerClosingLock first (net/listener_closing_lock.h).
namespace si::net {

class ListenerControl {
 public:
  virtual ~ListenerControl() = default;
  // Stops listening; accepted connections stay.
  virtual void stopListening() = 0;
  // Listens again on the port it was last given; false when it cannot (it then retries by itself).
  virtual bool listenAgain() = 0;
  // While held, requests of accepted clients wait; released, they go on in order.
  virtual void holdRequests(bool held) = 0;
};

// Database work the close-all operations need, wired by the application (the connection core knows no
// database). Each hook may be empty.
struct FileHooks {
  // Every process-wide and per-slot database handle, then every workspace.
  std::function<void()> closeAllDatabases;
  // Rebuilds the local settings file by copying its tables.
  std::function<void()> rebuildLocalSettings;
  // Refreshes the list of workspaces after a serving operation that changed files.
  std::function<void()> refreshWorkspaces;
  // Compacts folder/file with the given file mode; false when it could not (the file stays as it was).
  std::function<bool(const QString& folder, const QString& file, int fileMode)> compactDatabaseFile;
};

class ListenerSet {
 public:
  explicit ListenerSet(FileHooks hooks = {}) : hooks_(std::move(hooks)) {}

  void setMaster(ListenerControl* master) { master_ = master; }
  void setReport(ListenerControl* report) { report_ = report; }
  void setInvoice(ListenerControl* invoice) { invoice_ = invoice; }
  void setTransaction(ListenerControl* transaction) { transaction_ = transaction; }
  const FileHooks& hooks() const { return hooks_; }
  void setHooks(FileHooks hooks) { hooks_ = std::move(hooks); }

  // Report, invoice, transaction, then the server master's listener.
  void StopListening();
  // The server master's listener first, then report, invoice, transaction; then the requests held by
  // a close go on.
  void OpenAllConnections();
  // Every listener (the server master's first), every database, the workspaces; then the local
  // settings file is rebuilt. Accepted clients stay connected; their requests wait for
  // OpenAllConnections.
  void CloseAllConnectionAndFiles();
  // The same without the server master's listener (its requests go on) and without the rebuild.
  void CloseAllConnectionAndFilesExceptMaster();

 private:
  void closeClientListenersAndFiles();
  FileHooks hooks_;
  ListenerControl* master_ = nullptr;
  ListenerControl* report_ = nullptr;
  ListenerControl* invoice_ = nullptr;
  ListenerControl* transaction_ = nullptr;
};

}  // namespace si::net
