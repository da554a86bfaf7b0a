#include "statistics/statistics_rows.h"

#include "dao/query.h"
#include "statistics/line_measures.h"

namespace si::statistics {

StatisticsTable PeriodTable(SalesDataKind kind, const StatisticsPeriod& period) {
  return {kind, PeriodTableName(kind, period.periodCode), 0};
}

StatisticsTable YearTable(SalesDataKind kind, const StatisticsPeriod& period) {
  return {kind, YearTableName(kind, period.year), period.month};
}

namespace {

std::vector<dao::Value> SelectValues(const KindInfo& info, const StatisticsRowKey& key) {
  std::vector<dao::Value> values;
  values.reserve(info.selectKeys.size());
  for (KeyColumn column : info.selectKeys) values.push_back(dao::Value::text(key[column]));
  return values;
}

// The additions to the row found by a table of an older layout, which lacks some of the measure
// columns: every column, so that the first measure it lacks fails where it is added. False: no row.
dao::Result<bool> AddToRowOfOlderLayout(dao::Database& historyDb, const StatisticsTable& table,
                                        const StatisticsRowKey& key, const MeasureAdditions& additions) {
  const KindInfo& info = InfoOf(table.kind);
  dao::Result<dao::Recordset> found =
      historyDb.openRecordset(dao::Query(table.name).where(info.selectCondition, SelectValues(info, key)),
                              dao::RecordsetType::Dynaset);
  if (!found) return found.error();
  if (found->eof()) return false;
  const MeasurePositions at = PositionsOf(*found, table.month);
  std::vector<dao::FieldAmount> amounts;
  amounts.reserve(additions.size());
  for (const MeasureAddition& a : additions)
    amounts.push_back({at[static_cast<int>(a.measure)], a.amount, MeasureDecimals(a.measure, table.month)});
  if (dao::Status s = found->addToFields(amounts); !s) return s.error();
  return true;
}

// A new row in AddNew: its creation columns, 0 in every measure, then the additions.
dao::Result<dao::Recordset> NewStatisticsRow(dao::Database& historyDb, const StatisticsTable& table,
                                             const StatisticsRowKey& key, const MeasureAdditions& additions) {
  const KindInfo& info = InfoOf(table.kind);
  // A new row holds every column: an empty selection of the whole table to add it through.
  dao::Result<dao::Recordset> row =
      historyDb.openRecordset(dao::Query(table.name).where("False"), dao::RecordsetType::Dynaset);
  if (!row) return row.error();
  if (dao::Status s = row->addNew(); !s) return s.error();
  for (KeyColumn column : info.creationColumns) {
    if (dao::Status s = row->setValue(KeyColumnName(column), dao::Value::text(key[column])); !s)
      return s.error();
  }
  const dao::Value zero = dao::Value::dbl(0);
  const int firstMonth = table.month == 0 ? 0 : 1;
  const int lastMonth = table.month == 0 ? 0 : kMonths;
  for (int month = firstMonth; month <= lastMonth; ++month) {
    for (const QString& column : MeasureColumns(month)) {
      if (dao::Status s = row->setValue(column, zero); !s) return s.error();
    }
  }
  const MeasurePositions at = PositionsOf(*row, table.month);
  for (const MeasureAddition& a : additions) {
    const int position = at[static_cast<int>(a.measure)];
    if (dao::Status s = AddToMeasure(*row, position, a.amount, MeasureDecimals(a.measure, table.month)); !s)
      return s.error();
  }
  return row;
}

}  // namespace

dao::Result<std::optional<dao::Recordset>> AddToStatisticsRow(dao::Database& historyDb,
                                                              const StatisticsTable& table,
                                                              const StatisticsRowKey& key,
                                                              const MeasureAdditions& additions) {
  const KindInfo& info = InfoOf(table.kind);
  // Only the first row counts, and of it only the month's measures, numbered as the Measure values:
  // the layer finds that row again by itself at the next invoice, and adds to it without reading it.
  dao::Query select(table.name);
  select.where(info.selectCondition, SelectValues(info, key)).select(MeasureColumns(table.month)).firstRow();
  std::vector<dao::FieldAmount> amounts;
  amounts.reserve(additions.size());
  for (const MeasureAddition& a : additions)
    amounts.push_back({static_cast<int>(a.measure), a.amount, MeasureDecimals(a.measure, table.month)});
  dao::Result<bool> added = historyDb.addToFirstRow(select, amounts);
  if (!added && added.error().code == dao::ErrorCode::NoSuchField)
    added = AddToRowOfOlderLayout(historyDb, table, key, additions);
  if (!added) return added.error();
  if (*added) return std::optional<dao::Recordset>();
  dao::Result<dao::Recordset> row = NewStatisticsRow(historyDb, table, key, additions);
  if (!row) return row.error();
  return std::optional<dao::Recordset>(std::move(*row));
}

}  // namespace si::statistics
