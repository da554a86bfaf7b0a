#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "dao/internal/row_source.h"
#include "dao/internal/statement.h"
#include "dao/result.h"
#include "dao/schema.h"

struct sqlite3;

namespace dao::internal {

// Rows of a large snapshot kept in a private temporary database file (deleted when closed), so a
// snapshot's memory stays bounded. The rows are copied in once, then read by position; their columns
// are "_rid", then `fields`.
class SpillStore {
 public:
  // An empty store that takes its rows by append().
  static Result<std::unique_ptr<SpillStore>> create(const std::vector<Field>& fields);
  // A store holding the rows of `select` (a SELECT naming its table under the schema "src") run on the
  // committed contents of the file at `path`, copied inside SQLite; `bind` binds its parameters.
  static Result<std::unique_ptr<SpillStore>> copy(const std::vector<Field>& fields, const QString& path,
                                                  std::string_view select,
                                                  const std::function<void(Statement&)>& bind,
                                                  const QString& item);
  ~SpillStore();
  SpillStore(const SpillStore&) = delete;
  SpillStore& operator=(const SpillStore&) = delete;

  Status append(const Row& row);
  // Ends the appending (commits what was written).
  Status finish();
  // The row at `index` (from 0): its identity, and its values as the one row of `into` (made anew, its
  // memory kept for the next row).
  Status read(qint64 index, qint64& rid, RowBlock& into);
  qint64 size() const { return size_; }

 private:
  explicit SpillStore(std::vector<Field> fields) : fields_(std::move(fields)) {}
  // Opens the private file.
  Status open();

  std::vector<Field> fields_;
  sqlite3* db_ = nullptr;
  CachedStatement insert_;
  CachedStatement select_;
  // The file is private, so its read can stay open between rows: a walk forward steps on from the row
  // read last instead of seeking every row from the top.
  std::optional<Statement> cursor_;
  qint64 next_ = -1;
  qint64 size_ = 0;
  bool appending_ = true;
};

}  // namespace dao::internal
