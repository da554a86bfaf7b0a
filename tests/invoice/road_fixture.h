#pragma once

#include <QString>

#include <map>
#include <vector>

#include "database/layouts/table_layout.h"
#include "statistics/sales_data_kind.h"
#include "wire_fixture.h"

namespace si::invoice::testing {

// An invoice with the header every road test starts from: a credit sale of outlet OUT1 in product
// group G1 on 5 March 2024, sub-route SR1, market levels L0 / L1 / L2, geography AR1 / DP1 / SP1 /
// RT1, salesman S01, outlet type RETAIL, warehouse WH1. Lines of principal P1.
TestInvoice RoadInvoice(const QString& number, std::vector<TestLine> lines);
TestLine RoadLine(const QString& item, double quantity, int unitsPerPackage, double price, double tax,
                  double cogs);

// A log of the given layout; one that stores a value of `column` only once (a row it refuses).
void MakeLog(dao::Database db, const QString& table, const database::TableLayout& layout);
void MakeLogWithUniqueColumn(dao::Database db, const QString& table, const database::TableLayout& layout,
                             const char* column);

// The transaction socket with the whole posting route, and what the road leaves: the AR card, the AR
// summary, the item cost records and the statistics tables of the week (20240302) and the year (2024).
class InvoiceRoadTest : public TransactionWireTest {
 protected:
  std::vector<StoredRow> cardRows();
  std::vector<StoredRow> summaryRows();
  std::vector<StoredRow> costRows();
  std::vector<StoredRow> periodRows(statistics::SalesDataKind kind);
  std::vector<StoredRow> yearRows(statistics::SalesDataKind kind);
  // The rows of a table in the named year's history file; none when the file or table is missing.
  std::vector<StoredRow> yearRows(const QString& year, const QString& table);
  // Every row of the ten statistics tables, by table.
  std::map<QString, std::vector<StoredRow>> allStatistics();
  // Every row of every table of the summary file and the history file, by file and table.
  std::map<QString, std::vector<StoredRow>> everything();
  // The text of the slot's ErrorRecord file; "" when there is none.
  QString errorRecord(int slot = 1) const;

  net::TransactionSlotState& slotState(int slot = 1);
};

}  // namespace si::invoice::testing
