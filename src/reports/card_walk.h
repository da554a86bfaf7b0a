#pragma once

#include <QString>

#include <vector>

#include "dao/database.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "dao/row_block.h"
#include "dao/value.h"

namespace si::reports {

// The rows of one AR-card query, read in CustomerCode order and handed out outlet by outlet, for the
// reports that walk every outlet in OutletCode order (the same text order): one query per chunk of rows in
// place of one per outlet. A chunk stays small enough for its snapshot to stay in memory; only the rows of
// the outlet at hand are kept besides it, in one block whose memory serves every outlet.
class CardWalk {
 public:
  static constexpr int kChunkRows = 4096;

  // `whereFrom` chooses the card rows and ends in "And CustomerCode >= ?" (the walk binds the customer it
  // reads on from); `fields` are read from each row; `chunkRows` rows are read at a time.
  CardWalk(dao::Database db, QString table, dao::SqlFragment whereFrom, std::vector<QString> fields,
           int chunkRows = kChunkRows);

  // The rows whose CustomerCode equals the trimmed outlet code as the engine compares keys (a Null code
  // meets no outlet), the selected fields in the order given; valid until the next call. nullptr when the
  // outlet comes before one asked earlier: the walk cannot go back, and the caller asks the outlet's own
  // query. A missing card table reads as no rows.
  dao::Result<const dao::RowBlock*> rowsOf(QStringView outletCode);

 private:
  // Opens the chunk of rows of the customers from `from` on.
  dao::Status openFrom(const QString& from);
  // Loads the rows of the next customer; false at the end.
  dao::Result<bool> loadNext();

  dao::Database db_;
  QString table_;
  dao::SqlFragment whereFrom_;
  std::vector<QString> fields_;
  int chunkRows_;
  dao::Recordset rows_;
  bool chunkFull_ = false;  // the chunk may have been cut: more rows may follow it
  bool opened_ = false;
  bool haveCustomer_ = false;
  bool asked_ = false;
  QString lastAsked_;
  QString customer_;  // as stored
  dao::RowBlock customerRows_;
  dao::RowBlock none_;
};

// Text order and equality as the engine sorts and compares key texts: ASCII letters without case.
int CompareKeys(QStringView a, QStringView b);

}  // namespace si::reports
