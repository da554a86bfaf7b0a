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

  dao::Result<dao::Recordset> row = historyDb.openRecordset(
      dao::Query(table.name).where(info.selectCondition, std::move(values)), dao::RecordsetType::Dynaset);
  if (!row) return row;
  if (!row->eof()) {
    if (dao::Status s = row->edit(); !s) return s.error();
    return row;
  }

  if (dao::Status s = row->addNew(); !s) return s.error();
  for (KeyColumn column : info.creationColumns) {
    if (dao::Status s = row->setValue(KeyColumnName(column), dao::Value::text(key[column])); !s)
      return s.error();
  }
  const dao::Value zero = dao::Value::dbl(0);
  const int firstMonth = table.month == 0 ? 0 : 1;
  const int lastMonth = table.month == 0 ? 0 : kMonths;
  for (int month = firstMonth; month <= lastMonth; ++month) {
    for (int m = 0; m < kMeasureCount; ++m) {
      if (dao::Status s = row->setValue(MeasureColumn(static_cast<Measure>(m), month), zero); !s)
        return s.error();
    }
  }
  return row;
}

}  // namespace si::statistics
