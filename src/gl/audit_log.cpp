#include "gl/audit_log.h"

#include "dao/query.h"
#include "dao/recordset.h"
#include "gl/gl_codes.h"
#include "text/fixed_width.h"

namespace si::gl {

namespace {

dao::Value FieldOf(const dao::Recordset& rs, int index) {
  auto value = rs.value(index);
  return value.ok() ? *value : dao::Value::null();
}

}  // namespace

void HeaderIndex::add(const QString& numberInvoice, const InvoiceHeader& header) {
  const QString key = CompareKey(text::Trim(numberInvoice));
  if (!headers_.contains(key)) headers_.insert(key, header);
}

const InvoiceHeader* HeaderIndex::find(const QString& documentNumber) const {
  const auto it = headers_.constFind(CompareKey(text::Trim(documentNumber)));
  return it == headers_.constEnd() ? nullptr : &*it;
}

dao::Result<std::vector<DetailLine>> ReadDetailLog(dao::Database& history, const QString& table) {
  dao::Query query(table);
  query
      .select({QStringLiteral("InvoiceNumber"), QStringLiteral("ItemCode"), QStringLiteral("GroupProduct"),
               QStringLiteral("PrincipalCode"), QStringLiteral("OrderQty"), QStringLiteral("PriceSet"),
               QStringLiteral("PriceTax"), QStringLiteral("PersenDiscountValue"), QStringLiteral("FixDiscount"),
               QStringLiteral("COGS"), QStringLiteral("BonusCOGS")})
      .orderBy("InvoiceNumber, NoUrut");
  auto rs = history.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rs.ok()) return rs.error();
  std::vector<DetailLine> lines;
  for (; !rs->eof(); (void)rs->moveNext()) {
    DetailLine line;
    line.InvoiceNumber = FieldOf(*rs, 0).toTextOr(QString());
    line.ItemCode = FieldOf(*rs, 1).toTextOr(QString());
    line.GroupProduct = FieldOf(*rs, 2).toTextOr(QString());
    line.PrincipalCode = FieldOf(*rs, 3).toTextOr(QString());
    line.OrderQty = FieldOf(*rs, 4).toDoubleOr(0);
    line.PriceSet = FieldOf(*rs, 5).toDoubleOr(0);
    line.PriceTax = FieldOf(*rs, 6).toDoubleOr(0);
    line.PersenDiscountValue = FieldOf(*rs, 7).toDoubleOr(0);
    line.FixDiscount = FieldOf(*rs, 8).toDoubleOr(0);
    line.COGS = FieldOf(*rs, 9).toDoubleOr(0);
    line.BonusCOGS = FieldOf(*rs, 10).toDoubleOr(0);
    lines.push_back(std::move(line));
  }
  rs->close();
  return lines;
}

dao::Result<HeaderIndex> ReadHeaderLog(dao::Database& history, const QString& table) {
  HeaderIndex index;
  auto exists = history.tableExists(table);
  if (!exists.ok()) return exists.error();
  if (!*exists) return index;
  dao::Query query(table);
  query.select({QStringLiteral("NumberInvoice"), QStringLiteral("WareHouseCode"),
                QStringLiteral("RefTaxInvNumber"), QStringLiteral("CustTaxName"), QStringLiteral("PaymentMethod"),
                QStringLiteral("TotalExtraDiscountAmount"), QStringLiteral("TotalNetValue"),
                QStringLiteral("TotalTaxAmount"), QStringLiteral("SubTotalAmount"), QStringLiteral("GrossSales"),
                QStringLiteral("TotalItemDiscountAmount"), QStringLiteral("TotalCOGS")});
  auto rs = history.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rs.ok()) return rs.error();
  for (; !rs->eof(); (void)rs->moveNext()) {
    InvoiceHeader header;
    header.WareHouseCode = FieldOf(*rs, 1).toTextOr(QString());
    header.RefTaxInvNumber = FieldOf(*rs, 2).toTextOr(QString());
    header.CustTaxName = FieldOf(*rs, 3).toTextOr(QString());
    header.PaymentMethod = static_cast<qint16>(FieldOf(*rs, 4).toLongOr(0));
    header.TotalExtraDiscountAmount = FieldOf(*rs, 5).toDoubleOr(0);
    header.TotalNetValue = FieldOf(*rs, 6).toDoubleOr(0);
    header.TotalTaxAmount = FieldOf(*rs, 7).toDoubleOr(0);
    header.SubTotalAmount = FieldOf(*rs, 8).toDoubleOr(0);
    header.GrossSales = FieldOf(*rs, 9).toDoubleOr(0);
    header.TotalItemDiscountAmount = FieldOf(*rs, 10).toDoubleOr(0);
    header.TotalCOGS = FieldOf(*rs, 11).toDoubleOr(0);
    index.add(FieldOf(*rs, 0).toTextOr(QString()), header);
  }
  rs->close();
  return index;
}

}  // namespace si::gl
