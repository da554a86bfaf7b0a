#pragma once

#include <QString>

#include "dao/database.h"
#include "dao/result.h"
#include "platform/wait_window.h"

// The start-up's conversions of AR tables of older layouts in SvrSumSI. Both run at every start-up and
// change nothing once the data is converted; neither waits for anything.
namespace si::integrity {

// The prefix of the old per-outlet AR card tables ("DetailARCard" "Outlet" <customer> <SiteCode>).
inline constexpr char kOldOutletCardPrefix[] = "DetailARCardOutlet";

// The customer code an old per-outlet table's name holds: what follows the prefix, less the trimmed
// SiteCode when the name ends with it, else less its last three characters. Empty when nothing is left.
QString CustomerCodeOfOldCardTable(const QString& tableName, const QString& siteSuffix);

// Makes sure the AR card DetailARCard<Site> exists, then moves every old per-outlet AR card table into it
// (the customer code taken from the table's name) and drops the old table: each table's copy and drop in
// one transaction, so a failure leaves that table whole and nothing of it on the card. Captions go to
// `wait`. Returns the last failure (the other tables are still converted).
dao::Status ConvertOutletARCardTables(dao::Database& summaryDb, const QString& siteSuffix,
                                      platform::WaitWindow& wait);

// Turns the AR summary ARSummaryOutlet<Site> into rows per outlet and product group: a primary index
// Ndex becomes a plain index on OutletCode; while no summary row holds "$General$", every row without a
// product group gets "$General$" in the AR summary, the AR card, the pending summary and the pending AR
// card, the four tables in one transaction (a credit note held as pending from before then credits the
// summary row of the group its invoice takes); an index Ndex2 on SalesmanCode is added where missing.
// Without the AR summary table (a first installation) there is nothing to convert, which is logged as
// such. The first failure ends it and is returned; what was done before stays done.
dao::Status ConvertARSummaryToGroupProduct(dao::Database& summaryDb, const QString& siteSuffix);

}  // namespace si::integrity
