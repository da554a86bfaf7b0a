/*
 * Reads one period's invoice detail and header logs from the history database into memory.
 * SelectionOf checks the table definition so that only the columns the log holds are selected. It
 * maps each wanted column to its place, using -1 for absent ones, which FieldOf then reads as
 * Null. Null numbers become 0 and Null texts become empty. ReadDetailLog returns the lines as a
 * vector. ReadHeaderLog fills a HeaderIndex keyed by the trimmed invoice number, where the first
 * row for each number wins.
 */
#include "gl/audit_log.h"

#include <cstdint>
#include <optional>

#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "gl/gl_codes.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::gl {

namespace {

// A column the selection does not hold (index -1) reads as Null.
dao::Value FieldOf(const dao::Recordset& rs, int index) {
  // A read that fails also gives Null, so a bad field reads as 0 or empty text instead of stopping
  // the read.
  if (index < 0) return dao::Value::null();
  auto value = rs.value(index);
  return value.ok() ? *value : dao::Value::null();
}

// The wanted columns a log holds, to select, and each wanted column's place among them: -1 for one a log
// of an older layout lacks, which then reads blank.
struct Selection {
  std::vector<QString> fields;
  std::vector<int> at;
};

// Example: wanted {A, B, C} with B missing from the table gives fields {A, C} and at {0, -1, 1}. A
// table definition that cannot be read returns its error.
dao::Result<Selection> SelectionOf(dao::Database& history, const QString& table, const std::vector<QString>& wanted) {
  auto def = history.tableDef(table);
  if (!def.ok()) return def.error();
  Selection selection;
  for (const QString& name : wanted) {
    if (def->field(name)) {
      selection.at.push_back(static_cast<int>(selection.fields.size()));
      selection.fields.push_back(name);
    } else {
      selection.at.push_back(-1);
    }
  }
  return selection;
}

}  // namespace

void HeaderIndex::add(const QString& numberInvoice, const InvoiceHeader& header) {
  // The key is trimmed and passed through CompareKey exactly as in find, so both sides of a lookup
  // agree.
  const QString key = CompareKey(text::Trim(numberInvoice));
  // A later row with the same key is ignored.
  if (!headers_.contains(key)) headers_.insert(key, header);
}

const InvoiceHeader* HeaderIndex::find(const QString& documentNumber) const {
  const auto it = headers_.constFind(CompareKey(text::Trim(documentNumber)));
  return it == headers_.constEnd() ? nullptr : &*it;
}

dao::Result<std::vector<DetailLine>> ReadDetailLog(dao::Database& history, const QString& table) {
  auto columns = SelectionOf(history, table,
                             {QStringLiteral("InvoiceNumber"), QStringLiteral("ItemCode"), QStringLiteral("GroupProduct"),
                              QStringLiteral("PrincipalCode"), QStringLiteral("OrderQty"), QStringLiteral("PriceSet"),
                              QStringLiteral("PriceTax"), QStringLiteral("PersenDiscountValue"),
                              QStringLiteral("FixDiscount"), QStringLiteral("COGS"), QStringLiteral("BonusCOGS")});
  if (!columns.ok()) return columns.error();
  const std::vector<int>& at = columns->at;
  dao::Query query(table);
  // The order of the wanted list fixes the at[0]..at[10] indexes used below; change both together.
  // NoUrut is sorted on without being selected.
  query.select(columns->fields).orderBy("InvoiceNumber, NoUrut");
  auto rs = history.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rs.ok()) return rs.error();
  std::vector<DetailLine> lines;
  // moveNext's result is ignored; the loop ends only at eof.
  for (; !rs->eof(); (void)rs->moveNext()) {
    DetailLine line;
    // Texts are kept as stored, untrimmed; only HeaderIndex trims the invoice number for its key.
    line.InvoiceNumber = FieldOf(*rs, at[0]).toTextOr(QString());
    line.ItemCode = FieldOf(*rs, at[1]).toTextOr(QString());
    line.GroupProduct = FieldOf(*rs, at[2]).toTextOr(QString());
    line.PrincipalCode = FieldOf(*rs, at[3]).toTextOr(QString());
    line.OrderQty = FieldOf(*rs, at[4]).toDoubleOr(0);
    line.PriceSet = FieldOf(*rs, at[5]).toDoubleOr(0);
    line.PriceTax = FieldOf(*rs, at[6]).toDoubleOr(0);
    line.PersenDiscountValue = FieldOf(*rs, at[7]).toDoubleOr(0);
    line.FixDiscount = FieldOf(*rs, at[8]).toDoubleOr(0);
    line.COGS = FieldOf(*rs, at[9]).toDoubleOr(0);
    line.BonusCOGS = FieldOf(*rs, at[10]).toDoubleOr(0);
    lines.push_back(std::move(line));
  }
  rs->close();
  return lines;
}

dao::Result<HeaderIndex> ReadHeaderLog(dao::Database& history, const QString& table) {
  HeaderIndex index;
  auto columns = SelectionOf(
      history, table,
      {QStringLiteral("NumberInvoice"), QStringLiteral("WareHouseCode"), QStringLiteral("RefTaxInvNumber"),
       QStringLiteral("CustTaxName"), QStringLiteral("PaymentMethod"), QStringLiteral("TotalExtraDiscountAmount"),
       QStringLiteral("TotalNetValue"), QStringLiteral("TotalTaxAmount"), QStringLiteral("SubTotalAmount"),
       QStringLiteral("GrossSales"), QStringLiteral("TotalItemDiscountAmount"), QStringLiteral("TotalCOGS")});
  // A period without a header log has no headers to compare with.
  if (!columns.ok()) {
    // A missing header table gives an empty index instead of an error; any other failure is
    // returned.
    if (columns.error().code == dao::ErrorCode::NoSuchTable) return index;
    return columns.error();
  }
  const std::vector<int>& at = columns->at;
  dao::Query query(table);
  query.select(columns->fields);
  auto rs = history.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rs.ok()) return rs.error();
  for (; !rs->eof(); (void)rs->moveNext()) {
    InvoiceHeader header;
    header.WareHouseCode = FieldOf(*rs, at[1]).toTextOr(QString());
    header.RefTaxInvNumber = FieldOf(*rs, at[2]).toTextOr(QString());
    header.CustTaxName = FieldOf(*rs, at[3]).toTextOr(QString());
    // A 16-bit column; a log an older or foreign program wrote may hold any number there.
    const double method = FieldOf(*rs, at[4]).toDoubleOr(0);
    // When text::ToInt16 gives no value, the whole read fails with NumericOverflow, naming the
    // trimmed invoice number and the value; no partial index is returned.
    const std::optional<std::int16_t> paymentMethod = text::ToInt16(method);
    if (!paymentMethod) {
      return dao::describedError(
          dao::ErrorCode::NumericOverflow,
          QStringLiteral("Invoice %1 holds the PaymentMethod %2, which is no 16-bit number.")
              .arg(text::Trim(FieldOf(*rs, at[0]).toTextOr(QString())), text::NumberTextTrimmed(method)));
    }
    header.PaymentMethod = *paymentMethod;
    header.TotalExtraDiscountAmount = FieldOf(*rs, at[5]).toDoubleOr(0);
    header.TotalNetValue = FieldOf(*rs, at[6]).toDoubleOr(0);
    header.TotalTaxAmount = FieldOf(*rs, at[7]).toDoubleOr(0);
    header.SubTotalAmount = FieldOf(*rs, at[8]).toDoubleOr(0);
    header.GrossSales = FieldOf(*rs, at[9]).toDoubleOr(0);
    header.TotalItemDiscountAmount = FieldOf(*rs, at[10]).toDoubleOr(0);
    header.TotalCOGS = FieldOf(*rs, at[11]).toDoubleOr(0);
    // The number in at[0] is read last, and the header is filed under it.
    index.add(FieldOf(*rs, at[0]).toTextOr(QString()), header);
  }
  rs->close();
  return index;
}

}  // namespace si::gl
