#include "dao/internal/row_source.h"
#include "dao/internal/spill_store.h"
#include "dao/query.h"

namespace dao::internal {

namespace {

// The rows and values as they were at open, in memory or in a temporary file. In memory the rows stay
// in one block and the current row is read from it in place; a row of the file is read into a block of
// its own.
class SnapshotSource final : public RowSource {
 public:
  SnapshotSource(RowBlock rows, std::vector<qint64> rids, std::unique_ptr<SpillStore> spill)
      : rows_(std::move(rows)), rids_(std::move(rids)), spill_(std::move(spill)) {}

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
  qint64 size() const { return spill_ ? spill_->size() : static_cast<qint64>(rids_.size()); }

  Result<bool> moveTo(qint64 p, Row& row) {
    if (p < 0 || p >= size()) {
      position_ = p < 0 ? -1 : size();
      return false;
    }
    row.values.clear();
    if (spill_) {
      // The file's row is read into a block of one row, whose memory serves every move.
      if (Status s = spill_->read(p, row.rid, spilledRow_); !s) return s.error();
      row.block = &spilledRow_;
      row.at = 0;
    } else {
      row.rid = rids_[static_cast<std::size_t>(p)];
      row.block = &rows_;
      row.at = p;
    }
    position_ = p;
    return true;
  }

  RowBlock rows_;
  std::vector<qint64> rids_;
  std::unique_ptr<SpillStore> spill_;
  RowBlock spilledRow_;
  qint64 position_ = -1;
};

// Row `at` of `rows` with its values, as the temporary file takes it.
Row rowOf(const RowBlock& rows, const std::vector<qint64>& rids, qint64 at) {
  Row row;
  row.rid = rids[static_cast<std::size_t>(at)];
  row.values.reserve(static_cast<std::size_t>(rows.width()));
  for (int c = 0; c < rows.width(); ++c) row.values.push_back(rows.value(at, c));
  return row;
}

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
  const std::vector<Field>& fields = sql.table().fields;
  RowBlock rows(static_cast<int>(fields.size()));
  std::vector<qint64> rids;
  std::unique_ptr<SpillStore> spill;
  for (;;) {
    Result<bool> found = select.step(Activity::Read, sql.table().name);
    if (!found) return found.error();
    if (!*found) break;
    if (spill) {
      Row row;
      sql.readRow(select, row);
      if (Status s = spill->append(row); !s) return s.error();
      continue;
    }
    rids.push_back(select.int64(0));
    select.appendValues(1, fields, rows);
    const std::size_t bytes = rows.bytes() + rids.capacity() * sizeof(qint64);
    if (bytes > memoryBudget && origin.query && !origin.path.isEmpty()) {
      rows = RowBlock();  // the copy takes every row again
      rids = {};
      Result<std::unique_ptr<SpillStore>> copied = copyToSpill(sql, origin);
      if (!copied) return copied.error();
      return std::unique_ptr<RowSource>(std::make_unique<SnapshotSource>(RowBlock(), std::vector<qint64>{},
                                                                         std::move(*copied)));
    }
    if (bytes > memoryBudget) {
      Result<std::unique_ptr<SpillStore>> created = SpillStore::create(fields);
      if (!created) return created.error();
      spill = std::move(*created);
      for (qint64 at = 0; at < rows.rows(); ++at)
        if (Status s = spill->append(rowOf(rows, rids, at)); !s) return s.error();
      rows = RowBlock();
      rids = {};
    }
  }
  if (spill)
    if (Status s = spill->finish(); !s) return s.error();
  return std::unique_ptr<RowSource>(
      std::make_unique<SnapshotSource>(std::move(rows), std::move(rids), std::move(spill)));
}

}  // namespace dao::internal
