#pragma once

#include <QString>

#include "database/layouts/table_layout.h"

// The invoice header and line layouts. A slot's staging tables in SvrSumSI (tmpInvoiceHeader<slot>,
// tmpInvoiceDetail<slot>) and the period logs of a yearly history file
// (InvoiceHeaderLogFilePeriod<PeriodCode><SiteCode>, InvoiceDetailsLogFilePeriod<PeriodCode><SiteCode>)
// share these column sets, so one creator per layout serves staging tables and logs alike, through
// whichever connection family's database handle the caller holds.
namespace si::database {

// 83 fields; indexes Ndex (DateInvoice) to Ndex5 (SecondDate).
const TableLayout& InvoiceHeaderLayout();
// 56 fields, Disc1..Disc16 at positions 35..50; indexes Ndex (NoUrut), Ndex1, Ndex2.
const TableLayout& InvoiceDetailLayout();

// Create a table of the layout under the given full name. Fails with TableExists when it exists.
dao::Status CreateInvoiceHeaderLogTable(dao::Database& db, const QString& tableName);
dao::Status CreateInvoiceDetailLogTable(dao::Database& db, const QString& tableName);

}  // namespace si::database
