#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

#include "tools/import_runs.h"

// The import window without its widgets: the listeners it stops while open, the search, the runs and
// which buttons may be pressed. The widget window only shows what this holds.
namespace si::tools {

// The report, invoice and transaction listeners; accepted clients stay connected either way.
struct ImportListeners {
  std::function<void()> stop;
  std::function<void()> listenAgain;
};

class ImportWindowLogic {
 public:
  ImportWindowLogic(ImportLinks links, ImportListeners listeners);
  ~ImportWindowLogic();
  ImportWindowLogic(const ImportWindowLogic&) = delete;
  ImportWindowLogic& operator=(const ImportWindowLogic&) = delete;

  // The window opens: no new client connections until it closes.
  void Load();
  // "&C l o s e" and the title bar's close box alike; false (nothing done) while a run goes on.
  bool Close();

  // Any change of the file name: the grid is emptied and the runs need a new search.
  void FileNameChanged();
  // "&Search" (or Enter): reads the file into the rows; a problem is shown in a box.
  void Search(const QString& fileName);
  QCoro::Task<RunEnd> Verify();
  QCoro::Task<RunEnd> Accept();
  // Esc in the file-name box: the run asks after the row it is on.
  void Interrupt() { session_.interrupt = true; }

  bool searchEnabled() const { return !session_.running; }
  bool closeEnabled() const { return !session_.running; }
  bool verifyEnabled() const { return session_.fileLoaded && !session_.running; }
  bool acceptEnabled() const { return session_.verified && !session_.running; }
  bool gridShown() const { return gridShown_; }

  ImportSession& session() { return session_; }

 private:
  ImportLinks links_;
  ImportListeners listeners_;
  ImportSession session_;
  bool listenersStopped_ = false;
  bool gridShown_ = false;
};

}  // namespace si::tools
