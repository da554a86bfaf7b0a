#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <array>

#include "dao/database.h"
#include "dao/result.h"
#include "net/conn_ref.h"
#include "net/report_dispatch.h"
#include "reports/report_context.h"

// The seven aging bounds: day counts past due that divide open AR into the buckets of the aging
// reports. They live in the one row of ServerARAgingParameter<Site> in the summary database, are read
// and changed by the work-stations, and go out as the header of every aging and AR detail report.
namespace si::reports {

// Entry 0 `Current` (stored and sent, never compared), entries 1..6 `Overdue1`..`Overdue6`.
struct AgingBounds {
  std::array<qint16, 7> days{30, 60, 90, 120, 150, 180, 180};  // the default row

  friend bool operator==(const AgingBounds&, const AgingBounds&) = default;
};

inline constexpr int kAgingBoundsBlockSize = 140;

// Seven fields of 20: each value's decimal text, left-justified and blank-padded.
QString AgingBoundsBlock(const AgingBounds& bounds);
// Reads the seven fields of a block as the wire reads numbers (blanks skipped, a blank field is 0); a
// value beyond 16 bits is clamped to the nearest bound, a fraction rounded half to even.
AgingBounds ReadAgingBoundsBlock(const QString& block);

QString AgingParameterTable(const QString& siteSuffix);

// The stored bounds. A missing table is created with its default row, once; a table without a row
// gets the default row.
dao::Result<AgingBounds> LoadAgingBounds(dao::Database& db, const QString& siteSuffix);
// Stores the seven values as they come (no order check) into the one row, made as above when missing.
dao::Status StoreAgingBounds(dao::Database& db, const QString& siteSuffix, const AgingBounds& bounds);

// "@@GetARAgingParameter@@": "@@AgingARParameterIs@@" + the stored block, sent again on a time-out.
QCoro::Task<> SendARAgingParameter(ReportContext& ctx, net::ReportRequest request);
// "@@SendingARAgingParameter@@" + block: stores it, answers "@@SendingARAgingParameter-Accepted@@".
QCoro::Task<> SaveARAgingParameter(ReportContext& ctx, net::ReportRequest request);

// The header of every aging and AR detail report: loads the stored bounds, sends
// "@@SendingARReportHeaderAging@@" + block and waits for "@@ARReportSendingAccepted@@", sending it again
// after each time-out. Returns after the acknowledgement or a client's stop, and the calling report goes
// on either way. The bounds returned belong to the calling report's run: a later save, or another
// connection's header, does not change them. db is the slot's summary database.
QCoro::Task<AgingBounds> SendARReportHeaderAging(ReportContext& ctx, net::ConnRef conn, dao::Database db);

}  // namespace si::reports
