#include "statistics/invoice_rows.h"

namespace si::statistics {

namespace {

// A's to Z's folded, as the tables' text comparison folds them.
void AppendFolded(QString& into, const QString& text) {
  for (QChar c : text) {
    const char16_t u = c.unicode();
    into += (u >= u'A' && u <= u'Z') ? QChar(u + (u'a' - u'A')) : c;
  }
}

// The table and the values of the kind's select keys, each after its length, so no two keys read alike.
QString RowIdentity(const StatisticsTable& table, const StatisticsRowKey& key) {
  QString identity;
  identity.reserve(table.name.size() + kKeyColumnCount * (kKeyWidth + 4));
  AppendFolded(identity, table.name);
  for (KeyColumn column : InfoOf(table.kind).selectKeys) {
    const QString& value = key[column];
    identity += QLatin1Char('/') + QString::number(value.size()) + QLatin1Char(':');
    AppendFolded(identity, value);
  }
  return identity;
}

}  // namespace

dao::Result<dao::Recordset*> InvoiceRows::row(const StatisticsTable& table, const StatisticsRowKey& key) {
  const QString identity = RowIdentity(table, key);
  if (dao::Recordset* held = byKey_.value(identity)) return held;
  dao::Result<dao::Recordset> found = FindOrAddStatisticsRow(historyDb_, table, key);
  if (!found) return found.error();
  rows_.push_back(std::move(*found));
  byKey_.insert(identity, &rows_.back());
  return &rows_.back();
}

dao::Status InvoiceRows::store() {
  for (dao::Recordset& row : rows_) {
    if (dao::Status s = row.update(); !s) return s;
  }
  byKey_.clear();
  rows_.clear();
  return {};
}

dao::Status InvoiceRows::endLine() {
  return rows_.size() > kHeldRows ? store() : dao::Status();
}

}  // namespace si::statistics
