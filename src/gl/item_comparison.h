#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

#include "gl/account_mapping.h"
#include "gl/audit_grid.h"
#include "gl/audit_log.h"
#include "gl/gl_journal.h"
#include "gl/review_list.h"

// One invoice line against the GL journal (CompareItemLineWithJournal): its transaction type, its own
// amounts, its grid row, and the journal sums of each category it maps to.
namespace si::gl {

// The current document's sums: this server's side (SI) and the GL journal's side.
struct DocumentSubTotals {
  struct SI {
    double AR = 0, SALES = 0, PersenDiscountValue = 0, FixDiscount = 0, TAX = 0, ExtraDiscount = 0, COGS = 0,
           BONUS = 0;
  } si;
  struct GL {
    double AR = 0, SALES = 0, Slot03 = 0, Slot05 = 0, TAX = 0, ExtraDiscount = 0, COGS = 0, BONUS = 0;
  } gl;
};

// One (account, department, item) of the current document: its journal sum against the SI figures of
// all the lines it comes on, settled when the document closes.
struct JournalComparison {
  struct Cell {
    int row;
    int siColumn;
  };
  double glAmount = 0;
  double siTotal = 0;  // the lines' SI cells as shown
  std::vector<Cell> cells;
};

// The state of one audit run, shared by the run and the per-line step.
struct AuditRunState {
  int row = kFirstDataRow;  // the grid row that receives the next row
  int sequence = 1;         // the document sequence number
  QString currentDocument;  // trimmed
  bool newDocument = false;
  qint16 typeOfTransaction = 0;
  DocumentSubTotals sums;
  bool documentCompared = false;  // a line of the current document was compared
  // The document's comparisons in the order of their first line, and each one's place by its key. An
  // item's account and department count once in the GL sums however many lines of the item there are.
  std::vector<JournalComparison> comparisons;
  QHash<QString, std::size_t> comparisonAt;
};

// What the per-line step reads besides the line. The mapping does not change during a run, so a look-up
// made once answers every later line with the same type, warehouse and codes.
struct AuditSources {
  const GLChart& chart;
  const GLJournal& journal;
  const HeaderIndex& headers;
  mutable QHash<QString, AccountMappingSlots> mappings = {};
};

// The two characters after the first "/" of the document number as stored (fewer at its end); "" when
// there is no "/".
QString DocumentPrefix(const QString& invoiceNumber);

// The GL transaction type of a document prefix with its header (none: no tax reference, payment
// method 0); nullopt for a prefix the audit does not compare.
std::optional<qint16> TypeOfTransaction(const QString& prefix, const InvoiceHeader* header);

// Types 23 and 25 compare COGS alone.
inline bool COGSOnly(qint16 type) {
  return type == 23 || type == 25;
}

// A line's own amounts, unrounded. A zero divisor gives 0.
struct ItemSIAmounts {
  double SALES = 0, AR = 0, TAX = 0, PercentDiscount = 0, ExtraDiscount = 0, COGS = 0, BONUS = 0;
};
ItemSIAmounts ComputeItemSIAmounts(const DetailLine& line);

// Two figures differ when |Round(|a| - |b|, 2)| is above the threshold (signs are ignored).
bool Differs(double a, double b, double threshold);
inline constexpr double kItemThreshold = 1.0;
inline constexpr double kHeaderThreshold = 0.05;

// Writes the line's item row on state.row and adds to the document's sums and comparisons; false when
// the line's prefix is not compared (its row stays empty and nothing changes).
bool CompareItemLineWithJournal(const DetailLine& line, AuditRunState& state, AuditGrid& grid,
                                const AuditSources& sources);

// Paints the pairs of each of the document's comparisons on all its lines and lists the document when
// one differs, at the first line of the first that differs; the comparisons are then cleared.
void SettleDocumentComparisons(AuditRunState& state, AuditGrid& grid, ReviewList& review);

}  // namespace si::gl
