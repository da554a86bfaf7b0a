#pragma once

#include <QHash>
#include <QString>

#include <deque>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "statistics/line_measures.h"
#include "statistics/statistics_rows.h"

namespace si::statistics {

// The statistics rows that one invoice's posting addresses, held until the posting ends. A row that
// several lines, or a line and its bonus goods, address is held once and gathers their measure
// additions in the posting's order; storing it adds them to the row found in the file in one statement,
// or makes the row with them, which gives the sums that storing it after every line gives. Keys match
// as the tables compare them: letters A to Z in either case alike, every other character only itself.
// A long invoice stores what it holds whenever a line ends with more than kHeldRows rows held, so the
// rows held stay few.
class InvoiceRows {
 public:
  explicit InvoiceRows(dao::Database& historyDb) : historyDb_(historyDb) {}
  InvoiceRows(const InvoiceRows&) = delete;
  InvoiceRows& operator=(const InvoiceRows&) = delete;

  // A row held: where it is, and what the lines add to it.
  struct Held {
    StatisticsTable table;
    StatisticsRowKey key;
    MeasureAdditions additions;
  };

  // The kind's row for `key` in `table`: the one addressed before, or a new one held. Valid until the
  // rows held are stored. The tables addressed are those of one period: its week's and its year's.
  Held& row(const StatisticsTable& table, const StatisticsRowKey& key);
  // Stores every row held, in the order they were first addressed (new rows are added in that order),
  // and lets them go; the first failure ends it.
  dao::Status store();
  // A line is posted: stores the rows held when they are more than kHeldRows.
  dao::Status endLine();

  static constexpr std::size_t kHeldRows = 200;

 private:
  dao::Database& historyDb_;
  std::deque<Held> rows_;
  QHash<QString, Held*> byKey_;
};

}  // namespace si::statistics
