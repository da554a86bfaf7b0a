#include <cmath>
#include <set>

#include "net/connection.h"
#include "net/send.h"
#include "reports/ar_reports.h"
#include "reports/card_walk.h"
#include "reports/outlet_queries.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::reports {

namespace {

// Outlet codes in the order of the files' text comparison: two codes differing only in the case of
// A-Z are one outlet there, any other difference makes two.
struct OutletLess {
  bool operator()(const QString& a, const QString& b) const { return CompareKeys(a, b) < 0; }
};

struct Overdue {
  double amount = 0;
  double count = 0;  // counted as a Single
  QString numbers;   // 20 characters each, in the order found
};

// The outlet's open invoices due on or before the WorkingDate, tax included; rows without sales are
// never overdue. A card that cannot be read adds nothing.
void AddOverdue(dao::Database& db, const QString& site, const QString& outlet, double workingDate,
                Overdue& o) {
  dao::Query query(ARCardTable(site));
  query.where("CustomerCode = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)", {KeyValue(outlet)})
      .orderBy("DateTRN");
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows.ok()) return;
  const double workingDay = std::floor(workingDate);
  while (!rows->eof()) {
    const double due = std::floor(NumberOf(*rows, QStringLiteral("DateTRN"))) +
                       NumberOf(*rows, QStringLiteral("CreditTerm"));
    if (NumberOf(*rows, QStringLiteral("SalesAmount")) != 0 && due <= workingDay) {
      o.amount += OpenBalanceOf(*rows);
      o.count = static_cast<float>(o.count + 1);
      o.numbers += TextField(TextOf(*rows, QStringLiteral("NumberTRN")));
    }
    if (!rows->moveNext()) break;
  }
  rows->close();
}

}  // namespace

QCoro::Task<> SendARMonitor(ReportContext& ctx, net::ReportRequest request) {
  const net::ConnRef conn = request.conn;
  const QString site = ctx.siteSuffix();
  auto opened = ctx.openers.OpenFileMonitorAR(conn.slot());
  std::optional<dao::Recordset> rows;
  if (opened.ok()) {
    dao::Query query(ARSummaryTable(site));
    if (request.argument != QLatin1String("ALL")) query.where("OutletCode = ?", {KeyValue(request.argument)});
    query.orderBy("OutletCode");
    if (auto open = opened->openRecordset(query, dao::RecordsetType::Snapshot); open.ok()) rows = *open;
  }
  if (!rows) {
    co_await net::sendOnce(conn, QByteArrayLiteral("@@NOFINDCUSTOMER@@"));
    co_return;
  }

  double balance = 0;
  Overdue overdue;
  // An outlet has one summary row per product group, but its card rows are counted once.
  std::set<QString, OutletLess> examined;
  while (!rows->eof()) {
    balance += OpenBalanceOf(*rows);
    const QString outlet = text::Trim(TextOf(*rows, QStringLiteral("OutletCode")));
    if (examined.insert(outlet).second) AddOverdue(*opened, site, outlet, ctx.workingDate, overdue);
    if (!rows->moveNext()) break;
  }
  rows->close();
  const QString reply = QStringLiteral("@@Sending-ARMonitor@@") + MoneyField(balance) +
                        MoneyField(overdue.amount) + SingleField(overdue.count) + overdue.numbers;
  const auto period = conn.connection().env().timings.replyPeriod;
  co_await net::acknowledgedSend(conn, text::ToWire(reply), net::ReplyPolicy(conn, period));
}

}  // namespace si::reports
