/*
 * Keeps the per-site item cost table in the summary database. Posting appends one row per staged
 * invoice line and then purges rows past the retention window. A return is booked against one
 * matching row by adding to its returned quantities, and a new item cost rewrites the per-unit
 * cost of sales-order rows. Column handles for the staged line layout and the cost layout are
 * built once and reused for every line. Each value goes through LayoutRow, so it is checked
 * against its column before the recordset sees it.
 */
#include "invoice/item_cost_records.h"

#include <cmath>

#include "dao/open_or_create.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "database/layouts/statistics_layouts.h"
#include "invoice/table_rows.h"
#include "text/day_serial.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::invoice {

namespace {

// Stored as the bonus code and bonus unit of a line with no bonus; trimmed, it reads back as
// empty, so SaveInvoiceReturn matches it to a return whose bonus field was blank.
const QString kTwoBlanks = QStringLiteral("  ");
// The places a return's running sums keep: the quantities and the fixed discount come with the places
// the lines and the returns give them, so a sum that is 0 in decimal is stored as 0.
constexpr int kStoredPlaces = 6;

// Used on the outlet code, the unit and the bonus unit, so these text columns get a single blank
// rather than an empty string.
QString OneBlankIfEmpty(const QString& text) {
  return text.isEmpty() ? QStringLiteral(" ") : text;
}

// The line and cost-record columns used per line, looked up once.
struct LineColumns {
  // Each Column resolves its index when constructed, so a name the layout lacks gets index -1 and
  // reads as Null instead of failing.
  const RowLayout& line = DetailRowLayout();
  Column invoiceDate{line, "InvoiceDate"}, invoiceNumber{line, "InvoiceNumber"}, itemCode{line, "ItemCode"},
      package{line, "Package"}, priceSet{line, "PriceSet"}, orderQty{line, "OrderQty"},
      satuanPembagi{line, "SatuanPembagi"}, persenDiscount{line, "PersenDiscount"},
      fixDiscount{line, "FixDiscount"}, priceTax{line, "PriceTax"}, cogs{line, "COGS"},
      bonusCode{line, "BonusCode"}, bonusPackage{line, "BonusPackage"}, bonusQty{line, "BonusQty"},
      bonusCogs{line, "BonusCOGS"}, bonusValue{line, "BonusValue"},
      persenDiscountValue{line, "PersenDiscountValue"};
};

struct CostColumns {
  // Writing to a name this layout lacks fails with NoSuchField in LayoutRow::set, so a misspelt
  // cost column stops the posting instead of being dropped.
  const RowLayout& cost = ItemHPPRowLayout();
  Column invoiceDate{cost, "InvoiceDate"}, invoiceNumber{cost, "InvoiceNumber"},
      outletCode{cost, "OutletCode"}, itemCode{cost, "ItemCode"}, invoiceQty{cost, "InvoiceQty"},
      smallestUnit{cost, "SmallestUnit"}, invoicePrice{cost, "InvoicePrice"},
      persenDiscount{cost, "PersenDiscount"}, fixDiscount{cost, "FixDiscount"},
      otherFixDiscount{cost, "OtherFixDiscount"}, invoiceTax{cost, "InvoiceTax"}, itemHpp{cost, "ItemHPP"},
      returnQty{cost, "ReturnQty"}, bonusCode{cost, "BonusCode"},
      bonusSmallestUnit{cost, "BonusSmallestUnit"}, bonusQty{cost, "BonusQty"}, bonusHpp{cost, "BonusHPP"},
      bonusReturnQty{cost, "BonusReturnQty"}, bonusValue{cost, "BonusValue"},
      percentDiscountValue{cost, "PercentDiscountValue"};
};

// Built on the first call and shared by every later call, so each column name is looked up once
// per process.
const LineColumns& Line() {
  static const LineColumns columns;
  return columns;
}

const CostColumns& Cost() {
  static const CostColumns columns;
  return columns;
}

// Line gross before any discount: PriceSet 60000 and OrderQty 2 give 120000; a missing value reads
// as 0 and so gives 0.
double Gross(const LayoutRow& line) {
  return line.number(Line().priceSet) * line.number(Line().orderQty);
}

// Null reads as 0 in the cost records' arithmetic.
double NumberOr0(const dao::Recordset& rs, const QString& column) {
  // A failed read also gives 0 instead of an error.
  auto v = rs.value(column);
  return v.ok() ? v->toDoubleOr(0) : 0;
}

}  // namespace

// The site suffix is appended directly, with no separator.
QString ItemHPPTable(const QString& siteSuffix) {
  return QStringLiteral("ItemHPPRecord") + siteSuffix;
}

double ExtraDiscountShare(double lineGross, double invoiceGross, double extraDiscount) {
  return text::RoundHalfEven(text::SafeDivide(lineGross, invoiceGross) * extraDiscount, 4);
}

dao::Status PostInvoiceLinesToItemHPPRecord(dao::Database& summaryDb, const QString& siteSuffix,
                                            const StagedInvoice& staged, const QString& customerCode,
                                            double extraDiscount, const QDate& today) {
  const QString table = ItemHPPTable(siteSuffix);
  auto rs =
      OpenForAppend(summaryDb, table, [&] { return database::CreateItemHPPRecordTable(summaryDb, table); });
  if (!rs.ok()) return rs.error();

  // The invoice gross must be complete before the first row is written, because each line's share
  // of the extra discount divides by it.
  double invoiceGross = 0;
  for (const LayoutRow& line : staged.lines) invoiceGross += Gross(line);
  // Blanks only, as the header and the look-ups trim it: a tab or a non-breaking space is part of the code.
  const QString outlet = OneBlankIfEmpty(text::Trim(customerCode));
  // Taken once for the open recordset and reused by every AppendRow call below.
  const std::vector<int> positions = ColumnPositions(*rs, ItemHPPRowLayout());

  const LineColumns& in = Line();
  const CostColumns& out = Cost();
  for (const LayoutRow& line : staged.lines) {
    // Quantity in smallest units: 2 packages of 12 give 24. The same divisor turns the package
    // price into a unit price below, and this quantity turns the line's COGS into a cost per unit.
    const double quantity = line.number(in.orderQty) * line.number(in.satuanPembagi);
    const double bonusQuantity = line.number(in.bonusQty);
    QString bonusCode = line.text(in.bonusCode);
    QString bonusUnit = line.text(in.bonusPackage);
    // A bonus code of only blanks counts as no bonus, and its unit is then blanked too, so the
    // pair stays consistent.
    if (text::Trim(bonusCode).isEmpty()) {
      bonusCode = kTwoBlanks;
      bonusUnit = kTwoBlanks;
    }
    // A fresh row for each line, so no value from the previous line carries over.
    LayoutRow row(ItemHPPRowLayout());
    // Worked through with OrderQty 2, SatuanPembagi 12, PriceSet 60000 and COGS 48000: InvoiceQty
    // 24, InvoicePrice 5000, ItemHPP 2000. ReturnQty and BonusReturnQty start at 0 for
    // SaveInvoiceReturn to add to.
    const std::pair<const Column&, dao::Value> values[] = {
        {out.invoiceDate, line.value(in.invoiceDate)},
        {out.invoiceNumber, line.value(in.invoiceNumber)},
        {out.outletCode, dao::Value::text(outlet)},
        {out.itemCode, line.value(in.itemCode)},
        {out.invoiceQty, dao::Value::dbl(quantity)},
        {out.smallestUnit, dao::Value::text(OneBlankIfEmpty(text::Trim(line.text(in.package))))},
        // A divisor of 0 gives 0, never an error that would cost the whole invoice.
        {out.invoicePrice,
         dao::Value::dbl(text::SafeDivide(line.number(in.priceSet), line.number(in.satuanPembagi)))},
        {out.persenDiscount, line.value(in.persenDiscount)},
        {out.fixDiscount, line.value(in.fixDiscount)},
        {out.otherFixDiscount, dao::Value::dbl(ExtraDiscountShare(Gross(line), invoiceGross, extraDiscount))},
        {out.invoiceTax, line.value(in.priceTax)},
        {out.itemHpp, dao::Value::dbl(text::SafeDivide(line.number(in.cogs), quantity))},
        {out.returnQty, dao::Value::dbl(0)},
        {out.bonusCode, dao::Value::text(bonusCode)},
        {out.bonusSmallestUnit, dao::Value::text(OneBlankIfEmpty(bonusUnit))},
        {out.bonusQty, dao::Value::dbl(bonusQuantity)},
        {out.bonusHpp, dao::Value::dbl(text::SafeDivide(line.number(in.bonusCogs), bonusQuantity))},
        {out.bonusReturnQty, dao::Value::dbl(0)},
        {out.bonusValue, line.value(in.bonusValue)},
        {out.percentDiscountValue, line.value(in.persenDiscountValue)},
    };
    // The first value its column refuses ends the posting with that error; rows already appended
    // for earlier lines are not removed here.
    for (const auto& [column, value] : values) {
      if (auto s = row.set(column, value); !s.ok()) return s;
    }
    // The last columns came with a later layout; an older table takes the row without them.
    if (auto added = AppendRow(*rs, positions, row); !added.ok()) return added;
  }
  // Closed before the purge, which opens its own recordset on the same table.
  rs->close();
  // The purge's status becomes the posting's status, so a failed purge fails the posting even
  // though every line was appended.
  return PurgeItemHPPRecord(summaryDb, siteSuffix, today);
}

dao::Status PurgeItemHPPRecord(dao::Database& summaryDb, const QString& siteSuffix, const QDate& today) {
  // More than 240 calendar days back: the row's day lies before today - 240 (its time of day aside).
  const double cutoff = text::DayNumber(today) - kItemHPPRetentionDays;
  dao::Query old(ItemHPPTable(siteSuffix));
  // In InvoiceDate order the index finds the few old rows; in stored order every row of the 240 days
  // would be read at every invoice.
  old.where("InvoiceDate < ?", {dao::Value::date(cutoff)}).orderBy("InvoiceDate");
  // A dynaset, so that rows can be deleted through it.
  auto rs = summaryDb.openRecordset(old, dao::RecordsetType::Dynaset);
  if (!rs.ok()) return rs.error();
  for (; !rs->eof(); (void)rs->moveNext()) {
    // The first delete that fails stops the purge with its error; rows deleted before it are not
    // restored here.
    if (auto deleted = rs->deleteRow(); !deleted.ok()) return deleted;
  }
  rs->close();
  return {};
}

InvoiceReturnRecord ParseInvoiceReturnRecord(const QString& record) {
  // Each field is 20 characters read from its fixed start and trimmed. Numeric fields go through
  // text::ParseNumber, and SaveInvoiceReturn checks that the result is finite.
  auto field = [&](int position) { return text::Trim(text::Mid(record, position, 20)); };
  InvoiceReturnRecord r;
  r.invoiceNumber = field(281);
  r.itemCode = field(341);
  r.quantity = text::ParseNumber(field(641));
  r.fixDiscount = text::ParseNumber(field(841));
  r.bonusCode = field(1021);
  r.bonusQuantity = text::ParseNumber(field(1041));
  return r;
}

dao::Result<bool> SaveInvoiceReturn(dao::Database& summaryDb, const QString& siteSuffix,
                                    const InvoiceReturnRecord& record) {
  // A quantity beyond every range would take the whole row back.
  for (double number : {record.quantity, record.fixDiscount, record.bonusQuantity}) {
    // Checked before anything is opened, so a NaN or infinite number changes no row.
    if (!std::isfinite(number)) {
      const dao::ErrorCode overflow = dao::ErrorCode::NumericOverflow;
      // The error number comes from a default error of the same code, so only the description
      // differs from a plain overflow.
      return dao::makeError(overflow, dao::makeError(overflow).number,
                            QStringLiteral("A returned quantity or discount is out of range."));
    }
  }
  // Invoice number and item code match exactly in the query; the bonus code is compared in the
  // loop, because the stored one must be trimmed first.
  dao::Query rows(ItemHPPTable(siteSuffix));
  rows.where("InvoiceNumber = ? And ItemCode = ?",
             {dao::Value::text(record.invoiceNumber), dao::Value::text(record.itemCode)});
  auto rs = summaryDb.openRecordset(rows, dao::RecordsetType::Dynaset);
  if (!rs.ok()) return rs.error();
  for (; !rs->eof(); (void)rs->moveNext()) {
    auto bonus = rs->value(QStringLiteral("BonusCode"));
    if (!bonus.ok()) return bonus.error();
    // Rows posted without a bonus hold two blanks here, which trim to empty and so match a return
    // with a blank bonus field.
    if (text::Trim(bonus->toTextOr(QString())) != record.bonusCode) continue;
    const double invoiced = NumberOr0(*rs, QStringLiteral("InvoiceQty"));
    const double returned = NumberOr0(*rs, QStringLiteral("ReturnQty"));
    // A row already fully returned is passed over, so the return goes to the next row of the same
    // invoice and item.
    if (invoiced - returned == 0) continue;

    // The test is on the quantities as summed; only what is stored keeps its places.
    const double summed = returned + record.quantity;
    // Rounded to whole units with ties to even: invoiced 10, returned 4, returning 6 leaves 0 and
    // the row is deleted. Returning 5.5 leaves 0.5, which rounds to 0, and the row is deleted too.
    // Returning 5.4 leaves 0.6, which rounds to 1, so ReturnQty becomes 9.4.
    if (text::RoundHalfEven(invoiced - summed, 0) <= 0) {
      if (auto deleted = rs->deleteRow(); !deleted.ok()) return deleted.error();
      return true;
    }
    const double storedReturn = text::RoundHalfEven(summed, kStoredPlaces);
    // Edit, the three assignments and update must all succeed; the first failure skips the rest
    // and cancels the edit, so the row keeps its old values.
    dao::Status s = rs->edit();
    if (s.ok()) s = rs->setValue(QStringLiteral("ReturnQty"), dao::Value::dbl(storedReturn));
    if (s.ok()) {
      const double bonusReturned = text::RoundHalfEven(
          NumberOr0(*rs, QStringLiteral("BonusReturnQty")) + record.bonusQuantity, kStoredPlaces);
      s = rs->setValue(QStringLiteral("BonusReturnQty"), dao::Value::dbl(bonusReturned));
    }
    if (s.ok()) {
      // The returned fixed discount is subtracted, so a row's FixDiscount shrinks with each
      // return; a Null stored discount starts from 0.
      const double fixDiscount = text::RoundHalfEven(
          NumberOr0(*rs, QStringLiteral("FixDiscount")) - record.fixDiscount, kStoredPlaces);
      s = rs->setValue(QStringLiteral("FixDiscount"), dao::Value::dbl(fixDiscount));
    }
    if (s.ok()) s = rs->update();
    if (!s.ok()) {
      rs->cancelUpdate();
      return s.error();
    }
    // Only the first qualifying row takes the return, even when several rows of the invoice and
    // item match.
    return true;
  }
  // Reached when no row matches or every matching row is fully returned.
  return false;
}

dao::Result<int> ApplyNewCOGSForItem(dao::Database& summaryDb, const QString& siteSuffix,
                                     const QString& itemCode, double newCost) {
  dao::Query rows(ItemHPPTable(siteSuffix));
  rows.where("ItemCode = ?", {dao::Value::text(itemCode)});
  auto rs = summaryDb.openRecordset(rows, dao::RecordsetType::Dynaset);
  if (!rs.ok()) return rs.error();
  // Rounded once, so every changed row gets the same value; for example, 2.125 becomes 2.12 under
  // ties to even.
  const double cost = text::RoundHalfEven(newCost, 2);
  int changed = 0;
  for (; !rs->eof(); (void)rs->moveNext()) {
    auto number = rs->value(QStringLiteral("InvoiceNumber"));
    if (!number.ok()) return number.error();
    // Rows with other invoice numbers are skipped and not counted; the test folds case, so "/SO/"
    // matches too.
    if (!number->toTextOr(QString()).toLower().contains(QLatin1String("/so/"))) continue;
    dao::Status s = rs->edit();
    if (s.ok()) s = rs->setValue(QStringLiteral("ItemHPP"), dao::Value::dbl(cost));
    if (s.ok()) s = rs->update();
    if (!s.ok()) {
      // Rows updated before the failure keep the new cost; only the caller's transaction can take
      // them back.
      rs->cancelUpdate();
      return s.error();
    }
    ++changed;
  }
  return changed;
}

void EnsureItemHPPDateIndex(dao::Database& summaryDb, const QString& siteSuffix) {
  auto def = summaryDb.tableDef(ItemHPPTable(siteSuffix));
  if (!def.ok()) return;
  // PurgeItemHPPRecord selects and orders by InvoiceDate, which this index serves.
  dao::Index index = def->createIndex(QStringLiteral("Ndex2"));
  index.addField(QStringLiteral("InvoiceDate"));
  (void)def->appendIndex(index);
}

}  // namespace si::invoice
