#pragma once

#include <QString>

#include "database/layouts/table_layout.h"

// Sales statistics and item cost records.
// - SalesDataPeriodLayout: the five statistics tables of one local week, kind name + PeriodCode
//   (GeoSalesDataPeriod20260302, ...); 15 key columns, then the 14 Double measures: 29 fields.
// - SalesDataYearLayout: the same tables of one year, kind name + yyyy; the 15 key columns, then the
//   14 measures once per period month m = 1..12 named measure + "Mo" + m: 183 fields.
//   Both live in the yearly history file and carry no SiteCode. Index k (0..14) is "Ndex" + k on key
//   column k; no statistics index is named plain "Ndex".
// - ItemHPPRecordLayout: ItemHPPRecord<SiteCode> in SvrSumSI, one row per posted invoice line; 20 fields,
//   indexes Ndex (InvoiceNumber), Ndex1 (ItemCode), Ndex2 (InvoiceDate).
namespace si::database {

const TableLayout& SalesDataPeriodLayout();
const TableLayout& SalesDataYearLayout();
const TableLayout& ItemHPPRecordLayout();

// Each fails with TableExists, changing nothing, when the table exists.
dao::Status CreateSalesDataPeriodTable(dao::Database& db, const QString& tableName);
dao::Status CreateSalesDataYearTable(dao::Database& db, const QString& tableName);
dao::Status CreateItemHPPRecordTable(dao::Database& db, const QString& tableName);

}  // namespace si::database
