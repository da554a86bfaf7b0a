/*
 * Keeps seven aging bounds in a one-row parameter table for each site and moves them over the
 * network as a fixed-width text block. Loading and storing both go through OpenParameterRow, which
 * creates the table when it is missing and adds a default row when it is empty, so a caller always
 * finds a row. SendARAgingParameter answers a query. SaveARAgingParameter parses a client's block,
 * stores it and then acknowledges it. SendARReportHeaderAging streams the same block as a report
 * header and returns the bounds for the report to use. Numbers read from the table or the wire are
 * rounded and clamped to 16 bits rather than refused.
 */
#include "reports/aging_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dao/open_or_create.h"
#include "dao/recordset.h"
#include "database/layouts/table_layout.h"
#include "net/connection.h"
#include "net/report_stream.h"
#include "net/send.h"
#include "reports/ar_reports.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::reports {

namespace {

// Indexed in step with AgingBounds::days: index 0 is Current, and indexes 1 to 6 are the overdue
// fields in order.
const QString kFieldNames[7] = {QStringLiteral("Current"),  QStringLiteral("Overdue1"),
                                QStringLiteral("Overdue2"), QStringLiteral("Overdue3"),
                                QStringLiteral("Overdue4"), QStringLiteral("Overdue5"),
                                QStringLiteral("Overdue6")};

const database::TableLayout& AgingParameterLayout() {
  using database::fields::Integer;
  // A function-local static, built on first use and shared by every later table creation.
  static const database::TableLayout layout{
      {Integer("Current"), Integer("OverDue1"), Integer("OverDue2"), Integer("OverDue3"), Integer("OverDue4"),
       Integer("OverDue5"), Integer("OverDue6")},
      {}};
  return layout;
}

dao::Status WriteRow(dao::Recordset& rs, const AgingBounds& bounds) {
  for (int k = 0; k < 7; ++k) {
    // Stops at the first field that fails and returns that status without calling update(); the
    // caller decides whether to cancel the edit.
    if (auto set = rs.setValue(kFieldNames[k], dao::Value::integer(bounds.days[k])); !set) return set;
  }
  return rs.update();
}

// The table positioned on its one row: created once when missing, given the default row when empty.
dao::Result<dao::Recordset> OpenParameterRow(dao::Database& db, const QString& siteSuffix) {
  const QString table = AgingParameterTable(siteSuffix);
  // The callback builds the table from AgingParameterLayout and is used when the table is missing.
  auto rs = dao::openOrCreate(db, table,
                              [&]() { return database::CreateTable(db, table, AgingParameterLayout()); });
  if (!rs) return rs.error();
  // An empty table gets one default row, and the recordset moves back onto it so that callers read
  // or edit that row.
  if (rs->eof()) {
    if (auto added = rs->addNew(); !added) return added.error();
    if (auto written = WriteRow(*rs, AgingBounds{}); !written) return written.error();
    if (auto first = rs->moveFirst(); !first) return first.error();
  }
  return rs;
}

qint16 Clamp16(double value) {
  // NaN becomes 0; any other value is rounded with RoundHalfEven and then clamped, so 40000 gives
  // 32767 and minus infinity gives -32768.
  if (std::isnan(value)) return 0;
  const double rounded = text::RoundHalfEven(value, 0);
  return static_cast<qint16>(std::clamp(rounded, double(std::numeric_limits<qint16>::min()),
                                        double(std::numeric_limits<qint16>::max())));
}

}  // namespace

QString AgingBoundsBlock(const AgingBounds& bounds) {
  QString block;
  block.reserve(kAgingBoundsBlockSize);
  // Each value is padded on the right to kFieldWidth, so the block is seven fields of equal width
  // in the order of days.
  for (qint16 d : bounds.days) block += text::PadRight(QString::number(d), kFieldWidth);
  return block;
}

AgingBounds ReadAgingBoundsBlock(const QString& block) {
  AgingBounds bounds;
  for (int k = 0; k < 7; ++k)
    bounds.days[k] =
        Clamp16(text::ParseNumber(text::Trim(text::Mid(block, 1 + kFieldWidth * k, kFieldWidth))));
  return bounds;
}

QString AgingParameterTable(const QString& siteSuffix) {
  // The suffix is trimmed, so " 02 " and "02" name the same table; an empty suffix gives the bare
  // ServerARAgingParameter.
  return QStringLiteral("ServerARAgingParameter") + siteSuffix.trimmed();
}

dao::Result<AgingBounds> LoadAgingBounds(dao::Database& db, const QString& siteSuffix) {
  auto rs = OpenParameterRow(db, siteSuffix);
  if (!rs) return rs.error();
  AgingBounds bounds;
  // Stored values also pass through Clamp16, so a stored number outside the 16-bit range loads
  // clamped.
  for (int k = 0; k < 7; ++k) bounds.days[k] = Clamp16(NumberOf(*rs, kFieldNames[k]));
  rs->close();
  return bounds;
}

dao::Status StoreAgingBounds(dao::Database& db, const QString& siteSuffix, const AgingBounds& bounds) {
  auto rs = OpenParameterRow(db, siteSuffix);
  if (!rs) return rs.error();
  // The existing row is edited in place and never added, because OpenParameterRow has made sure
  // the row exists.
  if (auto editing = rs->edit(); !editing) return editing;
  dao::Status written = WriteRow(*rs, bounds);
  // cancelUpdate drops the partly written edit, so the row keeps all of its previous values when
  // the recordset closes.
  if (!written) rs->cancelUpdate();
  rs->close();
  return written;
}

QCoro::Task<> SendARAgingParameter(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  const AgingBounds bounds = Require(LoadAgingBounds(db, ctx.siteSuffix()));
  const auto period = conn.connection().env().timings.replyPeriod;
  // The reply is the marker text followed directly by the fixed-width block, converted by
  // text::ToWire.
  co_await net::acknowledgedSend(
      conn, text::ToWire(QStringLiteral("@@AgingARParameterIs@@") + AgingBoundsBlock(bounds)),
      net::ReplyPolicy(conn, period));
}

QCoro::Task<> SaveARAgingParameter(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  dao::Database db = Require(ctx.openers.OpenFileInvoiceOnline(conn.slot()));
  // Out-of-range values are clamped rather than refused, so the client always hears back.
  const AgingBounds bounds = ReadAgingBoundsBlock(request.receiveBuffer);
  // A failed store throws ReportFailed with the database error, so no acceptance is sent.
  if (auto stored = StoreAgingBounds(db, ctx.siteSuffix(), bounds); !stored)
    throw ReportFailed(stored.error());
  const auto period = conn.connection().env().timings.replyPeriod;
  // The reply text is this request's own, so a resend after another request ran sends the same.
  co_await net::acknowledgedSend(conn, QByteArrayLiteral("@@SendingARAgingParameter-Accepted@@"),
                                 net::ReplyPolicy(conn, period));
}

QCoro::Task<AgingBounds> SendARReportHeaderAging(ReportContext& ctx, net::ConnRef conn, dao::Database db) {
  const AgingBounds bounds = Require(LoadAgingBounds(db, ctx.siteSuffix()));
  net::StreamRules rules;
  // Acknowledgements are read from the AR field, every timeout leads to a resend, and the first
  // wait and later waits use the same reply period.
  rules.field = net::AckField::AR;
  rules.onTimeout = net::StreamRules::OnTimeout::AlwaysResend;
  rules.period = rules.firstPeriod = conn.connection().env().timings.replyPeriod;
  net::ReportStream header(conn, rules);
  // A client's stop (5) ends only the header; the report decides at its next send.
  (void)co_await header.record(
      text::ToWire(QStringLiteral("@@SendingARReportHeaderAging@@") + AgingBoundsBlock(bounds)));
  // Returns the bounds it loaded, so the report ages its lines with the same values the client was
  // just sent.
  co_return bounds;
}

}  // namespace si::reports
