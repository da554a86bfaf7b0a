/*
 * Parses fixed-width change records and rewrites matching AR summary or AR card rows with new
 * codes. Each public change builds queries on the site's table and passes them to Rewrite, which
 * edits every selected row of a dynaset. InOneTransaction wraps each change over the slot's
 * summary database and commits only after the change returns success. Codes go through Key both
 * when selecting and when writing, so rewritten rows match later queries.
 */
#include "ar/outlet_changes.h"

#include <utility>
#include <vector>

#include "ar/ar_tables.h"
#include "ar/request_record.h"
#include "ar/slot_files.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/transaction.h"

namespace si::ar {

namespace {

using Values = std::vector<std::pair<const char*, dao::Value>>;

// Runs the code through KeyText, so query parameters and written values share the stored key form.
dao::Value Key(const QString& code) {
  return dao::Value::text(KeyText(dao::Value::text(code)));
}

// Writes the values on every row the query selects; a missing table has none.
dao::Result<int> Rewrite(dao::Database& db, const dao::Query& query, const Values& values) {
  auto rows = db.openRecordset(query, dao::RecordsetType::Dynaset);
  if (!rows) {
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return 0;
    return rows.error();
  }
  int changed = 0;
  // The moveNext status is dropped; the loop ends only when eof turns true.
  for (; !rows->eof(); (void)rows->moveNext()) {
    // Each later step runs only while s holds success, so the first failing edit or setValue skips
    // the rest.
    dao::Status s = rows->edit();
    for (const auto& [field, value] : values) {
      if (s) s = rows->setValue(QString::fromLatin1(field), value);
    }
    if (s) s = rows->update();
    // The pending edit is cancelled before returning; rows already updated are left uncommitted,
    // since InOneTransaction then skips its commit.
    if (!s) {
      rows->cancelUpdate();
      return s.error();
    }
    ++changed;
  }
  rows->close();
  return changed;
}

// Runs the rewrites of one change in one transaction over SvrSumSI.
template <class Change>
dao::Result<int> InOneTransaction(ARContext& ctx, int slot, Change change) {
  auto summary = SlotSummary(ctx, slot);
  if (!summary) return summary.error();
  dao::Database db = *summary;
  auto tx = db.beginTransaction();
  if (!tx) return tx.error();
  // A failing change returns before commit, so nothing it wrote is committed.
  dao::Result<int> changed = change(db);
  if (!changed) return changed.error();
  if (dao::Status committed = tx->commit(); !committed) return committed.error();
  return changed;
}

}  // namespace

OutletChange OutletChangeOf(const QString& record) {
  const RequestRecord r(record);
  // Fields start every 20 characters: 1 outlet, 21 and 41 new and old sub-route, 61 and 81 new and
  // old salesman, 101 group or new type, 121 old type.
  return {r.text(1), r.text(21), r.text(41), r.text(61), r.text(81), r.text(101), r.text(121)};
}

ARCardSalesman ARCardSalesmanOf(const QString& record) {
  const RequestRecord r(record);
  // The day is read as a number at 1; the person in charge takes 50 characters from 61.
  return {r.number(1), r.text(21), r.text(41), r.text(61, 50)};
}

dao::Result<int> ChangeOutletPropertiesInARSummary(ARContext& ctx, int slot, const OutletChange& c) {
  return InOneTransaction(ctx, slot, [&](dao::Database& db) -> dao::Result<int> {
    const QString table = ARSummaryTableName(ctx.siteSuffix());
    int changed = 0;
    // A difference in either code rewrites both, writing the unchanged one back with the same
    // value.
    if (c.oldSubRoute != c.newSubRoute || c.oldSalesman != c.newSalesman) {
      dao::Query query(table);
      if (c.outlet.isEmpty()) {
        query.where("SubRouteCode = ? And SalesmanCode = ?", {Key(c.oldSubRoute), Key(c.oldSalesman)});
      } else {
        query.where("OutletCode = ? And SubRouteCode = ? And SalesmanCode = ?",
                    {Key(c.outlet), Key(c.oldSubRoute), Key(c.oldSalesman)});
      }
      auto rows =
          Rewrite(db, query, {{"SubRouteCode", Key(c.newSubRoute)}, {"SalesmanCode", Key(c.newSalesman)}});
      if (!rows) return rows.error();
      changed += *rows;
    }
    // This rewrite always filters by OutletCode, blank or not, and a row moved by both rewrites is
    // counted twice in the total.
    if (c.oldType != c.productGroupOrNewType) {
      dao::Query query(table);
      query.where("OutletCode = ? And OutletType = ?", {Key(c.outlet), Key(c.oldType)});
      auto rows = Rewrite(db, query, {{"OutletType", Key(c.productGroupOrNewType)}});
      if (!rows) return rows.error();
      changed += *rows;
    }
    return changed;
  });
}

dao::Result<int> ChangeOutletRouteInARSummaryGroup(ARContext& ctx, int slot, const OutletChange& c) {
  return InOneTransaction(ctx, slot, [&](dao::Database& db) -> dao::Result<int> {
    dao::Query query(ARSummaryTableName(ctx.siteSuffix()));
    if (c.outlet.isEmpty()) {
      query.where("SubRouteCode = ? And SalesmanCode = ? And GroupProductCode = ?",
                  {Key(c.oldSubRoute), Key(c.oldSalesman), Key(c.productGroupOrNewType)});
    } else {
      query.where("OutletCode = ? And SubRouteCode = ? And GroupProductCode = ? And SalesmanCode = ?",
                  {Key(c.outlet), Key(c.oldSubRoute), Key(c.productGroupOrNewType), Key(c.oldSalesman)});
    }
    // There is no old and new comparison here: matching rows are rewritten even when the codes are
    // equal.
    return Rewrite(db, query, {{"SubRouteCode", Key(c.newSubRoute)}, {"SalesmanCode", Key(c.newSalesman)}});
  });
}

dao::Result<int> UpdateARCardSalesman(ARContext& ctx, int slot, const ARCardSalesman& u) {
  return InOneTransaction(ctx, slot, [&](dao::Database& db) -> dao::Result<int> {
    dao::Query query(ARCardTableName(ctx.siteSuffix()));
    // DateTRN is matched as a date value and NumberTRN in key form.
    query.where("DateTRN = ? And NumberTRN = ?", {dao::Value::date(u.day), Key(u.number)});
    return Rewrite(db, query, {{"SalesmanCode", Key(u.salesman)}, {"PersonInCharge", Key(u.personInCharge)}});
  });
}

}  // namespace si::ar
