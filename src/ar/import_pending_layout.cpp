#include "ar/import_pending_layout.h"

#include <optional>
#include <vector>

#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "database/layouts/ar_layouts.h"

namespace si::ar {

namespace {

constexpr int kARDirectEntry = 16;  // TypeOfTRN of the import's card rows

struct CardKey {
  dao::Value customer;
  dao::Value group;
};

// The customer and group of the one AR-direct entry of `number` on the card; none when it holds no
// such entry or several (a missing card holds none).
dao::Result<std::optional<CardKey>> OneEntryOnCard(dao::Database& summaryDb, const QString& site,
                                                   const dao::Value& number) {
  auto rows = summaryDb.openRecordset(
      dao::Query(ARCardTableName(site))
          .select({QStringLiteral("CustomerCode"), QStringLiteral("GroupProduct")})
          .where("NumberTRN = ? And TypeOfTRN = ?", {number, dao::Value::integer(kARDirectEntry)})
          .firstRows(2),
      dao::RecordsetType::Snapshot);
  if (!rows) {
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return std::optional<CardKey>();
    return rows.error();
  }
  if (rows->eof()) return std::optional<CardKey>();
  dao::Result<dao::Value> customer = rows->value(0);
  dao::Result<dao::Value> group = rows->value(1);
  if (!customer) return customer.error();
  if (!group) return group.error();
  if (dao::Status s = rows->moveNext(); !s) return s.error();
  if (!rows->eof()) return std::optional<CardKey>();
  return std::optional<CardKey>(CardKey{*customer, *group});
}

// Each row takes the key of its number's one AR-direct entry; the others keep Null.
dao::Status ResolveKeys(dao::Database& summaryDb, const QString& site, const QString& table) {
  auto rows = summaryDb.openRecordset(table);
  if (!rows) return rows.error();
  while (!rows->eof()) {
    dao::Result<dao::Value> number = rows->value(QStringLiteral("NumberTRN"));
    if (!number) return number.error();
    dao::Result<std::optional<CardKey>> entry = OneEntryOnCard(summaryDb, site, *number);
    if (!entry) return entry.error();
    if (*entry) {
      if (dao::Status s = rows->edit(); !s) return s;
      if (dao::Status s =
              SetColumns(*rows, {{"CustomerCode", (*entry)->customer}, {"GroupProduct", (*entry)->group}});
          !s)
        return s;
      if (dao::Status s = rows->update(); !s) return s;
    }
    if (dao::Status s = rows->moveNext(); !s) return s;
  }
  return {};
}

}  // namespace

dao::Status KeepImportPendingLayout(dao::Database& summaryDb, const QString& siteSuffix) {
  const QString table = ImportPendingTableName(siteSuffix);
  dao::Result<dao::TableDef> def = summaryDb.tableDef(table);
  if (!def) {
    if (def.error().code == dao::ErrorCode::NoSuchTable) return {};
    return def.error();
  }
  std::vector<const database::FieldDef*> missing;
  for (const database::FieldDef& field : database::ImportPendingLayout().fields) {
    if (def->field(field.name)) continue;
    // Only text columns came after the first layout; a table without its Stage is none of ours.
    if (field.type != dao::FieldType::Text) return dao::makeError(dao::ErrorCode::NoSuchField, field.name);
    missing.push_back(&field);
  }
  if (missing.empty()) return {};
  dao::Result<dao::Transaction> tx = summaryDb.beginTransaction();
  if (!tx) return tx.error();
  for (const database::FieldDef* field : missing) {
    const QString added =
        QStringLiteral("Alter Table [%1] Add Column [%2] Text(%3)").arg(table, field->name).arg(field->size);
    if (dao::Status s = summaryDb.execute(added); !s) return s;
  }
  if (dao::Status s = ResolveKeys(summaryDb, siteSuffix, table); !s) return s;
  return tx->commit();
}

}  // namespace si::ar
