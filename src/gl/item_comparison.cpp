#include "gl/item_comparison.h"

#include <cmath>

#include "gl/gl_codes.h"
#include "text/display_format.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::gl {

namespace {

// The categories the journal is asked for, in order: slot (1-based), SI and GL column, GL-side sum.
struct JournalCategory {
  int slot;
  int siColumn;
  double DocumentSubTotals::GL::*glSum;
  bool everyType;  // compared for types 23 and 25 too
};

constexpr JournalCategory kCategories[] = {
    {1, kARColumn, &DocumentSubTotals::GL::AR, false},
    {2, kSalesColumn, &DocumentSubTotals::GL::SALES, false},
    {3, kPercentDiscountColumn, &DocumentSubTotals::GL::Slot03, false},
    {4, kTaxColumn, &DocumentSubTotals::GL::TAX, false},
    {5, kPercentDiscountColumn, &DocumentSubTotals::GL::Slot05, false},
    {6, kExtraDiscountColumn, &DocumentSubTotals::GL::ExtraDiscount, false},
    {8, kCOGSColumn, &DocumentSubTotals::GL::COGS, true},
    {9, kBonusColumn, &DocumentSubTotals::GL::BONUS, false},
};

struct PairKey {
  QString account;
  QString dept;
  bool operator==(const PairKey&) const = default;
};

class LineComparison {
 public:
  LineComparison(const DetailLine& line, AuditRunState& state, AuditGrid& grid, const AuditSources& sources,
                 const AccountMappingSlots& slots)
      : line_(line), state_(state), grid_(grid), sources_(sources), slots_(slots) {}

  void compare(const JournalCategory& category) {
    const QString account = slots_.account[category.slot - 1];
    const QString dept = slots_.dept[category.slot - 1];
    if (account.isEmpty() && dept.isEmpty()) return;
    const PairKey pair{account, dept};
    for (const PairKey& queried : queried_) {
      if (queried == pair) return;
    }
    queried_.push_back(pair);
    const QString item = text::Trim(line_.ItemCode);
    const QString document = text::Trim(line_.InvoiceNumber);
    const std::optional<double> glAmount = sources_.journal.sum(document, account, dept, item);
    if (!glAmount) return;

    const int row = state_.row;
    grid_.write(row, category.siColumn + 1, text::AmountText(*glAmount), CellAlignment::RightCentre);

    // The lines of one item share its journal postings: their verdict waits for the document's end.
    const QString key = CompareKey(RightAligned8(account)) + QChar(0x1f) + CompareKey(RightAligned8(dept)) +
                        QChar(0x1f) + CompareKey(item);
    auto at = state_.comparisonAt.constFind(key);
    if (at == state_.comparisonAt.constEnd()) {
      at = state_.comparisonAt.insert(key, state_.comparisons.size());
      state_.comparisons.emplace_back().glAmount = *glAmount;
      state_.sums.gl.*category.glSum += *glAmount;
    }
    JournalComparison& comparison = state_.comparisons[*at];
    // The SI figure as the grid shows it.
    comparison.siTotal += text::AmountValue(grid_.text(row, category.siColumn)).value_or(0);
    comparison.cells.push_back({row, category.siColumn});
  }

 private:
  const DetailLine& line_;
  AuditRunState& state_;
  AuditGrid& grid_;
  const AuditSources& sources_;
  const AccountMappingSlots& slots_;
  std::vector<PairKey> queried_;
};

}  // namespace

QString DocumentPrefix(const QString& invoiceNumber) {
  const qsizetype slash = invoiceNumber.indexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : invoiceNumber.mid(slash + 1, 2);
}

std::optional<qint16> TypeOfTransaction(const QString& prefix, const InvoiceHeader* header) {
  QString taxReference;
  qint16 paymentMethod = 0;
  if (header) {
    taxReference = text::Trim(header->RefTaxInvNumber);
    if (taxReference.isEmpty()) taxReference = text::Trim(header->CustTaxName);
    paymentMethod = header->PaymentMethod;
  }
  const bool taxed = !taxReference.isEmpty();
  if (prefix == QLatin1String("SN") || prefix == QLatin1String("SO")) return paymentMethod == 1 ? 5 : 13;
  if (prefix == QLatin1String("CN") || prefix == QLatin1String("CY")) return taxed ? 6 : 17;
  if (prefix == QLatin1String("IS") || prefix == QLatin1String("IN")) return taxed ? 22 : 23;
  if (prefix == QLatin1String("IR") || prefix == QLatin1String("RN")) return taxed ? 24 : 25;
  return std::nullopt;
}

ItemSIAmounts ComputeItemSIAmounts(const DetailLine& line) {
  ItemSIAmounts a;
  const double taxFactor = (line.PriceTax + 100) / 100;
  a.SALES = line.OrderQty * text::SafeDivide(line.PriceSet, taxFactor);
  a.AR = (a.SALES - (line.PersenDiscountValue + line.FixDiscount)) * taxFactor;
  // The tax an amount holds at the line's own rate.
  a.TAX = text::SafeDivide(a.AR * line.PriceTax, line.PriceTax + 100);
  a.PercentDiscount = line.PersenDiscountValue + line.FixDiscount;
  a.ExtraDiscount = 0;
  a.COGS = line.COGS + line.BonusCOGS;
  a.BONUS = line.BonusCOGS;
  return a;
}

bool Differs(double a, double b, double threshold) {
  return std::fabs(text::RoundHalfEven(std::fabs(a) - std::fabs(b), 2)) > threshold;
}

bool CompareItemLineWithJournal(const DetailLine& line, AuditRunState& state, AuditGrid& grid,
                                const AuditSources& sources) {
  const InvoiceHeader* header = sources.headers.find(text::Trim(line.InvoiceNumber));
  const std::optional<qint16> type = TypeOfTransaction(DocumentPrefix(line.InvoiceNumber), header);
  if (!type) return false;
  state.typeOfTransaction = *type;
  state.documentCompared = true;
  // A line without a header is looked up as of no particular warehouse.
  const QString warehouse = header ? text::Trim(header->WareHouseCode) : QString();
  const QString principal = text::Trim(line.PrincipalCode);
  const QString group = text::Trim(line.GroupProduct);
  const QString item = text::Trim(line.ItemCode);
  const QString mappingKey = QString::number(*type) + QChar(0x1f) + warehouse + QChar(0x1f) + principal +
                             QChar(0x1f) + group + QChar(0x1f) + item;
  auto known = sources.mappings.constFind(mappingKey);
  if (known == sources.mappings.constEnd()) {
    known = sources.mappings.insert(mappingKey,
                                    FindGLAccountMapping(sources.chart, *type, warehouse, principal, group, item));
  }
  const AccountMappingSlots& slots = *known;
  const ItemSIAmounts amounts = ComputeItemSIAmounts(line);

  const int row = state.row;
  if (state.newDocument) {
    grid.write(row, kSeqColumn, QString::number(state.sequence), CellAlignment::RightCentre);
    state.newDocument = false;
  }
  grid.write(row, kDocumentColumn, line.InvoiceNumber, CellAlignment::CentreCentre);
  grid.write(row, kItemColumn, line.ItemCode, CellAlignment::LeftCentre);
  DocumentSubTotals::SI& si = state.sums.si;
  si.COGS += amounts.COGS;
  const bool cogsOnly = COGSOnly(*type);
  if (!cogsOnly) {
    si.AR += amounts.AR;
    si.SALES += amounts.SALES;
    si.PersenDiscountValue += line.PersenDiscountValue;
    si.FixDiscount += line.FixDiscount;
    si.ExtraDiscount += amounts.ExtraDiscount;
    si.BONUS += amounts.BONUS;
    si.TAX += amounts.TAX;
    grid.write(row, kARColumn, text::AmountText(amounts.AR), CellAlignment::RightCentre);
    grid.write(row, kSalesColumn, text::AmountText(amounts.SALES), CellAlignment::RightCentre);
    grid.write(row, kPercentDiscountColumn, text::AmountText(amounts.PercentDiscount), CellAlignment::RightCentre);
    grid.write(row, kTaxColumn, text::AmountText(amounts.TAX), CellAlignment::RightCentre);
    grid.write(row, kExtraDiscountColumn, text::AmountText(amounts.ExtraDiscount), CellAlignment::RightCentre);
  }
  grid.write(row, kCOGSColumn, text::AmountText(amounts.COGS), CellAlignment::RightCentre);
  if (!cogsOnly) grid.write(row, kBonusColumn, text::AmountText(amounts.BONUS), CellAlignment::RightCentre);

  LineComparison comparison(line, state, grid, sources, slots);
  for (const JournalCategory& category : kCategories) {
    if (cogsOnly && !category.everyType) continue;
    comparison.compare(category);
  }
  return true;
}

void SettleDocumentComparisons(AuditRunState& state, AuditGrid& grid, ReviewList& review) {
  // In the order of first lines, so that where two share a pair of cells the later one's colour shows.
  for (const JournalComparison& comparison : state.comparisons) {
    quint32 colour = kAgreeColour;
    if (Differs(comparison.siTotal, comparison.glAmount, kItemThreshold)) {
      colour = kDifferenceColour;
      review.AddDocumentToReview(state.currentDocument, comparison.cells.front().row);
    }
    for (const JournalComparison::Cell& cell : comparison.cells) {
      grid.cell(cell.row, cell.siColumn).colour = colour;
      grid.cell(cell.row, cell.siColumn + 1).colour = colour;
    }
  }
  state.comparisons.clear();
  state.comparisonAt.clear();
}

}  // namespace si::gl
