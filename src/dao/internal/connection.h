#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dao/internal/full_disk_log.h"
#include "dao/internal/list_key.h"
#include "dao/internal/row_memo.h"
#include "dao/internal/sql_text.h"
#include "dao/internal/sqlite_error.h"
#include "dao/internal/statement.h"
#include "dao/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace dao::internal {

struct Catalog;
struct TableInfo;
class TableSql;

// The one SQLite connection of a file, shared by every handle of the file in one engine. It keeps the
// prepared statements, the catalog cache and the bookkeeping of handles and transactions.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // Opens an existing file (never creates one) with the layer's pragmas and SQL functions. `fullDisk` is
  // the file's episode of a full disk kept by the registry; a fresh one when none is given.
  static Result<std::shared_ptr<Connection>> open(const QString& path, bool readOnly,
                                                  std::shared_ptr<FullDiskLog> fullDisk = {});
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

  // A cached prepared statement, borrowed until the Statement goes (a fresh one when the cached one is
  // held by an outer caller).
  Result<Statement> prepare(std::string_view sql, Activity activity, const QString& item = {});
  Result<Statement> prepare(const SqlText& sql, Activity activity, const QString& item = {});
  // Past this many cached statements the idle ones are dropped: statement texts vary with queries and
  // with the fields an update writes.
  static constexpr std::size_t kStatementCacheLimit = 256;
  std::size_t cachedStatementCount() const { return statements_.size(); }
  qint64 lastInsertRowid() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changes() const;

  // Runs statements without rows, uncached.
  Status exec(const std::string& sql, Activity activity, const QString& item = {});

  // Starts an outer transaction holding the write lock of each of `schemas` from the start, as BEGIN
  // IMMEDIATE does for every attached file; files kept attached from earlier transactions that are no
  // part of this one stay unlocked, free for their own connections. Nothing is left open on failure.
  Status beginWrite(const std::vector<std::string>& schemas, Activity activity, const QString& item = {});

  // Whether a transaction is open on the connection. While one is, no other connection can commit to a
  // file the transaction has read or written: the rollback journal's locks keep them out.
  bool inTransaction() const;
  // Counts what may have changed a file through this connection: every step of a statement that is not
  // read-only and every exec() (transaction commands included). A row read inside a transaction is still
  // as read for as long as the transaction is open and this count stays the same.
  std::uint64_t writeCount() const { return writes_; }

  // A statement that may write is about to step: counts it, or gives the error that refuses it.
  const Error* noteWrite() {
    if (aborted_) return &*aborted_;
    ++writes_;
    return nullptr;
  }
  // A statement or command failed with `error`; `diskFull` when it was a write refused for want of room
  // (logged once per episode). When SQLite has rolled the open transaction back by itself (a full disk,
  // an I/O error), the transaction counts as aborted: every write on the connection is refused with
  // `error` until the outermost scope ends (endScope), as no scope is left to hold it and a write would
  // commit on its own.
  void noteFailure(const Error& error, bool diskFull = false);
  // A statement changed rows: on its own it has committed, else it waits for the outer commit.
  void noteRowsWritten();
  // The outer transaction committed: when it changed rows, the file, and those attached to the
  // transaction, had room for them.
  void noteCommitted();
  // The error that aborted the open transaction, or null.
  const Error* aborted() const { return aborted_ ? &*aborted_ : nullptr; }
  // A transaction or savepoint scope has ended (txDepth goes down by one).
  void endScope();

  // Open Database handles of the file, and whether one of them is exclusive.
  int handles = 0;
  bool exclusive = false;

  // Transaction nesting on this connection (BEGIN, then SAVEPOINTs).
  int txDepth = 0;
  // Files attached for transactions. `file` is the attached file's own connection, routed here while a
  // transaction is open (empty for a file not open in the layer). A file attached by beginTransaction
  // (`keep`) stays attached, idle and unlocked, after its transaction while its connection lives, so
  // that the next transaction over the same files finds its prepared statements still valid (attaching
  // a file again makes SQLite prepare every statement that uses it again).
  struct Attachment {
    std::string alias;
    std::weak_ptr<Connection> file;
    bool keep = false;
  };
  std::vector<Attachment> attachments;
  // Attaches the file at `path` (bound, so any folder name works) as `alias`, journaled and synced as
  // the connection's own file.
  Status attach(const QString& path, const std::string& alias, Activity activity, const QString& item = {});
  // A schema name not in use; the lowest free number, so names and their cached ATTACH statements are
  // reused.
  std::string attachmentAlias(const char* prefix) const;
  // At the end of the outer transaction: routes the attached files back to their own connections and
  // detaches all but the kept ones.
  void endAttachments();
  // Outside transactions: detaches the kept files whose connection has gone, and, when more than a few
  // would stay attached besides `wanted`, the oldest others.
  void detachUnwanted(const std::vector<const Connection*>& wanted);
  // The alias under which `file` is still attached from an earlier transaction, or nullptr.
  const std::string* keptAlias(const Connection& file) const;
  int nextName = 0;

  // While this file is attached to another connection's transaction, the layer runs its SQL there,
  // under `alias`, so the whole transaction commits atomically.
  Connection* host = nullptr;
  std::string alias;

  // "PRAGMA <schema>.schema_version", made once per schema name: it runs at every recordset open.
  const SqlText& schemaVersionSql(const std::string& schema);

  // Catalog cache, valid while the schema version it was read at is unchanged. The SQL made from the
  // catalog's tables goes with it.
  const std::shared_ptr<const Catalog>& catalog() const { return catalog_; }
  int catalogVersion() const { return catalogVersion_; }
  void setCatalog(std::shared_ptr<const Catalog> catalog, int version);
  // The catalog after a schema change this layer made to some tables, whose entries before it are
  // `gone`: what is kept with the catalog for the other tables stays.
  void changeCatalog(std::shared_ptr<const Catalog> catalog, int version,
                     const std::vector<const TableInfo*>& gone);
  void forgetCatalog();
  // forgetCatalog() here and on every file attached here: a rollback here undoes writes to all of them.
  void forgetCatalogsWithAttached();
  // The catalog was found current through `exec`. Inside a transaction nobody else can change the
  // schema (the transaction holds the file's write lock), so while it goes on with nothing run through
  // `exec` since, the catalog needs no check of the schema version (catalogStillCurrent).
  void noteCatalogChecked(const Connection& exec);
  bool catalogStillCurrent(const Connection& exec) const;
  // The SQL of `table` under `schema`, made on first use and kept with the catalog.
  std::shared_ptr<TableSql> tableSql(const std::shared_ptr<const TableInfo>& table,
                                     const std::string& schema);
  // The first rows found in `table` (a whole table of the catalog), kept with the catalog.
  RowMemo& rowMemo(const TableInfo& table) { return rowMemos_[&table]; }
  // An UPDATE through the layer wrote the fields marked nonzero in `written` of `table` (whole or
  // projected): the memo of the table forgets what it may make wrong.
  void noteUpdate(const TableInfo& table, const std::string& written);

  // projectTable(table, fields), made on first use and kept with the catalog, so that the SQL made
  // for it is kept too.
  Result<std::shared_ptr<const TableInfo>> projection(const std::shared_ptr<const TableInfo>& table,
                                                      const std::vector<QString>& fields);

 private:
  Connection() = default;
  Status configure();
  void detachAll();
  void finalizeAll();
  void dropIdleStatements();

  // Statements by text, looked up by a text and its hash computed beforehand.
  struct TextKey {
    std::string_view text;
    std::size_t hash;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(const std::string& text) const { return SqlText::hashOf(text); }
    std::size_t operator()(const TextKey& key) const { return key.hash; }
  };
  struct TextEqual {
    using is_transparent = void;
    bool operator()(const std::string& a, const std::string& b) const { return a == b; }
    bool operator()(const TextKey& a, const std::string& b) const { return a.text == b; }
    bool operator()(const std::string& a, const TextKey& b) const { return a == b.text; }
  };
  Result<Statement> prepare(TextKey key, Activity activity, const QString& item);

  sqlite3* db_ = nullptr;
  QString path_;
  bool readOnly_ = false;
  std::uint64_t writes_ = 0;
  std::optional<Error> aborted_;
  std::shared_ptr<FullDiskLog> fullDisk_;
  bool rowsWrittenInTransaction_ = false;
  std::unordered_map<std::string, std::unique_ptr<CachedStatement>, TextHash, TextEqual> statements_;
  // Statements still borrowed when the cache let go of them; their borrowers finalize them.
  std::vector<std::unique_ptr<CachedStatement>> released_;
  std::unordered_map<std::string, SqlText> schemaVersionSql_;
  std::shared_ptr<const Catalog> catalog_;
  int catalogVersion_ = -1;
  struct CatalogCheck {
    bool valid = false;
    std::weak_ptr<const Connection> exec;
    std::uint64_t writeCount = 0;
  };
  CatalogCheck catalogCheck_;
  std::map<std::pair<const TableInfo*, std::string>, std::shared_ptr<TableSql>> tableSql_;
  // Projections by table and field names (as given: the names are few and kept, so the same list of
  // names compares and hashes quickly).
  using ProjectionKey = ListKey<const TableInfo*, QString>;
  ListKeyMap<std::shared_ptr<const TableInfo>, const TableInfo*, QString> projections_;
  std::unordered_map<const TableInfo*, RowMemo> rowMemos_;
};

}  // namespace dao::internal
