#include "ar/ar_tables.h"

#include "dao/query.h"
#include "database/layouts/ar_layouts.h"
#include "text/fixed_width.h"

namespace si::ar {

QString ARCardTableName(const QString& siteSuffix) {
  return QStringLiteral("DetailARCard") + siteSuffix.trimmed();
}

QString ARSummaryTableName(const QString& siteSuffix) {
  return QStringLiteral("ARSummaryOutlet") + siteSuffix.trimmed();
}

QString ARCardArchiveTableName(const QString& arCardTable, const QString& year) {
  return arCardTable + QStringLiteral("Year") + year;
}

QString StagedHeaderTableName(int slot) {
  return QStringLiteral("tmpInvoiceHeader") + QString::number(slot);
}

dao::Value StoredText(const dao::Value& value) {
  const QString text = value.toTextOr();
  return text.isEmpty() ? dao::Value::text(QStringLiteral(" ")) : dao::Value::text(text);
}

QString KeyText(const dao::Value& value) {
  const QString text = si::text::Trim(value.toTextOr());
  return text.isEmpty() ? QStringLiteral(" ") : text;
}

double NumberOr0(const dao::Value& value) {
  return value.toDoubleOr(0);
}

dao::Status SetOptionalColumn(dao::Recordset& rs, const QString& field, const dao::Value& value) {
  dao::Status set = rs.setValue(field, value);
  if (!set.ok() && set.error().code == dao::ErrorCode::NoSuchField) return {};
  return set;
}

dao::Status SetReceivedDivision(dao::Recordset& log, const QString& division) {
  return SetOptionalColumn(log, QStringLiteral("Division"),
                           dao::Value::text(division.isEmpty() ? QStringLiteral(" ") : division));
}

dao::Result<dao::Recordset> SummaryRowCreatingTable(dao::Database& summaryDb, const QString& table,
                                                    const dao::Value& outletCode,
                                                    const dao::Value& groupProduct) {
  const auto select = [&] {
    return summaryDb.openRecordset(
        dao::Query(table)
            .where("OutletCode = ? And GroupProductCode = ?", {outletCode, groupProduct})
            .firstRow(),
        dao::RecordsetType::Dynaset);
  };
  dao::Result<dao::Recordset> row = select();
  if (!row && row.error().code == dao::ErrorCode::NoSuchTable) {
    if (dao::Status created = database::CreateARSummaryTable(summaryDb, table); !created) return created.error();
    row = select();
  }
  return row;
}

}  // namespace si::ar
