/*
 * Produces the list forms of the Turbo summary: one totals record per salesman or sub-route code
 * in the slot's ListCodes. For each code, ListCodeQuery selects the summary rows and SumCode adds
 * their figures plus the open giros of each outlet and product group. The records are buffered and
 * sent in acknowledged in-progress messages, each naming the code about to be summed. The slot's
 * CurrentListCode and open-giro fields follow every code. The end message carries whatever records
 * are still buffered.
 */
#include "net/connection.h"
#include "net/report_stream.h"
#include "net/slot_state.h"
#include "reports/ar_reports.h"
#include "reports/summary_reports.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::reports {

namespace {

const QString kInProgress = QStringLiteral("@@ARReportSummaryAllSalesmanTurbo-InProgress@@");
const QString kEnd = QStringLiteral("@@EOF-ARSummaryAllSalesmanTurbo@@");
constexpr int kSubRouteCodesPerMessage = 25;

// The summary rows of one list code, per list mode, product group given or not, outlet type given or
// not. Parameters: the code, the group, the type.
struct ListQuery {
  ListMode mode;
  bool group;
  bool type;
  dao::SqlFragment where;
};

// Each combination of mode, group given and type given matches exactly one entry, so ListCodeQuery
// adds one condition. Every fragment binds in the order code, group, type, the same order as the
// parameters.
constexpr ListQuery kListQueries[] = {
    {ListMode::Salesman, false, false, "SalesmanCode = ?"},
    {ListMode::Salesman, true, false, "SalesmanCode = ? And GroupProductCode = ?"},
    {ListMode::Salesman, false, true, "SalesmanCode = ? And OutletType = ?"},
    {ListMode::Salesman, true, true, "SalesmanCode = ? And GroupProductCode = ? And OutletType = ?"},
    {ListMode::SubRoute, false, false, "SubRouteCode = ?"},
    {ListMode::SubRoute, true, false, "SubRouteCode = ? And GroupProductCode = ?"},
    {ListMode::SubRoute, false, true, "SubRouteCode = ? And OutletType = ?"},
    {ListMode::SubRoute, true, true, "SubRouteCode = ? And GroupProductCode = ? And OutletType = ?"},
};

struct CodeTotals {
  double invoices = 0;  // summed as a Single
  double sales = 0;
  double payments = 0;
  double creditNotes = 0;
  double debitNotes = 0;
  double tax = 0;
  OpenGiros giros;
};

CodeTotals SumCode(dao::Database& db, const QString& site, const dao::Query& query) {
  CodeTotals t;
  auto opened = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!opened.ok()) {
    // A summary table that does not exist gives all-zero totals; any other open failure throws.
    if (opened.error().code == dao::ErrorCode::NoSuchTable) return t;
    throw ReportFailed(opened.error());
  }
  dao::Recordset& rows = *opened;
  while (!rows.eof()) {
    // Rounded to float after each addition, so from 16,777,216 upward adding 1 leaves the count
    // unchanged.
    t.invoices = static_cast<float>(t.invoices + NumberOf(rows, QStringLiteral("NumberOfInvoice")));
    t.sales += NumberOf(rows, QStringLiteral("SalesAmount"));
    t.payments += NumberOf(rows, QStringLiteral("PaymentAmount"));
    t.creditNotes += NumberOf(rows, QStringLiteral("CreditNoteAmount"));
    t.debitNotes += NumberOf(rows, QStringLiteral("DebetNoteAmount"));
    t.tax += NumberOf(rows, QStringLiteral("TaxAmount"));
    // One giro count per summary row, so a code with many outlets and groups makes as many
    // look-ups.
    const OpenGiros giros = Require(CountOpenGiros(db, site, TextOf(rows, QStringLiteral("OutletCode")),
                                                   TextOf(rows, QStringLiteral("GroupProductCode"))));
    t.giros.count += giros.count;
    t.giros.amount += giros.amount;
    if (!rows.moveNext()) break;
  }
  rows.close();
  return t;
}

QString SummaryListRecord(const QString& code, const CodeTotals& t) {
  return TextField(code) + SingleFieldKeepBlank(t.invoices) + MoneyFieldKeepBlank(t.sales) +
         MoneyFieldKeepBlank(t.payments) + MoneyFieldKeepBlank(t.creditNotes) +
         MoneyFieldKeepBlank(t.debitNotes) + MoneyFieldKeepBlank(t.tax) +
         NumberFieldKeepBlank(t.giros.count) + MoneyFieldKeepBlank(t.giros.amount);
}

}  // namespace

dao::Query ListCodeQuery(const QString& site, ListMode mode, const QString& code, const QString& group,
                         const QString& outletType) {
  const QString type = text::Trim(outletType);
  const bool groupGiven = GroupGiven(group);
  std::vector<dao::Value> parameters{KeyValue(code)};
  if (groupGiven) parameters.push_back(KeyValue(group));
  if (!type.isEmpty()) parameters.push_back(KeyValue(type));
  dao::Query query(ARSummaryTable(site));
  for (const ListQuery& q : kListQueries) {
    if (q.mode == mode && q.group == groupGiven && q.type == !type.isEmpty())
      query.where(q.where, parameters);
  }
  return query;
}

int ListCodeCount(const QString& listCodes) {
  // Example: 40 characters give 1.0, so 2 codes. 30 give 0.5, which rounds to even 0, so 1 code.
  // 70 give 2.5, which rounds to 2, so 3 codes and the last 10 characters are never read. 10 give
  // −0.5, which rounds to zero, so 1 code. An empty list gives −1, so none.
  const double lastIndex = text::RoundHalfEven(listCodes.size() / 20.0 - 1, 0);
  return lastIndex < 0 ? 0 : static_cast<int>(lastIndex) + 1;
}

QCoro::Task<> SendARSummaryAllSalesmanTurbo(ReportContext& ctx, net::ConnRef conn, dao::Database db,
                                            ListMode mode, QString groupProductFilter,
                                            QString outletTypeFilter) {
  const QString site = ctx.siteSuffix();
  const QString type = text::Trim(outletTypeFilter);
  const QString listCodes = conn.as<net::ReportSlotState>().ListCodes;
  const auto period = conn.connection().env().timings.replyPeriod;
  net::StreamRules rules;
  rules.field = net::AckField::AR;
  rules.delivered = net::StreamRules::Delivered::KeyIsAckText;  // the client named this very code
  rules.keyPos = kInProgress.size() + 1;
  rules.period = rules.firstPeriod = period;
  net::ReportStream stream(conn, rules);

  QString buffer;
  int batchCounter = 0;
  const int count = ListCodeCount(listCodes);
  for (int k = 0; k < count; ++k) {
    // Codes are 20-character fields from position 1; the last one may be short when the length is
    // not a multiple of 20.
    const QString code = text::Trim(text::Mid(listCodes, 20 * k + 1, 20));
    // Set before the rows are summed, so the slot names the code in work.
    conn.as<net::ReportSlotState>().CurrentListCode = code;
    const CodeTotals totals = SumCode(db, site, ListCodeQuery(site, mode, code, groupProductFilter, type));
    auto& slot = conn.as<net::ReportSlotState>();
    slot.OpenGiroCount = totals.giros.count;
    slot.OpenGiroAmount = totals.giros.amount;
    // A salesman list sends a message at every code, a sub-route list at every 25th; each carries the
    // records collected before the code it names.
    bool send = mode == ListMode::Salesman;
    if (mode == ListMode::SubRoute && ++batchCounter == kSubRouteCodesPerMessage) {
      batchCounter = 0;
      send = true;
    }
    if (send) {
      // Example: a salesman list A, B, C sends "A" with no records, "B" with A's, "C" with B's,
      // and the end with C's. A sub-route list of 30 codes sends one message at code 25 with
      // records 1 to 24, and the end carries 25 to 30. A refused record returns with no end
      // message.
      if (!co_await stream.record(text::ToWire(kInProgress + TextField(code) + buffer))) co_return;
      buffer.clear();
    }
    buffer += SummaryListRecord(code, totals);
  }
  co_await stream.end(text::ToWire(kEnd + buffer));
}

}  // namespace si::reports
