#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "net/command_table.h"
#include "reports/report_context.h"

// The open invoices of one customer in one product group, asked on the invoice socket.
namespace si::reports {

// The client's text after "@@GetDateDetailsSI@@" in the slot's stamp table name; "" when none.
QString AccessSuffix(const QString& accessTableName, const QString& siteSuffix);

// "@@GetAllDetailsSI@@" + customer (20) + product group (20): one acknowledged record per invoice row,
// then "@@AllDetailsSI-EOF@@" + the access suffix; "@@AllDetailsSI-NoRecords@@" alone without rows.
QCoro::Task<> SendAllDetailsSI(ReportContext& ctx, net::CommandRequest request);

}  // namespace si::reports
