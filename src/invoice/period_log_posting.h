#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "database/current_layouts.h"
#include "invoice/intake_slot.h"

// Posting a staged invoice into the current week's invoice logs of the yearly history file:
// InvoiceHeaderLogFilePeriod<PeriodCode><SiteCode> and InvoiceDetailsLogFilePeriod<PeriodCode><SiteCode>.
// The caller runs it inside the posting's transaction; nothing here commits.
namespace si::invoice {

struct PeriodLogTables {
  QString header;
  QString detail;
};
PeriodLogTables PeriodLogTablesFor(const QString& periodCode, const QString& siteSuffix);
// A week's pair at the current layout before a writer writes it (outside any transaction): a pair an
// older installation made, or one swapped in from a support file, gets the columns it lacks.
dao::Status KeepPeriodLogsCurrent(database::CurrentLayouts& layouts, dao::Database& historyDb,
                                  const PeriodLogTables& logs);

// The ServerConfirmNumber of the header-log row that already holds the staged invoice (same
// DateInvoice, same NumberInvoice ignoring letter case), or nullopt. A missing header log is created. A
// stored number the counter never gives (beyond 0..999999) is an error that names it.
dao::Result<std::optional<int>> FindLoggedInvoice(dao::Database& historyDb, const PeriodLogTables& logs,
                                                  const LayoutRow& stagedHeader);
// The same look in a header log read only: a missing log holds nothing and is not created.
dao::Result<std::optional<int>> FindLoggedInvoiceReadOnly(dao::Database& historyDb, const QString& headerLog,
                                                          const LayoutRow& stagedHeader);
// Whether the header log holds the staged invoice, its number unread. A missing header log is created.
dao::Result<bool> IsInvoiceLogged(dao::Database& historyDb, const PeriodLogTables& logs,
                                  const LayoutRow& stagedHeader);

// The first value of a detail log's 32-bit row counter: its largest NoUrut, when `rows` more lines can be
// numbered after it; otherwise an error that names the log and the number.
dao::Result<int> RowCounterStart(double largestNoUrut, qint64 rows, const QString& detailLog);

// NetLineValue of a line: PriceSet / ((PriceTax + 100) / 100) * OrderQty, rounded to 2 decimals
// (ties to even). nullopt when it cannot be computed (an operand Null, PriceTax -100).
std::optional<double> NetLineValue(const LayoutRow& line);

struct PeriodLogPosting {
  int detailRecNoStart = 0;  // NoUrut of the first line (the log's largest NoUrut + 1)
  int detailRecNoEnd = 0;    // NoUrut of the last line (start - 1 without lines)
  double grossSales = 0;     // sum of NetLineValue + sum of BonusValue, unrounded
  qint16 routeFileType = 0;  // the staged TypeOfThisFile
  QString customerCode;      // the staged OutletCode
};

// The staged row a log would not store (a column it must have and lacks, a value it refuses, a failed
// store), so that the caller can name it in the slot's error file.
struct RefusedLogRow {
  enum class Log { Header, Detail };
  Log log = Log::Header;
  const LayoutRow* row = nullptr;  // the staged header or line, inside the StagedInvoice posted
};

// Values put in place of a row's own, by their column's position in the row's layout.
using ComputedColumns = std::vector<std::pair<int, dao::Value>>;

// Fills the new row of an open header log (detail log) from a header (line) row of its layout, column by
// column: a column the log must have and lacks, or a value it refuses, fails; the columns of later
// layouts are skipped where the log lacks them; the columns no log row takes from a staged one
// (NoUrut, the down-line and installment columns of a header; the bonus group, bonus principal and
// tax-exclusive cost of a line) stay empty. `positions` come from ColumnPositions on `rs`.
dao::Status FillHeaderLogRow(dao::Recordset& rs, const std::vector<int>& positions, const LayoutRow& header,
                             const ComputedColumns& computed);
dao::Status FillDetailLogRow(dao::Recordset& rs, const std::vector<int>& positions, const LayoutRow& line,
                             const ComputedColumns& computed);

// Writes the lines (numbered after the largest NoUrut in the detail log), then the header with the
// confirmation number, the line range, the bonus sum added to TotalItemDiscountAmount and GrossSales.
// A missing log is created. A column the log must have and lacks, a refused value or a failed store
// is returned as the error, with the row in `refused`; the caller rolls back. Columns added by later
// layouts are written when the log has them and skipped when it does not.
dao::Result<PeriodLogPosting> PostInvoiceToPeriodLog(dao::Database& historyDb, const PeriodLogTables& logs,
                                                     const StagedInvoice& staged, int confirmNumber,
                                                     std::optional<RefusedLogRow>& refused);

}  // namespace si::invoice
