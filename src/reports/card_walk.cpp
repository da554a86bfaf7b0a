#include "reports/card_walk.h"

#include "reports/ar_reports.h"

namespace si::reports {

int CompareKeys(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  const char16_t* p = a.utf16();
  const char16_t* q = b.utf16();
  for (qsizetype i = 0; i < n; ++i) {
    char16_t x = p[i];
    char16_t y = q[i];
    // Codes mostly agree character by character: the case is looked at only where they differ.
    if (x == y) continue;
    if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x + 32);
    if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y + 32);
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
      chunkRows_(std::max(chunkRows, 1)) {}

dao::Status CardWalk::openFrom(const QString& from) {
  at_ = 0;
  chunkFull_ = false;
  dao::Query query(table_);
  query.where(whereFrom_, {dao::Value::text(from)}).orderBy("CustomerCode").firstRows(chunkRows_);
  std::vector<QString> selected{QStringLiteral("CustomerCode")};
  selected.insert(selected.end(), fields_.begin(), fields_.end());
  query.select(std::move(selected));
  if (auto read = db_.readRows(query, chunk_); !read.ok()) {
    chunk_.clear();
    if (read.error().code == dao::ErrorCode::NoSuchTable) return {};
    return read.error();
  }
  chunkFull_ = chunk_.rows() >= chunkRows_;
  return {};
}

dao::Result<bool> CardWalk::loadNext() {
  // The customer handed out last: after a new chunk its rows come again and are passed over.
  done_.swap(customer_);
  const QString& done = done_;
  const bool skipDone = haveCustomer_;
  QString scratch;
  for (;;) {
    const qint64 rows = chunk_.rows();
    const qint64 first = at_;
    while (at_ < rows) {
      const dao::ValueView key = chunk_.at(at_, 0);
      if (!key.isNull() && !(skipDone && CompareKeys(key.textOr(scratch), done) == 0)) break;
      ++at_;
    }
    if (at_ == rows) {
      if (!chunkFull_) return false;
      // A full chunk of nothing new (the customer done filled it): read on with a larger one.
      if (first == 0) chunkRows_ *= 2;
      if (auto s = openFrom(done); !s.ok()) return s.error();
      continue;
    }
    // The code goes into the text of a customer before: no new text per customer.
    customer_.resize(0);
    customer_.append(chunk_.at(at_, 0).textOr(scratch));
    qint64 end = at_ + 1;
    while (end < rows) {
      const dao::ValueView key = chunk_.at(end, 0);
      if (key.isNull() || CompareKeys(key.textOr(scratch), customer_) != 0) break;
      ++end;
    }
    if (end == rows && chunkFull_) {
      // The chunk may have cut the customer: read on from it, its rows whole again, with a larger chunk
      // when the customer filled the whole last one.
      if (at_ == 0) chunkRows_ *= 2;
      if (auto s = openFrom(customer_); !s.ok()) return s.error();
      continue;
    }
    customerRows_ = CardRows(chunk_, at_, end, 1);
    at_ = end;
    return true;
  }
}

dao::Result<const CardRows*> CardWalk::rowsOf(QStringView outletCode) {
  if (!opened_) {
    opened_ = true;
    // From the empty text on: every customer code, no Null one.
    if (auto s = openFrom(QString()); !s.ok()) return s.error();
    auto loaded = loadNext();
    if (!loaded.ok()) return loaded.error();
    haveCustomer_ = *loaded;
  }
  const QStringView outlet = KeyText(outletCode);
  if (asked_ && CompareKeys(outlet, lastAsked_) < 0) return static_cast<const CardRows*>(nullptr);
  asked_ = true;
  lastAsked_.resize(0);
  lastAsked_.append(outlet);
  while (haveCustomer_ && CompareKeys(customer_, outlet) < 0) {
    auto loaded = loadNext();
    if (!loaded.ok()) return loaded.error();
    haveCustomer_ = *loaded;
  }
  if (haveCustomer_ && CompareKeys(customer_, outlet) == 0) return &customerRows_;
  return &none_;
}

}  // namespace si::reports
