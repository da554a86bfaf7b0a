#include "invoice/item_cost_records.h"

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

const QString kTwoBlanks = QStringLiteral("  ");

QString OneBlankIfEmpty(const QString& text) {
  return text.isEmpty() ? QStringLiteral(" ") : text;
}

double Gross(const LayoutRow& line) {
  return line.number(QStringLiteral("PriceSet")) * line.number(QStringLiteral("OrderQty"));
}

// Null reads as 0 in the cost records' arithmetic.
double NumberOr0(const dao::Recordset& rs, const QString& column) {
  auto v = rs.value(column);
  return v.ok() ? v->toDoubleOr(0) : 0;
}

}  // namespace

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

  double invoiceGross = 0;
  for (const LayoutRow& line : staged.lines) invoiceGross += Gross(line);
  const QString outlet = OneBlankIfEmpty(customerCode.trimmed());
  const std::vector<int> positions = ColumnPositions(*rs, ItemHPPRowLayout());

  for (const LayoutRow& line : staged.lines) {
    const double quantity =
        line.number(QStringLiteral("OrderQty")) * line.number(QStringLiteral("SatuanPembagi"));
    const double bonusQuantity = line.number(QStringLiteral("BonusQty"));
    QString bonusCode = line.text(QStringLiteral("BonusCode"));
    QString bonusUnit = line.text(QStringLiteral("BonusPackage"));
    if (bonusCode.trimmed().isEmpty()) {
      bonusCode = kTwoBlanks;
      bonusUnit = kTwoBlanks;
    }
    LayoutRow row(ItemHPPRowLayout());
    dao::Status s;
    const std::pair<const char*, dao::Value> values[] = {
        {"InvoiceDate", line.value(QStringLiteral("InvoiceDate"))},
        {"InvoiceNumber", line.value(QStringLiteral("InvoiceNumber"))},
        {"OutletCode", dao::Value::text(outlet)},
        {"ItemCode", line.value(QStringLiteral("ItemCode"))},
        {"InvoiceQty", dao::Value::dbl(quantity)},
        {"SmallestUnit", dao::Value::text(OneBlankIfEmpty(line.text(QStringLiteral("Package")).trimmed()))},
        // A divisor of 0 gives 0, never an error that would cost the whole invoice.
        {"InvoicePrice", dao::Value::dbl(text::SafeDivide(line.number(QStringLiteral("PriceSet")),
                                                          line.number(QStringLiteral("SatuanPembagi"))))},
        {"PersenDiscount", line.value(QStringLiteral("PersenDiscount"))},
        {"FixDiscount", line.value(QStringLiteral("FixDiscount"))},
        {"OtherFixDiscount", dao::Value::dbl(ExtraDiscountShare(Gross(line), invoiceGross, extraDiscount))},
        {"InvoiceTax", line.value(QStringLiteral("PriceTax"))},
        {"ItemHPP", dao::Value::dbl(text::SafeDivide(line.number(QStringLiteral("COGS")), quantity))},
        {"ReturnQty", dao::Value::dbl(0)},
        {"BonusCode", dao::Value::text(bonusCode)},
        {"BonusSmallestUnit", dao::Value::text(OneBlankIfEmpty(bonusUnit))},
        {"BonusQty", dao::Value::dbl(bonusQuantity)},
        {"BonusHPP",
         dao::Value::dbl(text::SafeDivide(line.number(QStringLiteral("BonusCOGS")), bonusQuantity))},
        {"BonusReturnQty", dao::Value::dbl(0)},
        {"BonusValue", line.value(QStringLiteral("BonusValue"))},
        {"PercentDiscountValue", line.value(QStringLiteral("PersenDiscountValue"))},
    };
    for (const auto& [column, value] : values) {
      s = row.set(QLatin1String(column), value);
      if (!s.ok()) return s;
    }
    // The last columns came with a later layout; an older table takes the row without them.
    if (auto added = AppendRow(*rs, positions, row); !added.ok()) return added;
  }
  rs->close();
  return PurgeItemHPPRecord(summaryDb, siteSuffix, today);
}

dao::Status PurgeItemHPPRecord(dao::Database& summaryDb, const QString& siteSuffix, const QDate& today) {
  // More than 240 calendar days back: the row's day lies before today - 240 (its time of day aside).
  const double cutoff = text::DayNumber(today) - kItemHPPRetentionDays;
  dao::Query old(ItemHPPTable(siteSuffix));
  old.where("InvoiceDate < ?", {dao::Value::date(cutoff)});
  auto rs = summaryDb.openRecordset(old, dao::RecordsetType::Dynaset);
  if (!rs.ok()) return rs.error();
  for (; !rs->eof(); (void)rs->moveNext()) {
    if (auto deleted = rs->deleteRow(); !deleted.ok()) return deleted;
  }
  rs->close();
  return {};
}

InvoiceReturnRecord ParseInvoiceReturnRecord(const QString& record) {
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
  dao::Query rows(ItemHPPTable(siteSuffix));
  rows.where("InvoiceNumber = ? And ItemCode = ?",
             {dao::Value::text(record.invoiceNumber), dao::Value::text(record.itemCode)});
  auto rs = summaryDb.openRecordset(rows, dao::RecordsetType::Dynaset);
  if (!rs.ok()) return rs.error();
  for (; !rs->eof(); (void)rs->moveNext()) {
    auto bonus = rs->value(QStringLiteral("BonusCode"));
    if (!bonus.ok()) return bonus.error();
    if (text::Trim(bonus->toTextOr(QString())) != record.bonusCode) continue;
    const double invoiced = NumberOr0(*rs, QStringLiteral("InvoiceQty"));
    const double returned = NumberOr0(*rs, QStringLiteral("ReturnQty"));
    if (invoiced - returned == 0) continue;

    const double nowReturned = returned + record.quantity;
    if (text::RoundHalfEven(invoiced - nowReturned, 0) <= 0) {
      if (auto deleted = rs->deleteRow(); !deleted.ok()) return deleted.error();
      return true;
    }
    dao::Status s = rs->edit();
    if (s.ok()) s = rs->setValue(QStringLiteral("ReturnQty"), dao::Value::dbl(nowReturned));
    if (s.ok()) {
      const double bonusReturned = NumberOr0(*rs, QStringLiteral("BonusReturnQty")) + record.bonusQuantity;
      s = rs->setValue(QStringLiteral("BonusReturnQty"), dao::Value::dbl(bonusReturned));
    }
    if (s.ok()) {
      const double fixDiscount = NumberOr0(*rs, QStringLiteral("FixDiscount")) - record.fixDiscount;
      s = rs->setValue(QStringLiteral("FixDiscount"), dao::Value::dbl(fixDiscount));
    }
    if (s.ok()) s = rs->update();
    if (!s.ok()) {
      rs->cancelUpdate();
      return s.error();
    }
    return true;
  }
  return false;
}

dao::Result<int> ApplyNewCOGSForItem(dao::Database& summaryDb, const QString& siteSuffix,
                                     const QString& itemCode, double newCost) {
  dao::Query rows(ItemHPPTable(siteSuffix));
  rows.where("ItemCode = ?", {dao::Value::text(itemCode)});
  auto rs = summaryDb.openRecordset(rows, dao::RecordsetType::Dynaset);
  if (!rs.ok()) return rs.error();
  const double cost = text::RoundHalfEven(newCost, 2);
  int changed = 0;
  for (; !rs->eof(); (void)rs->moveNext()) {
    auto number = rs->value(QStringLiteral("InvoiceNumber"));
    if (!number.ok()) return number.error();
    if (!number->toTextOr(QString()).toLower().contains(QLatin1String("/so/"))) continue;
    dao::Status s = rs->edit();
    if (s.ok()) s = rs->setValue(QStringLiteral("ItemHPP"), dao::Value::dbl(cost));
    if (s.ok()) s = rs->update();
    if (!s.ok()) {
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
  dao::Index index = def->createIndex(QStringLiteral("Ndex2"));
  index.addField(QStringLiteral("InvoiceDate"));
  (void)def->appendIndex(index);
}

}  // namespace si::invoice
