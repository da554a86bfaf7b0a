#pragma once

#include <QString>

#include <array>
#include <optional>
#include <vector>

// The audit grid (Flex1) without a display: cell texts, alignments, colours and the row count, so the
// run's results can be checked offscreen; the window draws it.
namespace si::gl {

inline constexpr int kGridColumns = 17;
inline constexpr int kFixedRows = 2;
inline constexpr int kFixedColumns = 2;
inline constexpr int kFirstDataRow = 2;

// Cell colours as the window system's colour values: BGR numbers, and the tooltip background as the
// system colour value.
inline constexpr quint32 kDifferenceColour = 8421631;      // 8080FF: red 255, green 128, blue 128
inline constexpr quint32 kHeaderDifferenceColour = 65280;  // 00FF00: green
inline constexpr quint32 kAgreeColour = 0x80000018;        // the system's tooltip background

enum class CellAlignment { General, LeftCentre, CentreCentre, RightCentre };

struct GridCell {
  QString text;
  CellAlignment alignment = CellAlignment::General;
  std::optional<quint32> colour;  // none: the grid's default
  bool bold = false;
};

// The grid's columns: 0 Seq, 1 document number, 2 item code, then one KEMB/GLSV pair per category.
enum Column : int {
  kSeqColumn = 0,
  kDocumentColumn = 1,
  kItemColumn = 2,
  kARColumn = 3,
  kSalesColumn = 5,
  kPercentDiscountColumn = 7,
  kTaxColumn = 9,
  kExtraDiscountColumn = 11,
  kCOGSColumn = 13,
  kBonusColumn = 15,
};

class AuditGrid {
 public:
  AuditGrid() { LayOutAuditGrid(); }

  // Cleared, 3 rows by 17 columns with 2 fixed rows and columns, the captions in rows 0 and 1, the
  // column widths set, row 2 current; hidden and not drawn until a run completes.
  void LayOutAuditGrid();

  int rows() const { return static_cast<int>(cells_.size()); }
  void addRow() { cells_.emplace_back(); }
  GridCell& cell(int row, int column) { return cells_.at(static_cast<size_t>(row)).at(static_cast<size_t>(column)); }
  const GridCell& cell(int row, int column) const {
    return cells_.at(static_cast<size_t>(row)).at(static_cast<size_t>(column));
  }
  const QString& text(int row, int column) const { return cell(row, column).text; }
  // Writes a cell's text with its alignment (and colour when given).
  void write(int row, int column, const QString& text, CellAlignment alignment,
             std::optional<quint32> colour = std::nullopt);

  int columnWidth(int column) const { return widths_.at(static_cast<size_t>(column)); }
  bool visible = false;
  bool redraw = false;
  bool highlightAlways = false;

 private:
  std::vector<std::array<GridCell, kGridColumns>> cells_;
  std::array<int, kGridColumns> widths_{};
};

}  // namespace si::gl
