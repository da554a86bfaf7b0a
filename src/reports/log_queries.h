#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "net/report_dispatch.h"
#include "reports/report_context.h"

// The payment, AR-direct and direct credit-note logs of one week, optionally narrowed to one day and
// to a wildcard pattern on a chosen column, streamed one acknowledged row at a time.
namespace si::reports {

// The fields after the command token that the period-log queries share.
struct LogQueryRequest {
  QString periodKey;               // characters 1-8 as they stand
  std::optional<qint32> dateFlag;  // nullopt: beyond 32 bits
  QString dateText;                // trimmed
  std::optional<qint16> selector;  // nullopt: beyond 16 bits
  QString pattern;                 // trimmed; "" becomes "*"
};

LogQueryRequest ParseLogQueryRequest(const QString& text);

// A day of the request: a day number, or "#m/d/yyyy#"; nullopt for anything else.
std::optional<double> LogQueryDay(const QString& text);

// "<computer>/SI/" and the last seven digits of the zero-padded confirmation number.
QString ConfirmationText(const QString& computerName, double confirmNumber);

QCoro::Task<> SendARPaymentLogFromServer(ReportContext& ctx, QString computerName,
                                         net::ReportRequest request);
QCoro::Task<> SendARDirectLogFromServer(ReportContext& ctx, QString computerName, net::ReportRequest request);
QCoro::Task<> SendDirectCreditNoteLog(ReportContext& ctx, QString computerName, net::ReportRequest request);

}  // namespace si::reports
