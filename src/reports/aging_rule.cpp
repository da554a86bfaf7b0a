#include <algorithm>
#include <cmath>
#include <limits>

#include "dao/query.h"
#include "reports/aging_reports.h"
#include "reports/ar_reports.h"

namespace si::reports {

int AgingBucket(qint32 daysPastDue, const AgingBounds& bounds) {
  if (daysPastDue <= 0) return 0;
  for (int k = 1; k <= 5; ++k) {
    if (daysPastDue <= bounds.days[k]) return k;
  }
  return 6;
}

qint32 DaysPastDue(double invoiceDate, qint32 creditTerm, double workingDate) {
  // Whole calendar days: the time of day of either date does not count.
  const double days = std::floor(workingDate) - std::floor(invoiceDate + creditTerm);
  return static_cast<qint32>(std::clamp(days, double(std::numeric_limits<qint32>::min()),
                                        double(std::numeric_limits<qint32>::max())));
}

void AgingBuckets::add(const dao::Recordset& row, const AgingBounds& bounds, double workingDate,
                       SalesRule rule) {
  if (rule == SalesRule::PositiveSalesOnly && !(NumberOf(row, QStringLiteral("SalesAmount")) > 0)) return;
  const qint32 days =
      DaysPastDue(NumberOf(row, QStringLiteral("DateTRN")),
                  static_cast<qint32>(NumberOf(row, QStringLiteral("CreditTerm"))), workingDate);
  const int bucket = AgingBucket(days, bounds);
  sums[bucket] += OpenBalanceOf(row);
  rows[bucket] += 1;
}

dao::Result<AgingBuckets> AgeOutletGroup(dao::Database& db, const QString& siteSuffix,
                                         const QString& outletCode, const QString& group,
                                         const AgingBounds& bounds, double workingDate, SalesRule rule,
                                         AgingBuckets into) {
  // Selected by customer alone, so the customer index serves the query; type and group are taken here,
  // the group compared as the engine compares key texts.
  dao::Query query(ARCardTable(siteSuffix));
  query.where("CustomerCode = ?", {KeyValue(outletCode)});
  query.select({QStringLiteral("TypeOfTRN"), QStringLiteral("GroupProduct"), QStringLiteral("DateTRN"),
                QStringLiteral("CreditTerm"), QStringLiteral("SalesAmount"), QStringLiteral("TaxAmount"),
                QStringLiteral("PaymentAmount"), QStringLiteral("CreditNoteAmount"),
                QStringLiteral("DebetNoteAmount")});
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows.ok()) {
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return into;
    return rows.error();
  }
  const QString wanted = KeyValue(group).rawText();
  while (!rows->eof()) {
    const double type = NumberOf(*rows, QStringLiteral("TypeOfTRN"));
    const bool inGroup = KeyValue(TextOf(*rows, QStringLiteral("GroupProduct")))
                             .rawText()
                             .compare(wanted, Qt::CaseInsensitive) == 0;
    if ((type == 9 || type == 16) && inGroup) into.add(*rows, bounds, workingDate, rule);
    if (!rows->moveNext()) break;
  }
  rows->close();
  return into;
}

QString AgingRecord(const QString& outletCode, const AgingBuckets& buckets, const QString& customerBlock) {
  QString record;
  record.reserve(kAgingRecordSize);
  record += TextField(outletCode);
  for (double sum : buckets.sums) record += NumberField(sum);
  record += customerBlock;
  return record;
}

QString AgingListRecord(const QString& code, const AgingBuckets& buckets) {
  QString record = TextField(code);
  for (double sum : buckets.sums) record += NumberField(sum);
  return record;
}

QString AgingListCountRecord(const QString& code, const AgingBuckets& buckets) {
  QString record = AgingListRecord(code, buckets);
  for (qint32 count : buckets.rows) record += NumberField(count);
  return record;
}

}  // namespace si::reports
