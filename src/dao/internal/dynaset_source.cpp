#include "dao/internal/row_source.h"

#include <optional>

namespace dao::internal {

namespace {

// The row identities chosen at open, in the query's order; each row is read when it becomes current.
// Rows that have gone are skipped; rows added through the recordset are appended.
class DynasetSource final : public RowSource {
 public:
  // `opened`: the first row as the select read it, when it did (a projection's select reads the fields).
  DynasetSource(TableStatements& sql, std::vector<qint64> rids, std::optional<Row> opened)
      : sql_(sql), rids_(std::move(rids)), gone_(rids_.size(), 0), opened_(std::move(opened)) {}

  Result<bool> first(const Target& t, Row& row) override {
    position_ = -1;
    // The move to the first row at open, in the same layer call as the select: nothing can have
    // changed the row since the select read it.
    if (opened_) {
      row = std::move(*opened_);
      opened_.reset();
      position_ = 0;
      return true;
    }
    return next(t, row);
  }
  Result<bool> last(const Target& t, Row& row) override {
    position_ = size();
    return previous(t, row);
  }
  Result<bool> next(const Target& t, Row& row) override { return walk(t, row, +1); }
  Result<bool> previous(const Target& t, Row& row) override { return walk(t, row, -1); }

  Result<qint64> count(const Target& t) override {
    QByteArray list = "[";
    for (std::size_t i = 0; i < rids_.size(); ++i) {
      if (gone_[i]) continue;
      if (list.size() > 1) list += ',';
      list += QByteArray::number(rids_[i]);
    }
    list += ']';
    Result<Statement> stmt = t.exec->prepare(sql_.texts(t).countAmong, Activity::Read, sql_.table().name);
    if (!stmt) return stmt.error();
    stmt->bindUtf8(0, list);
    Result<bool> found = stmt->step(Activity::Read, sql_.table().name);
    if (!found) return found.error();
    return *found ? stmt->int64(0) : 0;
  }

  void added(qint64 rid) override {
    rids_.push_back(rid);
    gone_.push_back(0);
  }
  void removed() override {
    if (position_ >= 0 && position_ < size()) gone_[position_] = 1;
  }

 private:
  qint64 size() const { return static_cast<qint64>(rids_.size()); }

  Result<bool> walk(const Target& t, Row& row, int step) {
    for (qint64 p = position_ + step; p >= 0 && p < size(); p += step) {
      if (gone_[p]) continue;
      Result<bool> found = readRowById(t, sql_, rids_[p], row);
      if (!found) return found;
      if (*found) {
        position_ = p;
        return true;
      }
      gone_[p] = 1;
    }
    position_ = step > 0 ? size() : -1;
    return false;
  }

  TableStatements& sql_;
  std::vector<qint64> rids_;
  std::vector<char> gone_;
  std::optional<Row> opened_;
  qint64 position_ = -1;
};

}  // namespace

Result<std::unique_ptr<RowSource>> makeDynasetSource(TableStatements& sql, Statement& select,
                                                     bool selectReadsFields) {
  std::vector<qint64> rids;
  std::optional<Row> opened;
  for (;;) {
    Result<bool> row = select.step(Activity::Read, sql.table().name);
    if (!row) return row.error();
    if (!*row) break;
    if (selectReadsFields && rids.empty()) sql.readRow(select, opened.emplace());
    rids.push_back(select.int64(0));
  }
  return std::unique_ptr<RowSource>(std::make_unique<DynasetSource>(sql, std::move(rids), std::move(opened)));
}

std::unique_ptr<RowSource> makeDynasetSource(TableStatements& sql, Row row) {
  std::vector<qint64> rids{row.rid};
  return std::make_unique<DynasetSource>(sql, std::move(rids), std::move(row));
}

}  // namespace dao::internal
