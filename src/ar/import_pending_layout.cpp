/*
 * Upgrades the ImportPending table of SvrSumSI, and reports or removes its rows that hold no
 * AR-direct record. KeepImportPendingLayout adds the text columns a table lacks, in one
 * transaction. ResolveRecords then walks every row with a Null record half and, through
 * OneEntryOf, looks for the single AR-direct card entry (TypeOfTRN 16) that answers it.
 * CommandOfCardEntry rebuilds that entry's import command from the card, net of what
 * CarriedByEntries finds on its payment and note rows, and StoredRecordOf splits the command into
 * the two stored halves. UnsendableEntries and ForgetUnsendableEntries read and delete the rows
 * left unanswered, using the same Unanswered filter.
 */
#include "ar/import_pending_layout.h"

#include <cmath>
#include <optional>

#include "ar/ar_direct_record.h"
#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "database/layouts/ar_layouts.h"
#include "text/display_format.h"
#include "text/fixed_width.h"
#include "text/money.h"

namespace si::ar {

namespace {

constexpr int kARDirectEntry = 16;  // TypeOfTRN of the import's card rows
// The Stage value that sets Unsendable's glTookIt.
constexpr int kCallCyclePending = 2;

dao::Result<dao::Value> ValueOf(const dao::Recordset& rows, const char* column) {
  return rows.value(QString::fromLatin1(column));
}

// What the entry's payment and note rows carry of its paid and credited amounts: the payment writers
// add theirs to the entry's own row as well.
struct Carried {
  double payment = 0;
  double creditNote = 0;
};
dao::Result<Carried> CarriedByEntries(dao::Database& summaryDb, const QString& site,
                                      const dao::Value& customer, const dao::Value& number,
                                      const dao::Value& confirmNumber) {
  // Sums the rows of the same customer, number and confirmation number that are neither type 9 nor
  // 16 (a Null type counts in), so the AR-direct entry itself and any invoice row are left out.
  auto rows = summaryDb.openRecordset(
      dao::Query(ARCardTableName(site))
          .select({QStringLiteral("PaymentAmount"), QStringLiteral("CreditNoteAmount")})
          .where("CustomerCode = ? And NumberTRN = ? And ServerConfirmNumber = ? And (TypeOfTRN Is Null Or "
                 "(TypeOfTRN <> 9 And TypeOfTRN <> 16))",
                 {customer, number, confirmNumber}),
      dao::RecordsetType::Snapshot);
  if (!rows) return rows.error();
  Carried carried;
  for (; !rows->eof(); (void)rows->moveNext()) {
    dao::Result<dao::Value> payment = rows->value(0);
    dao::Result<dao::Value> creditNote = rows->value(1);
    if (!payment) return payment.error();
    if (!creditNote) return creditNote.error();
    // Null values count as 0, so a row with only a payment adds nothing to creditNote.
    carried.payment += NumberOr0(*payment);
    carried.creditNote += NumberOr0(*creditNote);
  }
  return carried;
}

// The command text that booked the card entry on which `card` stands, as the card holds it.
dao::Result<QString> CommandOfCardEntry(dao::Database& summaryDb, const QString& site,
                                        const dao::Recordset& card, const dao::Value& subRoute,
                                        const dao::Value& salesman) {
  // Indices used below: 1 NumberTRN, 3 CustomerCode, 4 CreditTerm, 5 SalesAmount, 6 TaxAmount, 7
  // PaymentAmount, 8 CreditNoteAmount, 9 GroupProduct, 10 ServerConfirmNumber.
  const char* columns[] = {"DateTRN",          "NumberTRN",    "ReferenceNumber",    "CustomerCode",
                           "CreditTerm",       "SalesAmount",  "TaxAmount",          "PaymentAmount",
                           "CreditNoteAmount", "GroupProduct", "ServerConfirmNumber"};
  dao::Value v[11];
  for (int i = 0; i < 11; ++i) {
    dao::Result<dao::Value> value = ValueOf(card, columns[i]);
    if (!value) return value.error();
    v[i] = *value;
  }
  dao::Result<Carried> carried = CarriedByEntries(summaryDb, site, v[3], v[1], v[10]);
  if (!carried) return carried.error();
  ImportedEntry e;
  e.date = v[0].toDoubleOr(0);
  e.number = v[1].toTextOr();
  e.reference = v[2].toTextOr();
  e.customer = v[3].toTextOr();
  e.subRoute = subRoute.toTextOr();
  e.term = text::CountText(NumberOr0(v[4]));
  e.salesman = salesman.toTextOr();
  e.tax = NumberOr0(v[6]);
  // gross is sales plus tax, in cents: 1000 + 100 gives 1100.
  e.gross = text::Cents(NumberOr0(v[5]) + e.tax);
  // The entry row's payment and credit include what the separate entries carry, so that amount is
  // taken off: a PaymentAmount of 400 with 400 carried gives 0.
  e.payment = text::CentsLeft(NumberOr0(v[7]), carried->payment);
  e.creditNote = text::CentsLeft(NumberOr0(v[8]), carried->creditNote);
  // CreditTerm is used twice: as text through CountText for term, and truncated to whole days for
  // creditTermDays, so 30.7 gives 30.
  e.creditTermDays = std::trunc(NumberOr0(v[4]));
  e.group = v[9].toTextOr();
  return ImportCommandOf(e);
}

// Whether the card holds a row of `number` that is not the entry's own (of its customer, under its
// confirmation number), of `customer` unless it is Null.
dao::Result<bool> OtherRowOnCard(dao::Database& summaryDb, const QString& site, const dao::Value& number,
                                 const dao::Value& customer, const dao::Value& entryCustomer,
                                 const dao::Value& entryConfirmNumber) {
  dao::Query query(ARCardTableName(site));
  // With no customer, any row of the number counts unless it has both the entry's customer and its
  // confirmation number; with a customer, only that customer's rows under another confirmation
  // number count.
  if (customer.isNull()) {
    query.where("NumberTRN = ? And (CustomerCode <> ? Or ServerConfirmNumber <> ?)",
                {number, entryCustomer, entryConfirmNumber});
  } else {
    query.where("NumberTRN = ? And CustomerCode = ? And ServerConfirmNumber <> ?",
                {number, customer, entryConfirmNumber});
  }
  // One row is enough to answer yes or no, so only the first row is fetched and the recordset is
  // closed at once.
  auto rows = summaryDb.openRecordset(query.select({QStringLiteral("NumberTRN")}).firstRow(),
                                      dao::RecordsetType::Snapshot);
  if (!rows) return rows.error();
  const bool found = !rows->eof();
  rows->close();
  return found;
}

// The one AR-direct entry of the row's number on the card, of its customer and group where it keeps
// them: its command text, customer and group. None when the card holds no such entry or several (a
// missing card holds none), or when the number (of the row's customer) has another entry, on the card
// or in the archives: the row may have been booked for that one.
struct CardEntry {
  QString command;
  dao::Value customer;
  dao::Value group;
};
dao::Result<std::optional<CardEntry>> OneEntryOf(dao::Database& summaryDb, const QString& site,
                                                 const std::vector<ArchiveTables::Table>& archives,
                                                 const dao::Recordset& kept) {
  dao::Value key[5];
  const char* columns[] = {"NumberTRN", "CustomerCode", "GroupProduct", "SubRouteCode", "SalesmanCode"};
  for (int i = 0; i < 5; ++i) {
    dao::Result<dao::Value> value = ValueOf(kept, columns[i]);
    if (!value) return value.error();
    key[i] = *value;
  }
  // A row that keeps its customer but no group (or the reverse) is searched by number alone, and a
  // Null customer is passed on, so the other-entry tests then span every customer.
  const bool keyed = !key[1].isNull() && !key[2].isNull();
  const dao::Value customer = keyed ? key[1] : dao::Value::null();
  dao::Query query(ARCardTableName(site));
  if (keyed) {
    query.where("NumberTRN = ? And TypeOfTRN = ? And CustomerCode = ? And GroupProduct = ?",
                {key[0], dao::Value::integer(kARDirectEntry), key[1], key[2]});
  } else {
    query.where("NumberTRN = ? And TypeOfTRN = ?", {key[0], dao::Value::integer(kARDirectEntry)});
  }
  // Two rows are enough to tell one entry from several.
  auto rows = summaryDb.openRecordset(query.firstRows(2), dao::RecordsetType::Snapshot);
  if (!rows) {
    // A card table that does not exist holds no entry, so the row stays unanswered instead of
    // failing.
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return std::optional<CardEntry>();
    return rows.error();
  }
  if (rows->eof()) return std::optional<CardEntry>();
  if (dao::Status s = rows->moveNext(); !s) return s.error();
  // Several entries answer none. After probing the second row, the recordset moves back so that
  // the values and the command below come from the one entry.
  if (!rows->eof()) return std::optional<CardEntry>();
  if (dao::Status s = rows->moveFirst(); !s) return s.error();
  dao::Result<dao::Value> entryCustomer = ValueOf(*rows, "CustomerCode");
  dao::Result<dao::Value> group = ValueOf(*rows, "GroupProduct");
  dao::Result<dao::Value> confirmNumber = ValueOf(*rows, "ServerConfirmNumber");
  for (const dao::Result<dao::Value>* read : {&entryCustomer, &group, &confirmNumber}) {
    if (!*read) return read->error();
  }
  dao::Result<bool> other = OtherRowOnCard(summaryDb, site, key[0], customer, *entryCustomer, *confirmNumber);
  // The archives are searched only when the card shows no other row; a failure from either test is
  // returned.
  if (other && !*other) other = HoldsInvoice(archives, key[0], customer);
  if (!other) return other.error();
  if (*other) return std::optional<CardEntry>();
  // Sub-route and salesman come from the pending row; everything else comes from the card entry.
  dao::Result<QString> command = CommandOfCardEntry(summaryDb, site, *rows, key[3], key[4]);
  if (!command) return command.error();
  return std::optional<CardEntry>(CardEntry{*command, *entryCustomer, *group});
}

dao::Result<UnsendableEntry> Unsendable(const dao::Recordset& kept) {
  dao::Result<dao::Value> number = ValueOf(kept, "NumberTRN");
  dao::Result<dao::Value> customer = ValueOf(kept, "CustomerCode");
  dao::Result<dao::Value> stage = ValueOf(kept, "Stage");
  for (const dao::Result<dao::Value>* read : {&number, &customer, &stage}) {
    if (!*read) return read->error();
  }
  // Number and customer are trimmed; glTookIt is true only when Stage equals kCallCyclePending.
  return UnsendableEntry{text::Trim(number->toTextOr()), text::Trim(customer->toTextOr()),
                         stage->toLongOr(0) == kCallCyclePending};
}

// The rows that keep no AR-direct record.
dao::Query Unanswered(const QString& table) {
  // A row missing either half counts as unanswered, so a half-filled row shows up here and is
  // rewritten or removed as a whole.
  return dao::Query(table).where("ARDirectRecord1 Is Null Or ARDirectRecord2 Is Null");
}

// Each row without a record takes it, and its key, from its number's one AR-direct entry, where there
// is one.
dao::Status ResolveRecords(dao::Database& summaryDb, const QString& site, const QString& table,
                           const std::vector<ArchiveTables::Table>& archives) {
  // Opened as a dynaset so that each row can be edited in place during the walk.
  auto rows = summaryDb.openRecordset(Unanswered(table), dao::RecordsetType::Dynaset);
  if (!rows) return rows.error();
  while (!rows->eof()) {
    dao::Result<std::optional<CardEntry>> entry = OneEntryOf(summaryDb, site, archives, *rows);
    if (!entry) return entry.error();
    // A row with no single answering entry is skipped and keeps its Nulls.
    if (*entry) {
      const auto [first, second] = StoredRecordOf((*entry)->command);
      if (dao::Status s = rows->edit(); !s) return s;
      // Customer and group are overwritten with the entry's values, which fills them in where the
      // row kept none.
      if (dao::Status s = SetColumns(*rows, {{"CustomerCode", (*entry)->customer},
                                             {"GroupProduct", (*entry)->group},
                                             {"ARDirectRecord1", dao::Value::text(first)},
                                             {"ARDirectRecord2", dao::Value::text(second)}});
          !s)
        return s;
      if (dao::Status s = rows->update(); !s) return s;
    }
    if (dao::Status s = rows->moveNext(); !s) return s;
  }
  return {};
}

}  // namespace

std::pair<QString, QString> StoredRecordOf(const QString& commandText) {
  // kImportRecordStart counts from 1, hence the -1 for QString::mid. Padding to kRecordWidth means
  // a short command still gives two halves, the second blank where the text ends early.
  const QString record =
      text::PadRight(commandText.mid(ardirect::kImportRecordStart - 1), ardirect::kRecordWidth);
  return {record.left(database::kImportRecordPart), record.mid(database::kImportRecordPart)};
}

QString CommandOfStoredRecord(const QString& first, const QString& second) {
  // Each half is padded back to kImportRecordPart, so the second half starts at a fixed offset
  // after the prefix.
  return QStringLiteral("@@SendingARDirectToARCard@@Direct") +
         text::PadRight(first, database::kImportRecordPart) +
         text::PadRight(second, database::kImportRecordPart);
}

dao::Status KeepImportPendingLayout(dao::Database& summaryDb, const QString& siteSuffix,
                                    const std::vector<ArchiveTables::Table>& archives) {
  const QString table = ImportPendingTableName(siteSuffix);
  dao::Result<dao::TableDef> def = summaryDb.tableDef(table);
  if (!def) {
    // A missing table is left alone and not created.
    if (def.error().code == dao::ErrorCode::NoSuchTable) return {};
    return def.error();
  }
  std::vector<const database::FieldDef*> missing;
  // Gaps are collected before any change, so a non-text gap fails with nothing altered.
  for (const database::FieldDef& field : database::ImportPendingLayout().fields) {
    if (def->field(field.name)) continue;
    // Only text columns came after the first layout; a table without its Stage is none of ours.
    if (field.type != dao::FieldType::Text) return dao::makeError(dao::ErrorCode::NoSuchField, field.name);
    missing.push_back(&field);
  }
  // A table already at the layout is not touched, and its unanswered rows are not resolved here
  // either: ResolveRecords runs only after columns are added.
  if (missing.empty()) return {};
  dao::Result<dao::Transaction> tx = summaryDb.beginTransaction();
  if (!tx) return tx.error();
  for (const database::FieldDef* field : missing) {
    const QString added =
        QStringLiteral("Alter Table [%1] Add Column [%2] Text(%3)").arg(table, field->name).arg(field->size);
    if (dao::Status s = summaryDb.execute(added); !s) return s;
  }
  // Records are resolved inside the same transaction, after the new columns exist, and everything
  // commits together.
  if (dao::Status s = ResolveRecords(summaryDb, siteSuffix, table, archives); !s) return s;
  return tx->commit();
}

dao::Result<std::vector<UnsendableEntry>> UnsendableEntries(dao::Database& summaryDb,
                                                            const QString& siteSuffix) {
  std::vector<UnsendableEntry> left;
  auto rows =
      summaryDb.openRecordset(Unanswered(ImportPendingTableName(siteSuffix)), dao::RecordsetType::Snapshot);
  if (!rows) {
    // A missing table gives an empty list, not an error.
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return left;
    return rows.error();
  }
  while (!rows->eof()) {
    dao::Result<UnsendableEntry> unsendable = Unsendable(*rows);
    if (!unsendable) return unsendable.error();
    // Every unanswered row is listed, whatever its Stage.
    left.push_back(*unsendable);
    if (dao::Status s = rows->moveNext(); !s) return s.error();
  }
  rows->close();
  return left;
}

dao::Status ForgetUnsendableEntries(dao::Database& summaryDb, const QString& siteSuffix) {
  auto rows =
      summaryDb.openRecordset(Unanswered(ImportPendingTableName(siteSuffix)), dao::RecordsetType::Dynaset);
  if (!rows) {
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return {};
    return rows.error();
  }
  while (!rows->eof()) {
    // Only rows matched by Unanswered are opened, so a row keeping both halves is never deleted.
    if (dao::Status s = rows->deleteRow(); !s) return s;
    if (dao::Status s = rows->moveNext(); !s) return s;
  }
  rows->close();
  return {};
}

}  // namespace si::ar
