/*
 * Reads one slot's staged invoice from SvrSumSI into plain records. Each record's columns are
 * listed once, as pairs of column name and member pointer. ColumnNames turns those lists into the
 * select list, so only the columns read are fetched. ReadColumns fills a record from the current
 * row through the same lists. The header is the first row of tmpInvoiceHeader<slot>, the lines are
 * every row of tmpInvoiceDetail<slot> in stored order, and the first failed read ends the read
 * with its error.
 */
#include "statistics/staged_invoice.h"

#include <initializer_list>

#include "dao/query.h"
#include "dao/recordset.h"

namespace si::statistics {

namespace {

// A name the recordset lacks comes back as an error, not as an empty value.
dao::Result<dao::Value> Read(const dao::Recordset& rs, const char* field) {
  return rs.value(QString::fromLatin1(field));
}

// A column read as text into a QString member of Record; NumberColumn does the same for a double
// member.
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

// Texts are read first, then numbers. The first column that cannot be read returns its error and
// leaves the record partly filled.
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
    // A number column gets 0 when its value yields no number, so a Null measure counts as 0.
    record.*column.member = value->toDoubleOr(0);
  }
  return {};
}

// The names of the columns read, to select just those.
template <class Record, std::size_t T, std::size_t N>
std::vector<QString> ColumnNames(const TextColumn<Record> (&texts)[T],
                                 const NumberColumn<Record> (&numbers)[N],
                                 std::initializer_list<const char*> others) {
  // The order is texts, numbers, then others: for the header that is six texts,
  // TotalExtraDiscountAmount and TypeOfThisFile, eight names in all.
  std::vector<QString> names;
  for (const auto& column : texts) names.push_back(QString::fromLatin1(column.name));
  for (const auto& column : numbers) names.push_back(QString::fromLatin1(column.name));
  for (const char* name : others) names.push_back(QString::fromLatin1(name));
  return names;
}

}  // namespace

QString StagedHeaderTable(int slot) {
  return QStringLiteral("tmpInvoiceHeader") + QString::number(slot);
}
QString StagedDetailTable(int slot) {
  return QStringLiteral("tmpInvoiceDetail") + QString::number(slot);
}

dao::Result<StagedHeader> ReadStagedHeader(dao::Database& summaryDb, int slot) {
  using H = StagedHeader;
  static constexpr TextColumn<H> kTexts[] = {
      {"GeoHierarchie", &H::GeoHierarchie}, {"Hierarchie", &H::Hierarchie},
      {"UnderSubRoute", &H::UnderSubRoute}, {"SalesmanCode", &H::SalesmanCode},
      {"WareHouseCode", &H::WareHouseCode}, {"OutletType", &H::OutletType},
  };
  static constexpr NumberColumn<H> kNumbers[] = {{"TotalExtraDiscountAmount", &H::TotalExtraDiscountAmount}};
  // Built once on the first call and shared by every slot, since the column names do not depend on
  // the slot.
  static const std::vector<QString> kRead = ColumnNames(kTexts, kNumbers, {"TypeOfThisFile"});

  dao::Result<dao::Recordset> rs =
      summaryDb.openRecordset(dao::Query(StagedHeaderTable(slot)).select(kRead), dao::RecordsetType::Table);
  if (!rs) return rs.error();
  // An empty header table is an error rather than a header of defaults.
  if (rs->eof()) return dao::makeError(dao::ErrorCode::NoCurrentRecord);

  StagedHeader header;
  if (dao::Status s = ReadColumns(*rs, header, kTexts, kNumbers); !s) return s.error();
  dao::Result<dao::Value> type = Read(*rs, "TypeOfThisFile");
  if (!type) return type.error();
  // A Null keeps nullopt; a value that does not convert to an integer becomes -1.
  if (!type->isNull()) header.TypeOfThisFile = type->toLongOr(-1);
  return header;
}

dao::Result<std::vector<StagedLine>> ReadStagedLines(dao::Database& summaryDb, int slot) {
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
  // These three stay optional, so a Null remains nullopt instead of becoming 0.
  struct OptionalColumn {
    const char* name;
    std::optional<double> L::*member;
  };
  static constexpr OptionalColumn kOptional[] = {
      {"OrderQty", &L::OrderQty}, {"PriceSet", &L::PriceSet}, {"PriceTax", &L::PriceTax}};
  // Sixteen names: six texts, seven numbers, then OrderQty, PriceSet and PriceTax.
  static const std::vector<QString> kRead =
      ColumnNames(kTexts, kNumbers, {kOptional[0].name, kOptional[1].name, kOptional[2].name});

  // The lines as stored now, in stored order, all read at once and only the columns used.
  dao::Result<dao::Recordset> rs = summaryDb.openRecordset(dao::Query(StagedDetailTable(slot)).select(kRead),
                                                           dao::RecordsetType::Snapshot);
  if (!rs) return rs.error();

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
    // Advances only after the line is stored. A failed move returns its error and drops the lines
    // already read.
    if (dao::Status s = rs->moveNext(); !s) return s.error();
  }
  return lines;
}

}  // namespace si::statistics
