/*
 * Lays out and fills the audit grid's cell model. LayOutAuditGrid resets it to three empty rows,
 * puts captions in the two fixed rows and sets fixed column widths. write sets one cell's text,
 * alignment and optional colour.
 */
#include "gl/audit_grid.h"

namespace si::gl {

namespace {

// One column's headings. Only the first column of each KEMB/GLSV pair carries a category in row 0,
// so the category appears above the pair.
struct Caption {
  int column;
  const char* category;  // row 0, or nullptr
  const char* caption;   // row 1
};

constexpr std::array<Caption, kGridColumns> kCaptions{{{0, nullptr, "Seq"},
                                                      {1, nullptr, "Nomor TRN"},
                                                      {2, nullptr, "Item Code"},
                                                      {3, "AR", "KEMB"},
                                                      {4, nullptr, "GLSV"},
                                                      {5, "S A L E S", "KEMB"},
                                                      {6, nullptr, "GLSV"},
                                                      {7, "% DISCOUNT", "KEMB"},
                                                      {8, nullptr, "GLSV"},
                                                      {9, "T A X", "KEMB"},
                                                      {10, nullptr, "GLSV"},
                                                      {11, "EXTRA DISC", "KEMB"},
                                                      {12, nullptr, "GLSV"},
                                                      {13, "COGS", "KEMB"},
                                                      {14, nullptr, "GLSV"},
                                                      {15, "BONUS", "KEMB"},
                                                      {16, nullptr, "GLSV"}}};

}  // namespace

void AuditGrid::LayOutAuditGrid() {
  redraw = false;
  visible = false;
  highlightAlways = false;
  // Replacing cells_ drops every earlier row, so a new layout clears a previous run's results and
  // leaves row 2 as the one empty data row.
  cells_.assign(3, {});
  for (const Caption& c : kCaptions) {
    // Only the item code column is left-aligned; Seq and the document number are right-aligned
    // like the amounts.
    const CellAlignment alignment = c.column == kItemColumn ? CellAlignment::LeftCentre : CellAlignment::RightCentre;
    if (c.category) {
      GridCell& top = cell(0, c.column);
      top.text = QLatin1String(c.category);
      top.alignment = alignment;
      top.bold = true;
    }
    GridCell& caption = cell(1, c.column);
    caption.text = QLatin1String(c.caption);
    caption.alignment = alignment;
    caption.bold = true;
  }
  for (int column = 0; column < kGridColumns; ++column) {
    // Widths: Seq 950, document number 2000, every other column 1500.
    widths_[column] = column == 0 ? 950 : column == 1 ? 2000 : 1500;
  }
}

void AuditGrid::write(int row, int column, const QString& text, CellAlignment alignment,
                      std::optional<quint32> colour) {
  GridCell& c = cell(row, column);
  c.text = text;
  c.alignment = alignment;
  // Without a colour the cell keeps whatever colour it already had, so an earlier highlight
  // survives a rewrite of its text.
  if (colour) c.colour = colour;
}

}  // namespace si::gl
