#pragma once

#include <QString>

#include "dao/database.h"
#include "dao/result.h"

// The sales-statistics posting of one invoice: every staged line of the slot, and its bonus goods, as a
// sale or a return into the five period tables of the current week (kind name + PeriodCode) and the
// current month's columns of the five year tables (kind name + yyyy), in the yearly history file.
namespace si::statistics {

// Posts the invoice staged in tmpInvoiceHeader<slot> / tmpInvoiceDetail<slot> of SvrSumSI (summaryDb)
// into the statistics tables of historyDb, the history file of the current week's year. periodCode is
// the current week's code (yyyy, period month 01..12, local week); without a valid one nothing is posted
// and the error says there is no current week. Missing tables of the week and year are created first.
//
// Lines go in the order they were received; for each: the five period rows (kinds Geo, MP, Group,
// OutletType, ALL), each followed by its bonus row, then the five year rows likewise. A row is found by
// its kind's keys or created with every measure 0; each row the invoice addresses is selected once and
// stored once, after the last line. The first error ends the posting and is returned;
// rows written before it stay unless the caller rolls back, so call it through
// UpdateSalesStatisticsInSavepoint. Writes only; opens no transaction.
dao::Status UpdateSalesStatistics(dao::Database& summaryDb, dao::Database& historyDb, int slot,
                                  const QString& periodCode);

// The same inside a savepoint of the caller's transaction (which must span both files, or none must be
// open): on any failure the invoice's statistics are rolled back whole, the failure is logged, and the
// error is returned for the caller's error record, while everything else of the transaction stays.
// Success means all of the invoice's statistics are in the caller's transaction.
dao::Status UpdateSalesStatisticsInSavepoint(dao::Database& summaryDb, dao::Database& historyDb, int slot,
                                             const QString& periodCode);

}  // namespace si::statistics
