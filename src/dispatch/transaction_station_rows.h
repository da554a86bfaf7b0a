#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "dao/result.h"
#include "invoice/invoice_context.h"
#include "net/conn_ref.h"

// The transaction socket's station rows that the dispatcher answers itself. Their token stands after
// the 32-character station prefix (address 15, password 15, two more characters).
namespace si::dispatch {

// "@@TestDateFile@@": "@@FileDateTime@@" + the last-modified date and time of SvrSumSI on the
// business clock ("dd/MM/yyyy HH:mm:ss"), 701 ms, resent while the watchdog fires; nothing when the
// file does not exist.
QCoro::Task<> SendSummaryFileDate(invoice::InvoiceContext& ctx, net::ConnRef conn, QByteArray command);

// The registration of a station in MainSI's ComputerRegistration: 0 registered with this password
// (both compared trimmed, letter case counting), 1 address not registered (also when there is no such
// table), 10 registered with another password; the error when the table cannot be read.
dao::Result<qint16> CheckComputerRegistration(database::FileOpeners& openers, const QString& address,
                                              const QString& password);

// "@@TEST@@": "@@OK@@", "@@NoTCP@@" or "@@WrongPassword@@" for the prefix's address and password,
// 701 ms, resent while the watchdog fires; no answer (logged) when the registrations cannot be read.
QCoro::Task<> TestStationRegistration(invoice::InvoiceContext& ctx, net::ConnRef conn, QByteArray command);

}  // namespace si::dispatch
