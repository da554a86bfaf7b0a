/*
 * Finds the AR card rows of an invoice key, and reads card columns that older table layouts may
 * lack, counting a missing column as Null or 0.
 */
#include "ar/invoice_lookup.h"

#include "ar/ar_tables.h"
#include "dao/query.h"

namespace si::ar {

dao::Result<std::optional<dao::Recordset>> FindInvoiceRows(dao::Database& summaryDb,
                                                           const QString& arCardTable,
                                                           const InvoiceKey& key) {
  // A key without a confirmation number, or without the date it needs, matches nothing and is
  // answered without a query.
  if (!key.confirmNumber || (key.withDate && !key.dateTRN)) return std::optional<dao::Recordset>();
  // The values follow the placeholders' order; the confirmation number is bound as a
  // single-precision value.
  std::vector<dao::Value> values = {dao::Value::text(key.customerCode), dao::Value::text(key.numberTRN),
                                    dao::Value::single(*key.confirmNumber),
                                    dao::Value::text(key.groupProduct)};
  dao::Query query(arCardTable);
  if (key.withDate) {
    // The date goes last, to match the trailing DateTRN = ? in the filter.
    values.push_back(dao::Value::date(*key.dateTRN));
    query.where(
        "CustomerCode = ? And NumberTRN = ? And ServerConfirmNumber = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)"
        " And GroupProduct = ? And DateTRN = ?",
        std::move(values));
  } else {
    query.where(
        "CustomerCode = ? And NumberTRN = ? And ServerConfirmNumber = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)"
        " And GroupProduct = ?",
        std::move(values));
  }
  query.orderBy("DateTRN, NumberTRN");
  dao::Result<dao::Recordset> rows = summaryDb.openRecordset(query, dao::RecordsetType::Dynaset);
  if (!rows) {
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return std::optional<dao::Recordset>();
    return rows.error();
  }
  // An empty dynaset becomes nullopt, so a result that holds a recordset always stands on a row.
  if (rows->eof()) return std::optional<dao::Recordset>();
  return std::optional<dao::Recordset>(std::move(*rows));
}

dao::Result<dao::Value> OptionalValue(const dao::Recordset& rs, const QString& field) {
  dao::Result<dao::Value> value = rs.value(field);
  // Only a missing column reads as a default Value; any other failure passes through.
  if (!value && value.error().code == dao::ErrorCode::NoSuchField) return dao::Value();
  return value;
}

dao::Result<double> AmountOf(const dao::Recordset& rs, const QString& field) {
  dao::Result<dao::Value> value = OptionalValue(rs, field);
  if (!value) return value.error();
  return NumberOr0(*value);
}

dao::Result<QString> CreditedGroupOf(const dao::Recordset& invoiceRow) {
  dao::Result<dao::Value> group = OptionalValue(invoiceRow, QStringLiteral("GroupProduct"));
  if (!group) return group.error();
  return KeyText(*group);
}

}  // namespace si::ar
