/*
 * Holds the parsing, summing and streaming shared by both sales analysis requests.
 * ParseSAQueryRequest cuts the fixed-width command into 20-character fields, and the handlers
 * build a statement from them. StreamSAGroups walks the rows and adds each run of equal keys into
 * SAMeasures or MonthlySATotals. It sends every run as one fixed-width record through a
 * ReportStream that waits for the client's acknowledgement. A period record holds one 20-character
 * sum per measure; a year record holds twelve 240-character month lines.
 */
#include "reports/sales_analysis.h"

#include "net/connection.h"
#include "net/report_stream.h"
#include "net/slot_state.h"
#include "reports/ar_reports.h"
#include "reports/card_walk.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::reports {

// The index of a measure here is also its index in SAMeasures and kMonthWidths, so all three must
// keep one order.
const std::array<const char*, kSAMeasureCount> kSAMeasures = {
    "SalesQty",        "SalesValue",  "ReturnQty",         "ReturnValue",    "BudgetQty",
    "BudgetValue",     "COGS",        "BonusNonPricedQty", "BonusPricedQty", "BonusPricedCOGS",
    "PercentDiscount", "FixDiscount", "BonusValue",
};

namespace {

// Widths of the measures in a month line; the period record gives each 20.
constexpr std::array<int, kSAMeasureCount> kMonthWidths = {20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 5, 20, 15};

const QString kPeriodToken = QStringLiteral("@@SendingSASalesData@@");
const QString kYearToken = QStringLiteral("@@SendingYearlySASalesData@@");
const QByteArray kEnd = QByteArrayLiteral("@@EOF-SASalesData@@");

// Positions count from 1: field 9 starts right after the 8-character period key.
QString Field(const QString& text, int position) {
  return text::Trim(text::Mid(text, position, 20));
}

// A measure's sum over rows: every measure is stored to at most 6 places (money to the cent), so its sum
// is sent to 6 and the residue of adding binary values never shows.
QString SumField(double sum, int width = kFieldWidth) {
  // Example: 0.1 + 0.2 adds up to 0.30000000000000004, which is rounded to 0.3 before it is
  // formatted.
  return NumberField(text::RoundHalfEven(sum, 6), width);
}

}  // namespace

void MonthlySATotals::addRow(const dao::Recordset& row) {
  for (int month = 1; month <= 12; ++month) {
    for (int m = 0; m < kSAMeasureCount; ++m) {
      // Column names such as "SalesQtyMo1", for measure 0 and month 1.
      months[month - 1][m] +=
          NumberOf(row, QStringLiteral("%1Mo%2").arg(QLatin1String(kSAMeasures[m])).arg(month));
    }
  }
}

bool IsAllField(const QString& field) {
  // A case-insensitive prefix test, so "ALL" and "All routes" both match. An empty field does not
  // match, so it filters on the blank value.
  return field.left(3).toLower() == QLatin1String("all");
}

SAQueryRequest ParseSAQueryRequest(const QString& text) {
  SAQueryRequest r;
  r.periodKey = text.left(8);
  r.kind = text::ParseNumber(Field(text, 9));
  r.keyCode = Field(text, 29);
  r.outletType = Field(text, 49);
  r.area = Field(text, 69);
  r.depot = Field(text, 89);
  r.stockPoint = Field(text, 109);
  r.route = Field(text, 129);
  r.subRoute = Field(text, 149);
  r.mpLevel0 = Field(text, 169);
  r.mpLevel1 = Field(text, 189);
  r.mpLevel2 = Field(text, 209);
  r.salesman = Field(text, 229);
  // ToInt16 gives nullopt for a number beyond 16 bits, which both handlers treat as a bad request.
  r.yearly = text::ToInt16(text::ParseNumber(Field(text, 269)));
  return r;
}

SAMeasures PeriodMeasuresOf(const dao::Recordset& row) {
  SAMeasures values{};
  for (int m = 0; m < kSAMeasureCount; ++m) values[m] = NumberOf(row, QLatin1String(kSAMeasures[m]));
  return values;
}

QString SAMonthLine(const MonthlySATotals& totals, int month) {
  QString line;
  line.reserve(240);
  // The widths add up to 240: ten of 20, then 5, 20 and 15.
  for (int m = 0; m < kSAMeasureCount; ++m) line += SumField(totals.months[month - 1][m], kMonthWidths[m]);
  return line;
}

QString SAPeriodRecord(const QString& key, const SAMeasures& sums) {
  // 22 token characters, the 20-character key and 13 sums of 20 make 302.
  QString record = kPeriodToken + TextField(key);
  for (double sum : sums) record += SumField(sum);
  return record;
}

QString SAYearRecord(const QString& key, const MonthlySATotals& totals) {
  QString record = kYearToken + TextField(key);
  // 28 token characters, the 20-character key and 12 lines of 240 make 2,928.
  for (int month = 1; month <= 12; ++month) record += SAMonthLine(totals, month);
  return record;
}

dao::Database OpenNamedYearForQuery(ReportContext& ctx, const QString& periodKey) {
  auto opened = ctx.openers.OpenFileHistoryOfYear(periodKey, database::YearFilePurpose::Read);
  // A success with no database, because the year has no file, becomes an unopened database.
  if (opened.ok()) return opened->value_or(dao::Database());
  // A key that names no year is invalid input: the empty answer, like a year without a file.
  if (opened.error().code == dao::ErrorCode::DataTypeConversion) return dao::Database();
  throw ReportFailed(opened.error());
}

QCoro::Task<> StreamSAGroups(net::ConnRef conn, dao::Recordset rows, const QString& keyColumn, bool yearly,
                             KeyBreak keyBreak) {
  net::StreamRules rules;
  rules.field = net::AckField::SA;
  rules.delivered = net::StreamRules::Delivered::KeyIsAckText;
  // The acknowledgement is matched from the first character after the token, where the key field
  // starts.
  rules.keyPos = yearly ? kYearToken.size() + 1 : kPeriodToken.size() + 1;
  rules.period = rules.firstPeriod = conn.connection().env().timings.replyPeriod;
  rules.resendEnd = true;
  net::ReportStream stream(conn, rules);

  const auto sameKey = [keyBreak](const QString& a, const QString& b) {
    return keyBreak == KeyBreak::ExactCase ? a == b : CompareKeys(a, b) == 0;
  };
  QString key;
  SAMeasures sums{};
  MonthlySATotals totals;
  bool any = false;
  auto record = [&] { return text::ToWire(yearly ? SAYearRecord(key, totals) : SAPeriodRecord(key, sums)); };
  bool stopped = false;
  while (rows.isOpen() && !rows.eof()) {
    const QString rowKey = TextOf(rows, keyColumn);
    // Example: with keys "", "", "A", "B" there is no break while the held key is blank, so both
    // blank rows are summed into A's record, and the first break comes at B. With IgnoreCase, "A"
    // then "a" stay one run, and the record carries "a", the last row's spelling.
    const bool breaks = any && !text::Trim(key).isEmpty() && !sameKey(rowKey, key);
    if (breaks) {
      if (!co_await stream.record(record())) {
        stopped = true;
        break;
      }
      sums = {};
      totals.clear();
    }
    key = rowKey;
    any = true;
    if (yearly) {
      totals.addRow(rows);
    } else {
      const SAMeasures values = PeriodMeasuresOf(rows);
      for (int m = 0; m < kSAMeasureCount; ++m) sums[m] += values[m];
    }
    // A failed move ends the walk like end of file; the last group is still sent below.
    if (!rows.moveNext()) break;
  }
  // After a failed record no final record is sent, but the end token still goes out.
  if (any && !stopped) (void)co_await stream.record(record());
  rows.close();
  co_await stream.end(kEnd);
}

}  // namespace si::reports
