#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "dao/recordset.h"
#include "net/report_dispatch.h"
#include "reports/report_context.h"

// The invoice lines of one week: item lines narrowed by a day, an item and a discount condition, and the
// lines of one invoice with the units of their bonus items from the inventory server.
namespace si::reports {

// The units of an item in the inventory server's product master.
struct BonusUnits {
  QString smallestUnit;
  double containedSmallUnit = 0;
  QString unitInReport;
};

// Looks up the units of a (trimmed, non-empty) item code; nullopt when the product master has no such
// item or the inventory server's files are not open, which the record shows alike (60 blanks).
using BonusUnitLookup = std::function<std::optional<BonusUnits>(const QString& itemCode)>;

// The 546- and 978-character records of the current line row.
QString SIDetailItemLogRecord(const dao::Recordset& row);
QString DetailsInvoiceLogRecord(const dao::Recordset& row, const BonusUnitLookup& bonusUnits);

// "@@GetSIDetailItemFromServerLogPeriod@@".
QCoro::Task<> SendSIDetailItemFromServerLog(ReportContext& ctx, net::ReportRequest request);
// "@@GetDetailsInvoiceFromServerLogPeriod@@".
QCoro::Task<> SendDetailsInvoiceLogFromServer(ReportContext& ctx, BonusUnitLookup bonusUnits,
                                              net::ReportRequest request);

}  // namespace si::reports
