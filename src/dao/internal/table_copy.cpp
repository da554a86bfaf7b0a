#include "dao/internal/table_copy.h"

#include "dao/internal/ddl.h"
#include "dao/internal/write_scope.h"

namespace dao::internal {

Status copyTable(const Target& sourceTarget, const QString& source, const Target& destination,
                 const QString& name) {
  if (sourceTarget.exec == destination.exec) {
    Result<std::shared_ptr<const TableInfo>> info = findTable(sourceTarget, source);
    if (!info) return info.error();
    return copyTableRows(destination, sourceTarget.schema, **info, name);
  }
  // Each file inside a transaction of its own: read from the destination's connection, the source
  // would give its last committed rows, not what its transaction wrote; written through the source's,
  // the copy would not belong to the destination's transaction, whose write lock keeps it out anyway.
  if (sourceTarget.exec->txDepth > 0 && destination.exec->txDepth > 0)
    return makeError(ErrorCode::FileInUse, sourceTarget.file ? sourceTarget.file->path() : QString());
  if (sourceTarget.exec->txDepth > 0) {
    Connection& exec = *sourceTarget.exec;
    const std::string alias = exec.attachmentAlias("tx");
    if (Status s = exec.attach(destination.file->path(), alias, Activity::Open, destination.file->path()); !s)
      return s;
    exec.attachments.push_back({alias, destination.file->weak_from_this()});
    destination.file->host = &exec;
    destination.file->alias = alias;
    Result<std::shared_ptr<const TableInfo>> info = findTable(sourceTarget, source);
    if (!info) return info.error();
    return copyTableRows(Target{&exec, destination.file, alias}, sourceTarget.schema, **info, name);
  }

  Connection& exec = *destination.exec;
  const std::string alias = exec.attachmentAlias("cp");
  Status result;
  {
    Result<WriteScope> scope = WriteScope::begin(destination, Activity::Ddl, name);
    if (!scope) return scope.error();
    if (Status s = exec.attach(sourceTarget.file->path(), alias, Activity::Open, sourceTarget.file->path());
        !s)
      return s;
    const Target viaAlias{&exec, nullptr, alias};
    Result<std::shared_ptr<const TableInfo>> info = findTable(viaAlias, source);
    result = info ? copyTableRows(destination, alias, **info, name) : Status(info.error());
    if (result) result = scope->commit();
  }
  // SQLite detaches only outside a transaction: an outer one keeps the attachment until it ends.
  if (exec.txDepth > 0) {
    exec.attachments.push_back({alias, {}});
  } else {
    (void)exec.exec("DETACH " + alias, Activity::Write);
  }
  return result;
}

}  // namespace dao::internal
