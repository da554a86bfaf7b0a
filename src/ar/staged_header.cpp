/*
 * Reads the one staged invoice header row of a slot from SvrSumSI into a StagedHeader. A table of
 * column names paired with member pointers copies fifteen columns in a single loop. TotalsOf then
 * derives the invoice totals from the header's net and tax values.
 */
#include "ar/staged_header.h"

#include "ar/ar_tables.h"
#include "dao/recordset.h"

namespace si::ar {

dao::Result<StagedHeader> ReadStagedHeader(dao::Database& summaryDb, int slot) {
  const QString table = StagedHeaderTableName(slot);
  dao::Result<dao::Recordset> rs = summaryDb.openRecordset(table);
  if (!rs) return rs.error();
  // An empty table is an error (NoCurrentRecord) rather than an empty header.
  if (rs->eof()) return dao::makeError(dao::ErrorCode::NoCurrentRecord);

  StagedHeader header;
  struct Column {
    const char* name;
    dao::Value StagedHeader::*member;
  };
  // Each entry binds a column name to the member it fills; a new column needs both a member and an
  // entry here.
  static constexpr Column kColumns[] = {
      {"DateInvoice", &StagedHeader::DateInvoice},
      {"NumberInvoice", &StagedHeader::NumberInvoice},
      {"OutletCode", &StagedHeader::OutletCode},
      {"OutletType", &StagedHeader::OutletType},
      {"UnderSubRoute", &StagedHeader::UnderSubRoute},
      {"ReferenceNumber", &StagedHeader::ReferenceNumber},
      {"SalesmanCode", &StagedHeader::SalesmanCode},
      {"TermOfPayment", &StagedHeader::TermOfPayment},
      {"PaymentMethod", &StagedHeader::PaymentMethod},
      {"Installment", &StagedHeader::Installment},
      {"TotalNetValue", &StagedHeader::TotalNetValue},
      {"TotalTaxAmount", &StagedHeader::TotalTaxAmount},
      {"GroupProduct", &StagedHeader::GroupProduct},
      {"CompanyTaxCode", &StagedHeader::CompanyTaxCode},
      {"CompanyTaxNumberUsed", &StagedHeader::CompanyTaxNumberUsed},
  };
  for (const Column& column : kColumns) {
    dao::Result<dao::Value> value = rs->value(QString::fromLatin1(column.name));
    // One unreadable column fails the whole read, so no partly filled header is returned.
    if (!value) return value.error();
    header.*column.member = *value;
  }
  return header;
}

InvoiceTotals TotalsOf(const StagedHeader& header) {
  // Null totals are taken as 0 through NumberOr0 before they reach the numeric TotalsOf.
  return TotalsOf(NumberOr0(header.TotalNetValue), NumberOr0(header.TotalTaxAmount));
}

}  // namespace si::ar
