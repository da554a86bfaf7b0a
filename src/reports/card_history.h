#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "dao/database.h"
#include "dao/result.h"
#include "net/command_table.h"
#include "reports/report_context.h"

// A customer's settled invoices of one year, from that year's AR-card archive, on the transaction
// socket.
namespace si::reports {

// "@@GetARCardHistory@@" + year (20) + customer (20): one acknowledged record per archive row, then
// the end message. A year of other than four digits, or without a history file, gets the end message
// alone; nothing is created or upgraded.
QCoro::Task<> SendARCardHistory(ReportContext& ctx, net::CommandRequest request);

}  // namespace si::reports
