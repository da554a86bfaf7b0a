#include "statistics/invoice_rows.h"

namespace si::statistics {

namespace {

// The table (its kind, and its month: 0 for the period table) and the values of the kind's select keys,
// each after its length, so no two keys read alike; letters A to Z folded, as the tables' text
// comparison folds them. The tables of one posting are one week's and one year's, so kind and month
// tell them apart.
QString RowIdentity(const StatisticsTable& table, const StatisticsRowKey& key) {
  const std::vector<KeyColumn>& columns = InfoOf(table.kind).selectKeys;
  qsizetype size = 2;
  for (KeyColumn column : columns) size += 1 + key[column].size();
  QString identity(size, Qt::Uninitialized);
  char16_t* out = reinterpret_cast<char16_t*>(identity.data());
  *out++ = static_cast<char16_t>(table.kind);
  *out++ = static_cast<char16_t>(table.month);
  for (KeyColumn column : columns) {
    const QString& value = key[column];
    *out++ = static_cast<char16_t>(value.size());
    for (QChar c : value) {
      const char16_t u = c.unicode();
      *out++ = (u >= u'A' && u <= u'Z') ? static_cast<char16_t>(u + (u'a' - u'A')) : u;
    }
  }
  return identity;
}

}  // namespace

InvoiceRows::Held& InvoiceRows::row(const StatisticsTable& table, const StatisticsRowKey& key) {
  const QString identity = RowIdentity(table, key);
  if (Held* held = byKey_.value(identity)) return *held;
  rows_.push_back(Held{table, key, {}});
  byKey_.insert(identity, &rows_.back());
  return rows_.back();
}

dao::Status InvoiceRows::store() {
  for (const Held& row : rows_) {
    if (dao::Status s = AddToStatisticsRow(historyDb_, row.table, row.key, row.additions); !s) return s;
  }
  byKey_.clear();
  rows_.clear();
  return {};
}

dao::Status InvoiceRows::endLine() {
  return rows_.size() > kHeldRows ? store() : dao::Status();
}

}  // namespace si::statistics
