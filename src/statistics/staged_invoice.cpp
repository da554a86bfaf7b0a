#include "statistics/staged_invoice.h"

#include "dao/recordset.h"

namespace si::statistics {

namespace {

dao::Result<dao::Value> Read(const dao::Recordset& rs, const char* field) {
  return rs.value(QString::fromLatin1(field));
}

template <class Record>
struct TextColumn {
  const char* name;
  QString Record::*member;
};

template <class Record>
struct NumberColumn {
  const char* name;
  double Record::*member;
};

template <class Record, std::size_t T, std::size_t N>
dao::Status ReadColumns(const dao::Recordset& rs, Record& record, const TextColumn<Record> (&texts)[T],
                        const NumberColumn<Record> (&numbers)[N]) {
  for (const auto& column : texts) {
    dao::Result<dao::Value> value = Read(rs, column.name);
    if (!value) return value.error();
    record.*column.member = value->toTextOr();
  }
  for (const auto& column : numbers) {
    dao::Result<dao::Value> value = Read(rs, column.name);
    if (!value) return value.error();
    record.*column.member = value->toDoubleOr(0);
  }
  return {};
}

}  // namespace

QString StagedHeaderTable(int slot) {
  return QStringLiteral("tmpInvoiceHeader") + QString::number(slot);
}
QString StagedDetailTable(int slot) {
  return QStringLiteral("tmpInvoiceDetail") + QString::number(slot);
}

dao::Result<StagedHeader> ReadStagedHeader(dao::Database& summaryDb, int slot) {
  dao::Result<dao::Recordset> rs = summaryDb.openRecordset(StagedHeaderTable(slot));
  if (!rs) return rs.error();
  if (rs->eof()) return dao::makeError(dao::ErrorCode::NoCurrentRecord);

  using H = StagedHeader;
  static constexpr TextColumn<H> kTexts[] = {
      {"GeoHierarchie", &H::GeoHierarchie}, {"Hierarchie", &H::Hierarchie},
      {"UnderSubRoute", &H::UnderSubRoute}, {"SalesmanCode", &H::SalesmanCode},
      {"WareHouseCode", &H::WareHouseCode}, {"OutletType", &H::OutletType},
  };
  static constexpr NumberColumn<H> kNumbers[] = {{"TotalExtraDiscountAmount", &H::TotalExtraDiscountAmount}};
  StagedHeader header;
  if (dao::Status s = ReadColumns(*rs, header, kTexts, kNumbers); !s) return s.error();
  dao::Result<dao::Value> type = Read(*rs, "TypeOfThisFile");
  if (!type) return type.error();
  if (!type->isNull()) header.TypeOfThisFile = type->toLongOr(-1);
  return header;
}

dao::Result<std::vector<StagedLine>> ReadStagedLines(dao::Database& summaryDb, int slot) {
  dao::Result<dao::Recordset> rs = summaryDb.openRecordset(StagedDetailTable(slot));
  if (!rs) return rs.error();

  using L = StagedLine;
  static constexpr TextColumn<L> kTexts[] = {
      {"ItemCode", &L::ItemCode},
      {"GroupProduct", &L::GroupProduct},
      {"PrincipalCode", &L::PrincipalCode},
      {"BonusCode", &L::BonusCode},
      {"BonusGroupProduct", &L::BonusGroupProduct},
      {"BonusPrincipalCode", &L::BonusPrincipalCode},
  };
  static constexpr NumberColumn<L> kNumbers[] = {
      {"SatuanPembagi", &L::SatuanPembagi},
      {"COGS", &L::COGS},
      {"PersenDiscountValue", &L::PersenDiscountValue},
      {"FixDiscount", &L::FixDiscount},
      {"BonusQty", &L::BonusQty},
      {"BonusCOGS", &L::BonusCOGS},
      {"BonusValue", &L::BonusValue},
  };
  struct OptionalColumn {
    const char* name;
    std::optional<double> L::*member;
  };
  static constexpr OptionalColumn kOptional[] = {
      {"OrderQty", &L::OrderQty}, {"PriceSet", &L::PriceSet}, {"PriceTax", &L::PriceTax}};

  std::vector<StagedLine> lines;
  while (!rs->eof()) {
    StagedLine line;
    if (dao::Status s = ReadColumns(*rs, line, kTexts, kNumbers); !s) return s.error();
    for (const OptionalColumn& column : kOptional) {
      dao::Result<dao::Value> value = Read(*rs, column.name);
      if (!value) return value.error();
      if (!value->isNull()) line.*column.member = value->toDoubleOr(0);
    }
    lines.push_back(std::move(line));
    if (dao::Status s = rs->moveNext(); !s) return s.error();
  }
  return lines;
}

}  // namespace si::statistics
