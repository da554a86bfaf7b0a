#pragma once

#include <QElapsedTimer>

#include "dao/database.h"
#include "dao/recordset.h"
#include "reports/ar_reports.h"

// The database reads of an AR report of every outlet alone, nothing formatted or sent: the part of the
// report's time that no record building can save.
namespace si::bench {

// Seconds to walk the outlet snapshot of every outlet, calling `read` (false: a fault) on each row for
// the report's own card reads; -1 on a fault.
template <class Read>
double ReadsAlone(dao::Database db, const QString& site, Read read) {
  QElapsedTimer clock;
  clock.start();
  auto rows = db.openRecordset(*reports::OutletSelection(site, {}, QString(), QString()),
                               dao::RecordsetType::Snapshot);
  if (!rows.ok()) return -1;
  while (!rows->eof()) {
    if (!read(*rows)) return -1;
    if (!rows->moveNext().ok()) return -1;
  }
  rows->close();
  return clock.nsecsElapsed() / 1e9;
}

}  // namespace si::bench
