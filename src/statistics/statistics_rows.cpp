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

dao::Result<dao::Recordset> FindOrAddStatisticsRow(dao::Database& historyDb, const StatisticsTable& table,
                                                   const StatisticsRowKey& key) {
  const KindInfo& info = InfoOf(table.kind);
  std::vector<dao::Value> values;
  values.reserve(info.selectKeys.size());
  for (KeyColumn column : info.selectKeys) values.push_back(dao::Value::text(key[column]));

  // Only the first row counts, and of it only the month's measures: select just those of its many
  // columns (and the layer finds that row again by itself at the next invoice).
  dao::Query select(table.name);
  select.where(info.selectCondition, values).select(MeasureColumns(table.month)).firstRow();
  dao::Result<dao::Recordset> found = historyDb.openRecordset(select, dao::RecordsetType::Dynaset);
  if (!found && found.error().code == dao::ErrorCode::NoSuchField) {
    // A table of an older layout that lacks some of them: every column, so that the first measure
    // it lacks fails where it is added.
    found = historyDb.openRecordset(dao::Query(table.name).where(info.selectCondition, std::move(values)),
                                    dao::RecordsetType::Dynaset);
  }
  if (!found) return found;
  if (!found->eof()) return found;

  // A new row holds every column: an empty selection of the whole table to add it through.
  dao::Result<dao::Recordset> row =
      historyDb.openRecordset(dao::Query(table.name).where("False"), dao::RecordsetType::Dynaset);
  if (!row) return row;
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
  return row;
}

}  // namespace si::statistics
