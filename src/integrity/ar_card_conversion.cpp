/*
 * Brings the AR tables of the summary database to the current layout. ConvertOutletARCardTables
 * finds each old per-outlet card table by its name prefix, takes the customer code from the name
 * with CustomerCodeOfOldCardTable, and has MoveOldTable copy its rows through CopyRow into the
 * single card table before dropping it. ConvertARSummaryToGroupProduct reworks the summary's
 * indexes and, through FillGeneral over kGroupColumns, puts the "$General$" group into rows that
 * lack one. Each step first checks what is already there (a table, an index, a "$General$" row),
 * so a second run changes nothing.
 */
#include "integrity/ar_card_conversion.h"

#include <array>

#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "database/layouts/ar_layouts.h"
#include "integrity/log.h"

namespace si::integrity {

namespace {

// Written into empty product-group columns, and also looked for in the summary to tell whether
// that fill has already been done.
const QString kGeneral = QStringLiteral("$General$");

// AsIs copies the stored value unchanged; KeyText stores it as text through ar::KeyText, and is
// used only for the two document-number columns.
enum class Copy { AsIs, KeyText };

struct CopiedField {
  const char* name;
  Copy copy;
};

// The fields an old per-outlet table gives the new AR card row, in this order; CustomerCode comes from
// the table's name.
constexpr std::array<CopiedField, 11> kCopiedFields{{
    {"ServerConfirmNumber", Copy::AsIs},
    {"DateTRN", Copy::AsIs},
    {"NumberTRN", Copy::KeyText},
    {"TypeOfTRN", Copy::AsIs},
    {"ReferenceNumber", Copy::KeyText},
    {"SalesAmount", Copy::AsIs},
    {"PaymentAmount", Copy::AsIs},
    {"CreditNoteAmount", Copy::AsIs},
    {"DebetNoteAmount", Copy::AsIs},
    {"TaxAmount", Copy::AsIs},
    {"CreditTerm", Copy::AsIs},
}};

// Appends one card row from the source's current row in a fixed order: addNew, each listed field,
// then CustomerCode, then update. Any failure other than a missing column is returned at once.
dao::Status CopyRow(const dao::Recordset& source, dao::Recordset& card, const QString& customerCode) {
  if (dao::Status s = card.addNew(); !s) return s;
  for (const CopiedField& field : kCopiedFields) {
    const QString name = QString::fromLatin1(field.name);
    dao::Result<dao::Value> value = source.value(name);
    // An old table without the column leaves it empty on the card.
    if (!value && value.error().code == dao::ErrorCode::NoSuchField) continue;
    if (!value) return value.error();
    const dao::Value stored = field.copy == Copy::KeyText ? dao::Value::text(ar::KeyText(*value)) : *value;
    if (dao::Status s = card.setValue(name, stored); !s) return s;
  }
  // CustomerCode is set last and from the table name, since no listed field carries it.
  if (dao::Status s = card.setValue(QStringLiteral("CustomerCode"), dao::Value::text(customerCode)); !s) return s;
  return card.update();
}

// One old table onto the card and dropped, all or nothing.
dao::Status MoveOldTable(dao::Database& db, const QString& cardTable, const QString& oldTable,
                         const QString& customerCode) {
  dao::Result<dao::Transaction> move = db.beginTransaction();
  if (!move) return move.error();
  dao::Result<dao::Recordset> card = db.openRecordset(cardTable);
  if (!card) return card.error();
  {
    dao::Result<dao::Recordset> source = db.openRecordset(oldTable);
    if (!source) return source.error();
    while (!source->eof()) {
      if (dao::Status s = CopyRow(*source, *card, customerCode); !s) return s;
      if (dao::Status s = source->moveNext(); !s) return s;
    }
    // Both recordsets are closed before the drop, so neither holds the old table or the card open
    // while the old table is removed and the transaction commits.
    source->close();
  }
  card->close();
  if (dao::Status s = db.dropTable(oldTable); !s) return s;
  return move->commit();
}

// Creates the card table only when it is absent; an existing table is kept with whatever layout it
// already has.
dao::Status EnsureTable(dao::Database& db, const QString& table) {
  dao::Result<bool> exists = db.tableExists(table);
  if (!exists) return exists.error();
  if (*exists) return {};
  return database::CreateARCardTable(db, table);
}

// The product-group columns of the AR tables: the card and the summary, and their pending twins,
// whose rows an older station saved the same way.
struct GroupColumn {
  // Each entry names its table through the site suffix, so the same list serves every site.
  QString (*table)(const QString& siteSuffix);
  const char* column;
};
constexpr std::array<GroupColumn, 4> kGroupColumns{{
    {&ar::ARSummaryTableName, "GroupProductCode"},
    {&ar::ARCardTableName, "GroupProduct"},
    {&ar::PendingARSummaryTableName, "GroupProductCode"},
    {&ar::PendingARCardTableName, "GroupProduct"},
}};

// Every row of `table` whose `column` holds no product group (empty, blanks or missing) gets "$General$".
// A table that was never made (a site without pending credit notes) has nothing to fill.
dao::Status FillGeneral(dao::Database& db, const QString& table, const QString& column) {
  dao::Result<bool> exists = db.tableExists(table);
  if (!exists) return exists.error();
  if (!*exists) return {};
  dao::Query query(table);
  (void)query.column(column);
  query.where("Len(Trim({0})) = 0 Or {0} Is Null");
  // A dynaset is opened because each matching row is edited in place, one at a time, with edit,
  // setValue and update.
  dao::Result<dao::Recordset> rows = db.openRecordset(query, dao::RecordsetType::Dynaset);
  if (!rows) return rows.error();
  while (!rows->eof()) {
    if (dao::Status s = rows->edit(); !s) return s;
    if (dao::Status s = rows->setValue(column, dao::Value::text(kGeneral)); !s) return s;
    if (dao::Status s = rows->update(); !s) return s;
    if (dao::Status s = rows->moveNext(); !s) return s;
  }
  return {};
}

dao::Status AppendPlainIndex(dao::TableDef& def, const QString& name, const QString& column) {
  dao::Index index = def.createIndex(name);
  index.addField(column);
  return def.appendIndex(index);
}

}  // namespace

// Example: "DetailARCardOutletC001ABC" with siteSuffix " ABC " gives the tail "C001ABC" and the
// trimmed site "ABC". The tail ends with that site, so the result is "C001". With an empty or
// non-matching suffix the last three characters are dropped instead, which gives "C001" here too.
// A tail of "ABC" alone gives empty, as does any tail of three characters or fewer.
QString CustomerCodeOfOldCardTable(const QString& tableName, const QString& siteSuffix) {
  const QString prefix = QString::fromLatin1(kOldOutletCardPrefix);
  // indexOf takes the first occurrence of the prefix, so anything before it in the name is
  // ignored.
  const int at = tableName.indexOf(prefix);
  if (at < 0) return {};
  const QString tail = tableName.mid(at + prefix.size());
  const QString site = siteSuffix.trimmed();
  if (!site.isEmpty() && tail.size() > site.size() && tail.endsWith(site)) return tail.left(tail.size() - site.size());
  if (tail.size() <= 3) return {};
  return tail.left(tail.size() - 3);
}

dao::Status ConvertOutletARCardTables(dao::Database& summaryDb, const QString& siteSuffix,
                                      platform::WaitWindow& wait) {
  const QString cardTable = ar::ARCardTableName(siteSuffix);
  if (dao::Status s = EnsureTable(summaryDb, cardTable); !s) {
    qCWarning(lcIntegrity).noquote() << "the AR card" << cardTable << "cannot be made:" << s.error().description;
    return s;
  }
  dao::Result<QStringList> names = summaryDb.tableNames();
  if (!names) return names.error();
  // Is assigned only on failure: a later table that converts does not clear an earlier failure,
  // and it stays a success when no table fails.
  dao::Status last;
  for (const QString& name : *names) {
    if (!name.contains(QLatin1String(kOldOutletCardPrefix))) continue;
    const QString customerCode = CustomerCodeOfOldCardTable(name, siteSuffix);
    // A name that yields no code is logged and left in place, so it is met again at the next
    // start-up.
    if (customerCode.isEmpty()) {
      qCWarning(lcIntegrity).noquote() << "old AR card table" << name << "names no customer; left as it is";
      continue;
    }
    wait.setCaption(QStringLiteral("Verify Customer : ") + customerCode);
    if (dao::Status s = MoveOldTable(summaryDb, cardTable, name, customerCode); !s) {
      qCWarning(lcIntegrity).noquote() << "old AR card table" << name
                                       << "not converted:" << s.error().description;
      last = s;
    }
  }
  // The caption is reset after the loop whether or not any table was moved.
  wait.setCaption(QStringLiteral("Wait a momment, establish NetWork..."));
  return last;
}

dao::Status ConvertARSummaryToGroupProduct(dao::Database& summaryDb, const QString& siteSuffix) {
  const QString summaryTable = ar::ARSummaryTableName(siteSuffix);
  dao::Result<dao::TableDef> def = summaryDb.tableDef(summaryTable);
  if (!def && def.error().code == dao::ErrorCode::NoSuchTable) {
    qCInfo(lcIntegrity).noquote() << "nothing to convert yet:" << summaryTable << "does not exist";
    return {};
  }
  if (!def) return def.error();
  // Only a primary Ndex is replaced, so this runs once. The replacement comes from
  // AppendPlainIndex on OutletCode, letting an outlet hold one summary row per product group.
  const std::optional<dao::Index> ndex = def->index(QStringLiteral("Ndex"));
  if (ndex && ndex->primary) {
    if (dao::Status s = def->deleteIndex(QStringLiteral("Ndex")); !s) return s;
    if (dao::Status s = AppendPlainIndex(*def, QStringLiteral("Ndex"), QStringLiteral("OutletCode")); !s) return s;
  }

  // Looks for one summary row already holding "$General$". Finding one means the fill was done,
  // and it is skipped for all four tables.
  dao::Result<dao::Recordset> general = summaryDb.openRecordset(
      dao::Query(summaryTable).where("GroupProductCode = ?", {dao::Value::text(kGeneral)}).firstRow(),
      dao::RecordsetType::Snapshot);
  if (!general) return general.error();
  if (general->eof()) {
    // The four tables are filled inside one transaction; the first failure returns before the
    // commit.
    dao::Result<dao::Transaction> fill = summaryDb.beginTransaction();
    if (!fill) return fill.error();
    for (const GroupColumn& group : kGroupColumns) {
      if (dao::Status s = FillGeneral(summaryDb, group.table(siteSuffix), QString::fromLatin1(group.column));
          !s) {
        return s;
      }
    }
    if (dao::Status s = fill->commit(); !s) return s;
  }

  // The definition is read again after the changes above, and Ndex2 is added only when it is not
  // already there.
  dao::Result<dao::TableDef> after = summaryDb.tableDef(summaryTable);
  if (!after) return after.error();
  if (after->index(QStringLiteral("Ndex2"))) return {};
  return AppendPlainIndex(*after, QStringLiteral("Ndex2"), QStringLiteral("SalesmanCode"));
}

}  // namespace si::integrity
