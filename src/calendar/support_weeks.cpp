#include "calendar/support_weeks.h"

#include <QSet>

#include "dao/query.h"
#include "dao/row_block.h"

namespace si::calendar {

namespace {

const QString kHeaderFamily = QStringLiteral("invoiceheaderlogfileperiod");
const QString kDetailFamily = QStringLiteral("invoicedetailslogfileperiod");
const QString kHeaderName = QStringLiteral("InvoiceHeaderLogFilePeriod");

// A header as one text: the day serial exactly, then the number with ASCII letters in upper case (the
// log's text comparison ignores the case of those alone). A Null field matches only Null.
QString HeaderKey(const dao::ValueView& date, const dao::ValueView& number) {
  QString key = date.isNull() ? QStringLiteral("-") : QString::number(date.toDoubleOr(), 'g', 17);
  key += QLatin1Char('|');
  if (number.isNull()) return key;
  key += QLatin1Char('\'');
  QString scratch;
  for (const QChar c : number.textOr(scratch)) {
    key += c >= u'a' && c <= u'z' ? QChar(c.unicode() - u'a' + u'A') : c;
  }
  return key;
}

// The header fields of a log's rows; false when the log or either field is missing.
dao::Result<bool> ReadHeaders(dao::Database& db, const QString& header, dao::RowBlock& rows) {
  dao::Query query(header);
  query.select({QStringLiteral("DateInvoice"), QStringLiteral("NumberInvoice")});
  if (dao::Status read = db.readRows(query, rows); !read) {
    const dao::ErrorCode code = read.error().code;
    if (code == dao::ErrorCode::NoSuchTable || code == dao::ErrorCode::NoSuchField) return false;
    return read.error();
  }
  return true;
}

}  // namespace

bool IsMovedTable(const QString& tableName) {
  return tableName.contains(kHeaderFamily, Qt::CaseInsensitive) ||
         tableName.contains(kDetailFamily, Qt::CaseInsensitive);
}

std::map<QString, SupportWeek> SupportWeeks(const QStringList& tableNames) {
  std::map<QString, SupportWeek> weeks;
  for (const QString& name : tableNames) {
    const bool header = name.contains(kHeaderFamily, Qt::CaseInsensitive);
    const QString& family = header ? kHeaderFamily : kDetailFamily;
    const qsizetype at = name.indexOf(family, 0, Qt::CaseInsensitive);
    if (at < 0) continue;
    const QString before = name.left(at);
    const QString after = name.mid(at + family.size());
    SupportWeek& week = weeks[before.toLower() + QLatin1Char('|') + after.toLower()];
    if (header || week.header.isEmpty()) week.header = header ? name : before + kHeaderName + after;
    week.tables << name;
  }
  return weeks;
}

dao::Result<bool> HoldsEveryHeader(dao::Database& support, dao::Database& history, const QString& header) {
  // Each log is read whole, two fields a row: its rows are one week's invoices.
  dao::RowBlock rows;
  auto read = ReadHeaders(history, header, rows);
  if (!read) return read.error();
  if (!*read || rows.rows() == 0) return true;
  QSet<QString> missing;
  missing.reserve(rows.rows());
  for (qint64 r = 0; r < rows.rows(); ++r) missing.insert(HeaderKey(rows.at(r, 0), rows.at(r, 1)));
  read = ReadHeaders(support, header, rows);
  if (!read) return read.error();
  if (!*read) return false;
  for (qint64 r = 0; r < rows.rows() && !missing.isEmpty(); ++r)
    missing.remove(HeaderKey(rows.at(r, 0), rows.at(r, 1)));
  return missing.isEmpty();
}

}  // namespace si::calendar
