/*
 * Maps workspace names to 1-based positions in the engine's collection and keeps the workspaces it
 * creates in entries_ at that position. A look-up scans the engine by name and creates only on a
 * miss; at() prefers an open pooled entry, then the engine's workspace, then the default.
 */
#include "database/workspace_pool.h"

#include "dao/engine.h"
#include "dao/workspace.h"

namespace si::database {

int WorkspacePool::FindOrCreateWorkspace(const QString& name) {
  const int count = engine_.workspaceCount();
  for (int i = 0; i < count; ++i) {
    // Engine index i is position i + 1.
    if (engine_.workspace(i).name() == name) return i + 1;
  }
  // Grows entries_ to count + 2 entries. For example, with 3 engine workspaces it grows to 5, and
  // the new workspace lands at entry 4, matching its engine index 3 after the append.
  if (static_cast<int>(entries_.size()) < count + 2) entries_.resize(count + 2);
  auto created = engine_.createWorkspace(name);
  entries_[count + 1] = created;
  engine_.appendWorkspace(created);
  return count + 1;
}

dao::Workspace& WorkspacePool::at(int position) {
  if (position > 1 && position < static_cast<int>(entries_.size()) && entries_[position] != nullptr &&
      entries_[position]->isOpen()) {
    return *entries_[position];
  }
  // A position of 1 or less, or one beyond the engine's count, falls through to the default
  // workspace.
  if (position > 1 && position - 1 < engine_.workspaceCount()) return engine_.workspace(position - 1);
  return engine_.defaultWorkspace();
}

void WorkspacePool::reset() { entries_.clear(); }

}  // namespace si::database
