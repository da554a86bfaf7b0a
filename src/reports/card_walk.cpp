#include "reports/card_walk.h"

#include "reports/ar_reports.h"

namespace si::reports {

int CompareKeys(const QString& a, const QString& b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    QChar x = a[i];
    QChar y = b[i];
    if (x >= QLatin1Char('A') && x <= QLatin1Char('Z')) x = QChar(x.unicode() + 32);
    if (y >= QLatin1Char('A') && y <= QLatin1Char('Z')) y = QChar(y.unicode() + 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

CardWalk::CardWalk(dao::Database db, QString table, dao::SqlFragment where, std::vector<QString> fields)
    : db_(std::move(db)), table_(std::move(table)), where_(where), fields_(std::move(fields)) {}

dao::Status CardWalk::open() {
  opened_ = true;
  dao::Query query(table_);
  query.where(where_).orderBy("CustomerCode");
  std::vector<QString> selected{QStringLiteral("CustomerCode")};
  selected.insert(selected.end(), fields_.begin(), fields_.end());
  query.select(std::move(selected));
  auto opened = db_.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!opened.ok()) {
    if (opened.error().code == dao::ErrorCode::NoSuchTable) return {};
    return opened.error();
  }
  rows_ = std::move(*opened);
  auto loaded = loadNext();
  if (!loaded.ok()) return loaded.error();
  haveCustomer_ = *loaded;
  return {};
}

dao::Result<bool> CardWalk::loadNext() {
  customerRows_.clear();
  auto code = [this]() { return ValueOf(rows_, 0); };
  while (!rows_.eof() && code().isNull())
    if (auto moved = rows_.moveNext(); !moved.ok()) return moved.error();
  if (!rows_.isOpen() || rows_.eof()) return false;
  customer_ = code().rawText();
  const int width = static_cast<int>(fields_.size());
  while (!rows_.eof()) {
    const dao::Value key = code();
    if (key.isNull() || CompareKeys(key.rawText(), customer_) != 0) break;
    Row row;
    row.reserve(fields_.size());
    for (int i = 1; i <= width; ++i) row.push_back(ValueOf(rows_, i));
    customerRows_.push_back(std::move(row));
    if (auto moved = rows_.moveNext(); !moved.ok()) return moved.error();
  }
  return true;
}

dao::Result<const std::vector<CardWalk::Row>*> CardWalk::rowsOf(const QString& outletCode) {
  if (!opened_)
    if (auto s = open(); !s.ok()) return s.error();
  const QString outlet = KeyValue(outletCode).rawText();
  if (asked_ && CompareKeys(outlet, lastAsked_) < 0) return static_cast<const std::vector<Row>*>(nullptr);
  asked_ = true;
  lastAsked_ = outlet;
  while (haveCustomer_ && CompareKeys(customer_, outlet) < 0) {
    auto loaded = loadNext();
    if (!loaded.ok()) return loaded.error();
    haveCustomer_ = *loaded;
  }
  if (haveCustomer_ && CompareKeys(customer_, outlet) == 0) return &customerRows_;
  return &none_;
}

}  // namespace si::reports
