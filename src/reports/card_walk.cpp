#include "reports/card_walk.h"

#include "reports/ar_reports.h"

namespace si::reports {

int CompareKeys(QStringView a, QStringView b) {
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

CardWalk::CardWalk(dao::Database db, QString table, dao::SqlFragment whereFrom, std::vector<QString> fields,
                   int chunkRows)
    : db_(std::move(db)),
      table_(std::move(table)),
      whereFrom_(whereFrom),
      fields_(std::move(fields)),
      chunkRows_(std::max(chunkRows, 1)),
      customerRows_(static_cast<int>(fields_.size())),
      none_(static_cast<int>(fields_.size())) {}

dao::Status CardWalk::openFrom(const QString& from) {
  rows_ = dao::Recordset();
  chunkFull_ = false;
  dao::Query query(table_);
  query.where(whereFrom_, {dao::Value::text(from)}).orderBy("CustomerCode").firstRows(chunkRows_);
  std::vector<QString> selected{QStringLiteral("CustomerCode")};
  selected.insert(selected.end(), fields_.begin(), fields_.end());
  query.select(std::move(selected));
  auto opened = db_.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!opened.ok()) {
    if (opened.error().code == dao::ErrorCode::NoSuchTable) return {};
    return opened.error();
  }
  auto count = opened->recordCount();
  if (!count.ok()) return count.error();
  rows_ = std::move(*opened);
  chunkFull_ = *count >= chunkRows_;
  return {};
}

dao::Result<bool> CardWalk::loadNext() {
  // The customer handed out last: after a new chunk its rows come again and are passed over.
  const QString done = haveCustomer_ ? customer_ : QString();
  const bool skipDone = haveCustomer_;
  customerRows_.clear();
  bool loading = false;
  const int width = customerRows_.width();
  QString scratch;
  for (;;) {
    if (rows_.eof()) {
      if (!chunkFull_) return loading;
      // The chunk was cut, maybe inside the customer being loaded: read on from it, its rows whole again,
      // with a larger chunk when one customer filled the whole last one.
      const QString from = loading ? customer_ : done;
      if (loading && customerRows_.rows() >= chunkRows_) chunkRows_ *= 2;
      customerRows_.clear();
      if (auto s = openFrom(from); !s.ok()) return s.error();
      continue;
    }
    const dao::ValueView key = rows_.view(0);
    const QStringView code = key.textOr(scratch);
    if (key.isNull() || (skipDone && CompareKeys(code, done) == 0)) {
      if (auto moved = rows_.moveNext(); !moved.ok()) return moved.error();
      continue;
    }
    if (loading && CompareKeys(code, customer_) != 0) return true;
    if (!loading) {
      customer_ = code.toString();
      loading = true;
    }
    for (int i = 1; i <= width; ++i) customerRows_.append(rows_.view(i));
    if (auto moved = rows_.moveNext(); !moved.ok()) return moved.error();
  }
}

dao::Result<const dao::RowBlock*> CardWalk::rowsOf(QStringView outletCode) {
  if (!opened_) {
    opened_ = true;
    // From the empty text on: every customer code, no Null one.
    if (auto s = openFrom(QString()); !s.ok()) return s.error();
    auto loaded = loadNext();
    if (!loaded.ok()) return loaded.error();
    haveCustomer_ = *loaded;
  }
  const QStringView outlet = KeyText(outletCode);
  if (asked_ && CompareKeys(outlet, lastAsked_) < 0) return static_cast<const dao::RowBlock*>(nullptr);
  asked_ = true;
  lastAsked_ = outlet.toString();
  while (haveCustomer_ && CompareKeys(customer_, outlet) < 0) {
    auto loaded = loadNext();
    if (!loaded.ok()) return loaded.error();
    haveCustomer_ = *loaded;
  }
  if (haveCustomer_ && CompareKeys(customer_, outlet) == 0) return &customerRows_;
  return &none_;
}

}  // namespace si::reports
