/*
 * Keeps the import window's state apart from its widgets: Load stops the client listeners once,
 * and Close or the destructor starts them again. Search fills the shared session's rows from a
 * file, and Verify and Accept hand that session to the runs. The enabled-button getters read the
 * session's flags that those calls set.
 */
#include "tools/import_window_logic.h"

#include "tools/import_file.h"

namespace si::tools {

ImportWindowLogic::ImportWindowLogic(ImportLinks links, ImportListeners listeners)
    : links_(std::move(links)), listeners_(std::move(listeners)) {}

ImportWindowLogic::~ImportWindowLogic() {
  // However the window goes, the listeners listen again.
  if (listenersStopped_ && listeners_.listenAgain) listeners_.listenAgain();
}

void ImportWindowLogic::Load() {
  // A second Load does nothing, so stop runs once per opening.
  if (listenersStopped_) return;
  if (listeners_.stop) listeners_.stop();
  listenersStopped_ = true;
}

bool ImportWindowLogic::Close() {
  if (session_.running) return false;
  if (listenersStopped_ && listeners_.listenAgain) listeners_.listenAgain();
  // Cleared so the destructor does not call listenAgain a second time.
  listenersStopped_ = false;
  return true;
}

void ImportWindowLogic::FileNameChanged() {
  if (session_.running) return;
  session_.rows.clear();
  session_.fileLoaded = false;
  session_.verified = false;
  gridShown_ = false;
}

void ImportWindowLogic::Search(const QString& fileName) {
  if (session_.running || fileName.trimmed().isEmpty()) return;
  // Cleared first, so Verify stays disabled unless the read ends Loaded; Missing keeps the earlier
  // rows and grid.
  session_.fileLoaded = false;
  ImportFileRead read = ReadImportFile(fileName);
  const auto tell = [&](const QString& text) {
    links_.prompter.notify(
        {text, {}, platform::Icon::Information, platform::Button::Ok, platform::Button::Ok});
  };
  switch (read.outcome) {
    case ImportFileRead::Outcome::Missing:
      tell(read.message);
      return;
    case ImportFileRead::Outcome::InvalidFormat:
      session_.rows.clear();
      gridShown_ = false;
      tell(read.message);
      return;
    case ImportFileRead::Outcome::Empty:
      session_.rows.clear();
      // The grid shows with no rows, and Verify stays disabled.
      gridShown_ = true;
      return;
    case ImportFileRead::Outcome::Loaded:
      session_.rows = std::move(read.rows);
      ShowRowsStillToSend(session_, links_);
      session_.fileLoaded = true;
      gridShown_ = true;
      return;
  }
}

QCoro::Task<RunEnd> ImportWindowLogic::Verify() {
  // The run gets its own copy of links_, while session_ is passed by reference.
  co_return co_await VerifyImportRows(session_, links_);
}

QCoro::Task<RunEnd> ImportWindowLogic::Accept() {
  co_return co_await AcceptImportRows(session_, links_);
}

}  // namespace si::tools
