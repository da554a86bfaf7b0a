#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace dao {
class Engine;
class Workspace;
}  // namespace dao

namespace si::database {

// Named workspaces by position. Position 1 is the engine's default workspace; a workspace the pool
// creates takes the next position of the engine's collection. A name is created once (exact,
// case-sensitive match) and found by every later look-up, whichever connection family asks.
class WorkspacePool {
 public:
  explicit WorkspacePool(dao::Engine& engine) : engine_(engine) {}

  // The position of the workspace named `name`, created and appended first when there is none.
  int FindOrCreateWorkspace(const QString& name);
  // The workspace at `position` (1 = default); the default workspace for a position never handed out.
  dao::Workspace& at(int position);
  // Forgets the pool's workspaces after the engine closed them all; names are created again on use.
  void reset();
  // Entries 0 .. count + 1 as the pool grew them (entry 0 stays empty).
  int size() const { return static_cast<int>(entries_.size()); }

 private:
  dao::Engine& engine_;
  std::vector<std::shared_ptr<dao::Workspace>> entries_;
};

}  // namespace si::database
