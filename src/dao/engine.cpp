/*
 * Runs the engine-wide operations over one EngineCore, which every workspace the engine creates
 * also holds. The core keeps the options, the workspace collection with the default workspace
 * first, and the registry of open connections. Whole-file operations (compact, replace) first use
 * the registry to refuse files that have open connections. They then work through a temporary or
 * replacement file that is flushed before it is renamed into place, so the target only ever
 * appears complete. closeAll shuts workspaces first and then the registry's connections.
 */
#include "dao/engine.h"

#include <stdio.h>

#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include "dao/internal/catalog.h"
#include "dao/internal/engine_core.h"
#include "dao/internal/file_ops.h"
#include "dao/internal/target.h"
#include "dao/workspace.h"
#include "platform/file_names.h"

namespace dao {

using internal::Activity;

namespace {

// A journal left beside a closed file: empty ones (the normal state in TRUNCATE mode) can go, one with
// content belongs to an interrupted transaction and must not meet a replaced file.
bool journalHasContent(const QString& path) {
  const QFileInfo journal(path + QStringLiteral("-journal"));
  return journal.exists() && journal.size() > 0;
}

void removeEmptyJournal(const QString& path) {
  const QString journal = path + QStringLiteral("-journal");
  // Only a zero-size journal is removed; one with content is left where it is.
  if (QFileInfo::exists(journal) && QFileInfo(journal).size() == 0) QFile::remove(journal);
}

}  // namespace

Engine::Engine(EngineOptions options) : core_(std::make_shared<internal::EngineCore>()) {
  core_->options = std::move(options);
  // Without a caller-supplied rename, the C library rename is used, so replaceFile can always call
  // options.renameFile.
  if (!core_->options.renameFile)
    core_->options.renameFile = [](const QByteArray& from, const QByteArray& to) {
      return ::rename(from.constData(), to.constData());
    };
  // The default workspace must stay at the front. defaultWorkspace() reads front(), and closeAll()
  // keeps only that element.
  core_->workspaces.push_back(
      std::make_shared<Workspace>(core_, QStringLiteral("#Default Workspace#"), true));
}

Engine::~Engine() {
  closeAll();
}

Workspace& Engine::defaultWorkspace() {
  return *core_->workspaces.front();
}

int Engine::workspaceCount() const {
  return static_cast<int>(core_->workspaces.size());
}

Workspace& Engine::workspace(int index) {
  Q_ASSERT(index >= 0 && index < workspaceCount());
  // When assertions are off, an out-of-range index falls back to the default workspace instead of
  // indexing past the vector.
  if (index < 0 || index >= workspaceCount()) return defaultWorkspace();
  return *core_->workspaces[static_cast<std::size_t>(index)];
}

Workspace* Engine::findWorkspace(const QString& name) {
  for (const auto& ws : core_->workspaces)
    if (ws->name() == name) return ws.get();
  return nullptr;
}

std::shared_ptr<Workspace> Engine::createWorkspace(const QString& name) {
  // The new workspace shares the core but is not added to the collection; that happens only
  // through appendWorkspace.
  return std::make_shared<Workspace>(core_, name, false);
}

void Engine::appendWorkspace(const std::shared_ptr<Workspace>& workspace) {
  // Null, default and closed workspaces are ignored. A workspace already in the collection,
  // compared by pointer, is not added twice.
  if (!workspace || workspace->isDefault() || !workspace->isOpen()) return;
  for (const auto& ws : core_->workspaces)
    if (ws == workspace) return;
  core_->workspaces.push_back(workspace);
}

Status Engine::compactDatabase(const QString& source, const QString& destination, const QString& password) {
  const QString from = si::platform::ResolvePath(source);
  const QString to = si::platform::ResolvePath(destination);
  if (!QFileInfo(from).isFile()) return makeError(ErrorCode::FileNotFound, source);
  // The source must have no open connection in this engine, because it is acquired exclusively
  // here.
  if (core_->registry.find(from)) return makeError(ErrorCode::FileInUse, source);
  if (QFileInfo::exists(to)) return makeError(ErrorCode::FileExists);
  Result<std::shared_ptr<internal::Connection>> conn =
      core_->registry.acquire(from, OpenMode::Exclusive, password);
  if (!conn) return conn.error();
  // VACUUM writes into a temporary sibling of the destination. The destination name appears only
  // through the final rename.
  const QString temp = internal::temporarySibling(to);
  Status result;
  {
    Result<internal::Statement> vacuum = (*conn)->prepare("VACUUM INTO ?", Activity::Write);
    if (vacuum) {
      vacuum->bindText(0, temp);
      result = vacuum->run(Activity::Write);
    } else {
      result = vacuum.error();
    }
  }
  internal::FileRegistry::release(**conn, true);
  (*conn)->close();
  // The copy is flushed before the rename, and the folder is synced after it, so the new name
  // survives a crash.
  if (result && !internal::syncFile(temp)) result = makeError(ErrorCode::IoError);
  if (result) result = internal::renameNoReplace(temp, to);
  if (result) internal::syncFolder(QFileInfo(to).absolutePath());
  // The temporary file is removed on every path, so a failed compact leaves no temporary file
  // behind.
  QFile::remove(temp);
  return result;
}

Status Engine::replaceFile(const QString& replacement, const QString& target) {
  const QString from = si::platform::ResolvePath(replacement);
  const QString to = si::platform::ResolvePath(target);
  if (!QFileInfo(from).isFile()) return makeError(ErrorCode::FileNotFound, replacement);
  if (core_->registry.find(from)) return makeError(ErrorCode::FileInUse, replacement);
  if (core_->registry.find(to)) return makeError(ErrorCode::FileInUse, target);
  // A journal with content belongs to an interrupted transaction, so either file having one is
  // reported as FileInUse rather than being replaced under it.
  if (journalHasContent(from) || journalHasContent(to)) return makeError(ErrorCode::FileInUse, target);
  // The replacement is flushed before the rename, so a crash cannot leave the target name on
  // unwritten data.
  if (!internal::syncFile(from)) return makeError(ErrorCode::IoError);
  if (core_->options.renameFile(QFile::encodeName(from), QFile::encodeName(to)) != 0)
    return makeError(ErrorCode::IoError);
  internal::syncFolder(QFileInfo(to).absolutePath());
  // Empty journals beside both names are stale after the rename and are removed; journals with
  // content were refused earlier.
  removeEmptyJournal(from);
  removeEmptyJournal(to);
  return {};
}

Result<QString> Engine::probeFormat(const QString& path) {
  const QString resolved = si::platform::ResolvePath(path);
  if (!QFileInfo(resolved).isFile()) return makeError(ErrorCode::FileNotFound, path);
  // A file open here is read through its connection: a new one would parse the file's whole schema
  // first, at every open of a file the data-file guard probes.
  if (std::shared_ptr<internal::Connection> open = core_->registry.find(resolved)) {
    Result<internal::Meta> meta = internal::readMeta(internal::targetOf(*open));
    if (!meta) return meta.error();
    return meta->format;
  }
  Result<std::shared_ptr<internal::Connection>> conn =
      internal::Connection::open(internal::FileRegistry::canonical(resolved), true);
  if (!conn) return conn.error();
  // A file not open here is read through its own short-lived connection, targeting its main
  // schema.
  Result<internal::Meta> meta = internal::readMeta(internal::Target{conn->get(), conn->get(), "main"});
  if (!meta) return meta.error();
  return meta->format;
}

QString Engine::currentFormat() {
  return QString::fromLatin1(internal::kFormatCode);
}

void Engine::closeAll() {
  for (const auto& ws : core_->workspaces) ws->closeDatabases();
  // Named workspaces are marked closed before they leave the collection, so handles still held
  // elsewhere report closed. The default workspace at index 0 stays open.
  for (std::size_t i = 1; i < core_->workspaces.size(); ++i) core_->workspaces[i]->open_ = false;
  core_->workspaces.resize(1);
  // The registry's connections are closed last, after every workspace has closed its databases.
  core_->registry.closeAll();
}

}  // namespace dao
