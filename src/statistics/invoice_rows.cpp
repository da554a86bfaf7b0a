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
  // Rows found take their additions in this pass; new ones are made in it and added after it, in the
  // order first addressed, so every row is looked for before any of them is added.
  std::vector<dao::Recordset> added;
  for (const Held& row : rows_) {
    dao::Result<std::optional<dao::Recordset>> stored =
        AddToStatisticsRow(historyDb_, row.table, row.key, row.additions);
    if (!stored) return stored.error();
    if (*stored) added.push_back(std::move(**stored));
  }
  for (dao::Recordset& row : added) {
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
