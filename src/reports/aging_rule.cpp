#include <algorithm>
#include <cmath>
#include <limits>

#include "dao/query.h"
#include "reports/aging_reports.h"
#include "reports/ar_reports.h"
#include "text/money.h"

namespace si::reports {

int AgingBucket(qint32 daysPastDue, const AgingBounds& bounds) {
  if (daysPastDue <= 0) return 0;
  for (int k = 1; k <= 5; ++k) {
    if (daysPastDue <= bounds.days[k]) return k;
  }
  return 6;
}

qint32 DaysPastDue(double invoiceDate, double creditTerm, double workingDate) {
  // Whole calendar days: the time of day of either date does not count, nor a fraction of the term. A
  // due date beyond every day (a row an older or foreign file holds) is as far off as a count goes; one
  // that is no number at all is not yet due.
  const double days = std::floor(workingDate) - std::floor(invoiceDate + std::trunc(creditTerm));
  if (std::isnan(days)) return 0;
  return static_cast<qint32>(std::clamp(days, double(std::numeric_limits<qint32>::min()),
                                        double(std::numeric_limits<qint32>::max())));
}

namespace {

enum AgingField { kType, kGroup, kDate, kTerm, kSales, kTax, kPayment, kCreditNote, kDebitNote };

double NumberAt(const CardRows& rows, qint64 row, AgingField field) {
  return rows.at(row, field).toDoubleOr(0);
}

// The rows of one product group among an outlet's card rows.
void AgeRows(const CardRows& rows, QStringView group, const AgingBounds& bounds, double workingDate,
             SalesRule rule, AgingBuckets& into) {
  const QStringView wanted = KeyText(group);
  QString scratch;
  for (qint64 r = 0; r < rows.size(); ++r) {
    const double type = NumberAt(rows, r, kType);
    const bool inGroup = CompareKeys(KeyText(rows.at(r, kGroup).textOr(scratch)), wanted) == 0;
    if ((type == 9 || type == 16) && inGroup) into.add(rows, r, bounds, workingDate, rule);
  }
}

}  // namespace

const std::vector<QString>& AgingCardFields() {
  static const std::vector<QString> fields = {
      QStringLiteral("TypeOfTRN"),     QStringLiteral("GroupProduct"),     QStringLiteral("DateTRN"),
      QStringLiteral("CreditTerm"),    QStringLiteral("SalesAmount"),      QStringLiteral("TaxAmount"),
      QStringLiteral("PaymentAmount"), QStringLiteral("CreditNoteAmount"), QStringLiteral("DebetNoteAmount")};
  return fields;
}

void AgingBuckets::add(const CardRows& cardRows, qint64 row, const AgingBounds& bounds, double workingDate,
                       SalesRule rule) {
  const auto number = [&](AgingField field) { return NumberAt(cardRows, row, field); };
  if (rule == SalesRule::PositiveSalesOnly && !(number(kSales) > 0)) return;
  const qint32 days = DaysPastDue(number(kDate), number(kTerm), workingDate);
  const int bucket = AgingBucket(days, bounds);
  // The open balance: sales + tax + debit notes - payments - credit notes.
  sums[bucket] += number(kSales) + number(kTax) + number(kDebitNote) - number(kPayment) - number(kCreditNote);
  rows[bucket] += 1;
}

CardWalk AgingCardWalk(dao::Database db, const QString& siteSuffix, int chunkRows) {
  return CardWalk(std::move(db), ARCardTable(siteSuffix),
                  "(TypeOfTRN = 9 OR TypeOfTRN = 16) And CustomerCode >= ?", AgingCardFields(), chunkRows);
}

dao::Result<AgingBuckets> AgeOutletGroup(dao::Database& db, const QString& siteSuffix,
                                         const QString& outletCode, QStringView group,
                                         const AgingBounds& bounds, double workingDate, SalesRule rule,
                                         AgingBuckets into) {
  // Selected by customer alone, so the customer index serves the query; type and group are taken here,
  // the group compared as the engine compares key texts.
  dao::Query query(ARCardTable(siteSuffix));
  query.where("CustomerCode = ?", {KeyValue(outletCode)});
  query.select(AgingCardFields());
  dao::RowBlock rows;
  if (auto read = db.readRows(query, rows); !read.ok()) {
    if (read.error().code == dao::ErrorCode::NoSuchTable) return into;
    return read.error();
  }
  AgeRows(CardRows(rows, 0, rows.rows(), 0), group, bounds, workingDate, rule, into);
  return into;
}

dao::Result<AgingBuckets> AgeOutletGroup(CardWalk& walk, dao::Database& db, const QString& siteSuffix,
                                         const QString& outletCode, QStringView group,
                                         const AgingBounds& bounds, double workingDate, SalesRule rule) {
  auto rows = walk.rowsOf(outletCode);
  if (!rows.ok()) return rows.error();
  if (!*rows) return AgeOutletGroup(db, siteSuffix, outletCode, group, bounds, workingDate, rule);
  AgingBuckets buckets;
  AgeRows(**rows, group, bounds, workingDate, rule, buckets);
  return buckets;
}

QString AgingRecord(const QString& outletCode, const AgingBuckets& buckets, const QString& customerBlock) {
  QString record;
  record.reserve(kAgingRecordSize);
  AppendAgingFigures(record, outletCode, buckets);
  record += customerBlock;
  return record;
}

void AppendAgingFigures(QString& record, QStringView outletCode, const AgingBuckets& buckets) {
  FieldWriter figures(record, kFieldWidth * (1 + static_cast<qsizetype>(buckets.sums.size())));
  figures.text(outletCode);
  for (double sum : buckets.sums) figures.number(text::Cents(sum));
}

QString AgingListRecord(const QString& code, const AgingBuckets& buckets) {
  QString record = TextField(code);
  for (double sum : buckets.sums) record += NumberField(text::Cents(sum));
  return record;
}

QString AgingListCountRecord(const QString& code, const AgingBuckets& buckets) {
  QString record = AgingListRecord(code, buckets);
  for (qint32 count : buckets.rows) record += NumberField(count);
  return record;
}

}  // namespace si::reports
