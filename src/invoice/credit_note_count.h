#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "dao/database.h"
#include "invoice/invoice_context.h"
#include "net/conn_ref.h"

namespace si::invoice {

// The credit notes of a warehouse in one period month: header-log rows of the local weeks 1 to 5
// (InvoiceHeaderLogFilePeriod<year><month><week><SiteCode>) whose WareHouseCode is the code and whose
// NumberInvoice contains "/cn/" in any letter case. A week whose log cannot be read adds nothing.
qint64 CountCreditNotes(dao::Database& historyDb, const QString& year, int month, const QString& warehouse,
                        const QString& siteSuffix);

// "@@GetTotalCNFromSILog@@": the year at 41..60, the period month at 61..80 and the warehouse at
// 121..140 of the text after the token (each trimmed), read in that year's history file, which is
// never created; answers "@@SendingTotalCNFromSI@@" + the count (701 ms, resent while the watchdog
// fires). A year that is not four digits, a month outside 1..12 or a missing file count 0.
QCoro::Task<> SendTotalCNFromSI(InvoiceContext& ctx, net::ConnRef conn, QByteArray command);

}  // namespace si::invoice
