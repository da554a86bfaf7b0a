/*
 * Writes the rows that close a document once its item lines are compared. CloseDocument settles
 * the pending comparisons, writes the S/T row from state.sums, then the SI Header row, which reads
 * the S/T cells just written on the row above. Each compared figure is coloured by Differs against
 * a threshold, and each difference adds the document, with the current row, to the review list.
 * Advance raises state.row and the grid together, so every writer addresses state.row as the row
 * to fill.
 */
#include "gl/document_rows.h"

#include "text/display_format.h"
#include "text/number_text.h"

namespace si::gl {

namespace {

void Advance(AuditRunState& state, AuditGrid& grid) {
  ++state.row;
  grid.addRow();
}

void WriteSubTotalRow(AuditRunState& state, AuditGrid& grid, ReviewList& review) {
  const int row = state.row;
  const DocumentSubTotals& s = state.sums;
  const bool cogsOnly = COGSOnly(state.typeOfTransaction);
  // The label carries the document's sequence number, for example "S/T3".
  grid.write(row, kItemColumn, QStringLiteral("S/T") + QString::number(state.sequence), CellAlignment::RightCentre);

  // A difference lists the document at the S/T row before the colour is returned.
  auto decide = [&](double si, double gl) {
    if (!Differs(si, gl, kItemThreshold)) return kAgreeColour;
    review.AddDocumentToReview(state.currentDocument, row);
    return kDifferenceColour;
  };
  auto pair = [&](int column, double si, double gl, quint32 colour) {
    grid.write(row, column, text::AmountText(si), CellAlignment::RightCentre, colour);
    grid.write(row, column + 1, text::AmountText(gl), CellAlignment::RightCentre, colour);
  };

  // AR is compared even for a COGS-only document, so an AR difference lists it although no AR
  // cells are written. The bonus below works the same way.
  const quint32 ar = decide(s.si.AR, s.gl.AR);
  quint32 tax = kAgreeColour;
  if (!cogsOnly) {
    pair(kARColumn, s.si.AR, s.gl.AR, ar);
    pair(kSalesColumn, s.si.SALES, s.gl.SALES, decide(s.si.SALES, s.gl.SALES));
    // Only the percent discount is compared; the cells show it with the fixed discount.
    const quint32 discount = decide(s.si.PersenDiscountValue, s.gl.Slot03);
    pair(kPercentDiscountColumn, s.si.PersenDiscountValue + s.si.FixDiscount, s.gl.Slot03 + s.gl.Slot05, discount);
    tax = decide(s.si.TAX, s.gl.TAX);
    pair(kTaxColumn, s.si.TAX, s.gl.TAX, tax);
    // The extra discount pair has no comparison of its own and takes the tax colour.
    pair(kExtraDiscountColumn, s.si.ExtraDiscount, s.gl.ExtraDiscount, tax);
  }
  pair(kCOGSColumn, s.si.COGS, s.gl.COGS, decide(s.si.COGS, s.gl.COGS));
  const quint32 bonus = decide(s.si.BONUS, s.gl.BONUS);
  if (!cogsOnly) pair(kBonusColumn, s.si.BONUS, s.gl.BONUS, bonus);

  // The sums are cleared here, and the sequence raised, so the next document starts from zero.
  state.sums = {};
  ++state.sequence;
  Advance(state, grid);
}

void WriteHeaderRow(AuditRunState& state, AuditGrid& grid, ReviewList& review, const InvoiceHeader* header) {
  const int row = state.row;
  grid.write(row, kItemColumn, QStringLiteral("SI Header"), CellAlignment::LeftCentre);
  if (header) {
    const bool cogsOnly = COGSOnly(state.typeOfTransaction);
    auto figure = [&](int compareColumn, int column, double value) {
      // The S/T cell as displayed; a blank one counts 0.
      const double shown = text::AmountValue(grid.text(row - 1, compareColumn)).value_or(0);
      quint32 colour = kAgreeColour;
      if (Differs(shown, value, kHeaderThreshold)) {
        colour = kHeaderDifferenceColour;
        review.AddDocumentToReview(state.currentDocument, row);
      }
      grid.write(row, column, text::AmountText(value), CellAlignment::RightCentre, colour);
    };
    if (!cogsOnly) {
      figure(kARColumn, kARColumn, HeaderARFigure(*header));
      figure(kSalesColumn, kSalesColumn, header->GrossSales);
      figure(kPercentDiscountColumn, kPercentDiscountColumn, header->TotalItemDiscountAmount);
      figure(kTaxColumn, kTaxColumn, HeaderTaxFigure(*header));
      // The extra discount header figure is compared with the GL cell of the S/T pair (column +
      // 1), not the SI cell.
      figure(kExtraDiscountColumn + 1, kExtraDiscountColumn, header->TotalExtraDiscountAmount);
    }
    figure(kCOGSColumn, kCOGSColumn, header->TotalCOGS);
    // The bonus header cell is always 0 and is never compared or coloured.
    if (!cogsOnly) grid.write(row, kBonusColumn, text::AmountText(0), CellAlignment::RightCentre);
  }
  Advance(state, grid);
}

}  // namespace

double HeaderARFigure(const InvoiceHeader& h) {
  // Net 1000, extra discount 50, tax 100 and subtotal 1000 give 1000 + 50 + 5000/1000 = 1055. The
  // same header gives a TAX figure of 105.
  if (h.TotalExtraDiscountAmount == 0) return h.TotalNetValue;
  return h.TotalNetValue + h.TotalExtraDiscountAmount +
         text::SafeDivide(h.TotalExtraDiscountAmount * h.TotalTaxAmount, h.SubTotalAmount);
}

double HeaderTaxFigure(const InvoiceHeader& h) {
  if (h.TotalExtraDiscountAmount == 0) return h.TotalTaxAmount;
  return h.TotalTaxAmount + text::SafeDivide(h.TotalExtraDiscountAmount * h.TotalTaxAmount, h.SubTotalAmount);
}

void CloseDocument(AuditRunState& state, AuditGrid& grid, ReviewList& review, const InvoiceHeader* header,
                   bool atBreak) {
  // A document with no compared line returns here with nothing written and its state unchanged.
  if (!state.documentCompared) return;
  SettleDocumentComparisons(state, grid, review);
  WriteSubTotalRow(state, grid, review);
  WriteHeaderRow(state, grid, review, header);
  // Only at a break is the empty separating row added.
  if (atBreak) Advance(state, grid);
  state.documentCompared = false;
}

}  // namespace si::gl
