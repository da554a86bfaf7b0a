#pragma once

#include <QString>
#include <QStringView>

#include <vector>

#include "dao/database.h"
#include "dao/query.h"
#include "dao/result.h"
#include "dao/row_block.h"
#include "dao/value_view.h"

namespace si::reports {

// Rows of the AR card read for one outlet: a run of rows of a block, the fields read from `first` on.
class CardRows {
 public:
  CardRows() = default;
  CardRows(const dao::RowBlock& block, qint64 begin, qint64 end, int first)
      : block_(&block), begin_(begin), end_(end), first_(first) {}

  qint64 size() const { return end_ - begin_; }
  // Field `field` (counted from 0 in the order the fields were asked) of row `row` (from 0).
  dao::ValueView at(qint64 row, int field) const { return block_->at(begin_ + row, first_ + field); }

 private:
  const dao::RowBlock* block_ = nullptr;
  qint64 begin_ = 0;
  qint64 end_ = 0;
  int first_ = 0;
};

// The rows of one AR-card query, read in CustomerCode order and handed out outlet by outlet, for the
// reports that walk every outlet in OutletCode order (the same text order): one query per chunk of rows in
// place of one per outlet. A chunk is read whole when it is asked for (no statement stays open between
// outlets) and kept small; an outlet's rows are handed out where they lie in it.
class CardWalk {
 public:
  static constexpr int kChunkRows = 4096;

  // `whereFrom` chooses the card rows and ends in "And CustomerCode >= ?" (the walk binds the customer it
  // reads on from); `fields` are read from each row; `chunkRows` rows are read at a time.
  CardWalk(dao::Database db, QString table, dao::SqlFragment whereFrom, std::vector<QString> fields,
           int chunkRows = kChunkRows);

  // The rows whose CustomerCode equals the trimmed outlet code as the engine compares keys (a Null code
  // meets no outlet), the fields in the order given; valid until the next call. nullptr when the outlet
  // comes before one asked earlier: the walk cannot go back, and the caller asks the outlet's own query.
  // A missing card table reads as no rows.
  dao::Result<const CardRows*> rowsOf(QStringView outletCode);

 private:
  // Reads the chunk of rows of the customers from `from` on.
  dao::Status openFrom(const QString& from);
  // Finds the rows of the next customer; false at the end.
  dao::Result<bool> loadNext();

  dao::Database db_;
  QString table_;
  dao::SqlFragment whereFrom_;
  std::vector<QString> fields_;
  int chunkRows_;
  dao::RowBlock chunk_;  // CustomerCode, then the fields
  qint64 at_ = 0;        // the chunk's next row not handed out
  bool chunkFull_ = false;  // the chunk may have been cut: more rows may follow it
  bool opened_ = false;
  bool haveCustomer_ = false;
  bool asked_ = false;
  QString lastAsked_;
  QString customer_;  // as stored
  QString done_;      // the customer handed out before, its text kept for the next one
  CardRows customerRows_;
  CardRows none_;
};

// Text order and equality as the engine sorts and compares key texts: ASCII letters without case.
int CompareKeys(QStringView a, QStringView b);

}  // namespace si::reports
