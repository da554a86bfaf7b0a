/*
 * Gives a RowSource that walks one table through the texts of TableStatements. Each move prepares
 * its statement on the target's connection, steps once and reads the row into the caller's Row.
 * The only state is position_, the "_rid" of the last row found. next and previous bind it, so a
 * walk carries on from that value even when that row has since been deleted.
 */
#include <limits>

#include "dao/internal/row_source.h"

namespace dao::internal {

namespace {

// A live walk over the table in "_rid" order: each move asks for the nearest existing row, so rows
// inserted by other handles appear and deleted ones are skipped.
class TableSource final : public RowSource {
 public:
  explicit TableSource(TableStatements& sql) : sql_(sql) {}

  Result<bool> first(const Target& t, Row& row) override {
    return fetch(t, sql_.texts(t).first, false, row, kAfter);
  }
  Result<bool> last(const Target& t, Row& row) override {
    return fetch(t, sql_.texts(t).last, false, row, kBefore);
  }
  Result<bool> next(const Target& t, Row& row) override {
    return fetch(t, sql_.texts(t).next, true, row, kAfter);
  }
  Result<bool> previous(const Target& t, Row& row) override {
    return fetch(t, sql_.texts(t).previous, true, row, kBefore);
  }

  Result<qint64> count(const Target& t) override {
    Result<Statement> stmt = t.exec->prepare(sql_.texts(t).count, Activity::Read, sql_.table().name);
    if (!stmt) return stmt.error();
    Result<bool> row = stmt->step(Activity::Read, sql_.table().name);
    if (!row) return row.error();
    return *row ? stmt->int64(0) : 0;
  }

 private:
  // Positions past either end. A move that finds nothing leaves the walk at the end it ran off:
  // after a failed next the position is kAfter, so a later previous binds it as "_rid" < max and
  // finds the last row.
  static constexpr qint64 kBefore = std::numeric_limits<qint64>::min();
  static constexpr qint64 kAfter = std::numeric_limits<qint64>::max();

  Result<bool> fetch(const Target& t, const SqlText& sql, bool fromPosition, Row& row, qint64 whenNone) {
    Result<Statement> stmt = t.exec->prepare(sql, Activity::Read, sql_.table().name);
    if (!stmt) return stmt.error();
    // Only next and previous take a parameter; first and last ignore the position.
    if (fromPosition) stmt->bindInt64(0, position_);
    Result<bool> found = stmt->step(Activity::Read, sql_.table().name);
    if (!found) return found;
    if (!*found) {
      position_ = whenNone;
      return false;
    }
    sql_.readRow(*stmt, row);
    position_ = row.rid;
    return true;
  }

  TableStatements& sql_;
  qint64 position_ = kBefore;
};

}  // namespace

std::unique_ptr<RowSource> makeTableSource(TableStatements& sql) {
  return std::make_unique<TableSource>(sql);
}

}  // namespace dao::internal
