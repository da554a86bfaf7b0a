#pragma once

#include <QString>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dao/internal/sqlite_error.h"
#include "dao/internal/statement.h"
#include "dao/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dao::internal {

struct Catalog;

// The one SQLite connection of a file, shared by every handle of the file in one engine. It keeps the
// prepared statements, the catalog cache and the bookkeeping of handles and transactions.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Opens an existing file (never creates one) with the layer's pragmas and SQL functions.
  static Result<std::shared_ptr<Connection>> open(const QString& path, bool readOnly);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* db() const { return db_; }
  bool isOpen() const { return db_ != nullptr; }
  const QString& path() const { return path_; }
  bool readOnly() const { return readOnly_; }

  // Reopens a read-only connection for writing; only between layer calls and outside transactions.
  Status reopenReadWrite();
  // Rolls back what is open and closes; later use gives ObjectClosed.
  void close();

  // A cached prepared statement (a fresh one when the cached one is in use by an outer caller).
  Result<Statement> prepare(std::string_view sql, Activity activity, const QString& item = {});
  qint64 lastInsertRowid() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changes() const;

  // Runs statements without rows, uncached.
  Status exec(const std::string& sql, Activity activity, const QString& item = {});

  // Open Database handles of the file, and whether one of them is exclusive.
  int handles = 0;
  bool exclusive = false;

  // Transaction nesting on this connection (BEGIN, then SAVEPOINTs).
  int txDepth = 0;
  // Files attached during a transaction, detached when the outer transaction ends. `file` is the
  // attached file's own connection, routed here meanwhile (empty for a file not open in the layer).
  struct Attachment {
    std::string alias;
    std::weak_ptr<Connection> file;
  };
  std::vector<Attachment> attachments;
  // A schema name not in use: names are reused once detached, so the cached ATTACH statements are too.
  std::string attachmentAlias(const char* prefix) const {
    return prefix + std::to_string(attachments.size() + 1);
  }
  // Detaches every attachment and routes their files back to their own connections.
  void endAttachments();
  int nextName = 0;

  // While this file is attached to another connection's transaction, the layer runs its SQL there,
  // under `alias`, so the whole transaction commits atomically.
  Connection* host = nullptr;
  std::string alias;

  // Catalog cache, valid while the schema version it was read at is unchanged.
  std::shared_ptr<const Catalog> catalog;
  int catalogVersion = -1;

 private:
  Connection() = default;
  Status configure();
  void finalizeAll();
  void dropIdleStatements();

  sqlite3* db_ = nullptr;
  QString path_;
  bool readOnly_ = false;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace dao::internal
