#include "dao/internal/row_source.h"
#include "dao/internal/spill_store.h"
#include "dao/query.h"

namespace dao::internal {

namespace {

// Rough bytes a row takes in memory, to decide when a snapshot moves to its temporary file.
std::size_t rowBytes(const Row& row) {
  std::size_t bytes = sizeof(Row) + row.values.size() * sizeof(Value);
  for (const Value& v : row.values)
    if (v.isText()) bytes += static_cast<std::size_t>(v.rawText().size()) * sizeof(char16_t);
  return bytes;
}

// The rows and values as they were at open, in memory or in a temporary file.
class SnapshotSource final : public RowSource {
 public:
  SnapshotSource(std::vector<Row> rows, std::unique_ptr<SpillStore> spill)
      : rows_(std::move(rows)), spill_(std::move(spill)) {}

  Result<bool> first(const Target& t, Row& row) override {
    position_ = -1;
    return next(t, row);
  }
  Result<bool> last(const Target& t, Row& row) override {
    position_ = size();
    return previous(t, row);
  }
  Result<bool> next(const Target&, Row& row) override { return moveTo(position_ + 1, row); }
  Result<bool> previous(const Target&, Row& row) override { return moveTo(position_ - 1, row); }
  Result<qint64> count(const Target&) override { return size(); }

 private:
  qint64 size() const { return spill_ ? spill_->size() : static_cast<qint64>(rows_.size()); }

  Result<bool> moveTo(qint64 p, Row& row) {
    if (p < 0 || p >= size()) {
      position_ = p < 0 ? -1 : size();
      return false;
    }
    if (spill_) {
      Result<Row> read = spill_->read(p);
      if (!read) return read.error();
      row = std::move(*read);
    } else {
      row = rows_[p];
    }
    position_ = p;
    return true;
  }

  std::vector<Row> rows_;
  std::unique_ptr<SpillStore> spill_;
  qint64 position_ = -1;
};

// The whole snapshot copied into a temporary file inside SQLite: its rows never become values here.
Result<std::unique_ptr<SpillStore>> copyToSpill(TableStatements& sql, const SnapshotOrigin& origin) {
  TableSql source(sql.tableInfo(), "src");
  Result<const TableSql::SelectSql*> text = source.select(*origin.query, false);
  if (!text) return text.error();
  const TableSql::SelectSql& select = **text;
  return SpillStore::copy(
      sql.table().fields, origin.path, select.sql.text,
      [&](Statement& stmt) { select.bind(stmt, 0, origin.query->parameters()); }, sql.table().name);
}

}  // namespace

Result<std::unique_ptr<RowSource>> makeSnapshotSource(TableStatements& sql, Statement& select,
                                                      std::size_t memoryBudget,
                                                      const SnapshotOrigin& origin) {
  std::vector<Row> rows;
  std::unique_ptr<SpillStore> spill;
  std::size_t bytes = 0;
  for (;;) {
    Result<bool> found = select.step(Activity::Read, sql.table().name);
    if (!found) return found.error();
    if (!*found) break;
    Row row;
    sql.readRow(select, row);
    if (spill) {
      if (Status s = spill->append(row); !s) return s.error();
      continue;
    }
    bytes += rowBytes(row);
    rows.push_back(std::move(row));
    if (bytes > memoryBudget && origin.query && !origin.path.isEmpty()) {
      rows = {};  // the copy takes every row again
      Result<std::unique_ptr<SpillStore>> copied = copyToSpill(sql, origin);
      if (!copied) return copied.error();
      return std::unique_ptr<RowSource>(
          std::make_unique<SnapshotSource>(std::vector<Row>{}, std::move(*copied)));
    }
    if (bytes > memoryBudget) {
      Result<std::unique_ptr<SpillStore>> created = SpillStore::create(sql.table().fields);
      if (!created) return created.error();
      spill = std::move(*created);
      for (const Row& kept : rows)
        if (Status s = spill->append(kept); !s) return s.error();
      rows.clear();
      rows.shrink_to_fit();
    }
  }
  if (spill)
    if (Status s = spill->finish(); !s) return s.error();
  return std::unique_ptr<RowSource>(std::make_unique<SnapshotSource>(std::move(rows), std::move(spill)));
}

}  // namespace dao::internal
