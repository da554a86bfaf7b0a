/*
 * Closing hands the connection back to the file registry only once; target refuses closed handles
 * and writes on read-only opens, then routes to the connection.
 */
#include "dao/internal/database_state.h"

namespace dao::internal {

void DatabaseState::close() {
  if (closed) return;
  closed = true;
  if (conn) FileRegistry::release(*conn, exclusive);
  conn.reset();
}

Result<Target> DatabaseState::target(bool write) const {
  if (closed || !conn || !conn->isOpen()) return makeError(ErrorCode::ObjectClosed);
  if (write && readOnly) return makeError(ErrorCode::ReadOnly);
  return targetOf(*conn);
}

}  // namespace dao::internal
