#include "ar/resent_ar_lines.h"

#include <cstdint>
#include <optional>

#include "ar/ar_tables.h"
#include "ar/request_record.h"
#include "ar/slot_files.h"
#include "dao/open_or_create.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "database/layouts/ar_layouts.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::ar {

namespace {

// ResentARLineMessage positions.
constexpr int kConfirm = 1, kDate = 21, kNumber = 41, kCustomer = 61, kKind = 81, kReference = 101,
              kTax = 121, kCreditTerm = 141, kGroup = 161, kArchiveYear = 181, kAmount = 201;

// The kind as the card's kind column holds it (a whole number, ties to even): the road a line takes and
// the kind it is stored under are that one value. None for a number no kind column holds.
std::optional<std::int16_t> KindOf(const RequestRecord& r) {
  return si::text::ToInt16(r.number(kKind));
}

dao::Error NoNumber(const char* what) {
  return dao::describedError(dao::ErrorCode::DataTypeConversion,
                             QStringLiteral("The %1 is no number.").arg(QLatin1String(what)));
}

// The line's keys, checked before anything is looked up.
struct LineKeys {
  double day = 0;
  double confirmNumber = 0;
};

dao::Result<LineKeys> KeysOf(const RequestRecord& r) {
  const auto day = r.strictNumber(kDate);
  if (!day) return NoNumber("day number");
  // Read as every request reads an invoice's key, so the row is found by the requests that follow.
  const auto confirm = r.confirmNumber(kConfirm);
  if (!confirm) return NoNumber("confirmation number");
  return LineKeys{*day, *confirm};
}

// Whether the selection finds a row; a missing table holds none.
dao::Result<bool> Holds(dao::Database& db, const dao::Query& query) {
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows.ok()) {
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return false;
    return rows.error();
  }
  const bool found = !rows->eof();
  rows->close();
  return found;
}

dao::Query CardSelection(const QString& table, const RequestRecord& r, const LineKeys& keys,
                         ResentLineKind kind) {
  dao::Query query(table);
  if (kind == ResentLineKind::Sales) {
    query.where("DateTRN = ? And NumberTRN = ? And ServerConfirmNumber = ?",
                {dao::Value::date(keys.day), r.stored(kNumber), dao::Value::single(keys.confirmNumber)});
  } else {
    query.where("DocumentNote = ? And ReferenceNumber = ?", {r.stored(kReference), r.stored(kNumber)});
  }
  return query.firstRow();
}

dao::Query ArchiveSelection(const QString& table, const RequestRecord& r, const LineKeys& keys,
                            ResentLineKind kind) {
  dao::Query query(table);
  if (kind == ResentLineKind::Sales) {
    query.where("DateInv = ? And NumberInv = ? And ServerConfirmNumber = ?",
                {dao::Value::date(keys.day), r.stored(kNumber), dao::Value::single(keys.confirmNumber)});
  } else {
    query.where("NumberInv = ? And ReferenceNumber = ?", {r.stored(kReference), r.stored(kNumber)});
  }
  return query.firstRow();
}

// The archive of the year field 181 names, opened read only; none for a field that names no year, a
// missing file or, in the booking, a missing table: not archived. An archive made before the payment
// columns has no ReferenceNumber, which an other line is looked up by: read as blank, it holds no match.
struct Archive {
  std::optional<dao::Database> file;
  QString table;
  bool hasReference = true;

  bool searchedFor(ResentLineKind kind) const { return file && (kind == ResentLineKind::Sales || hasReference); }
};

dao::Result<Archive> ArchiveOf(ARContext& ctx, const RequestRecord& r) {
  const QString year = r.text(kArchiveYear);
  const auto named = database::YearNamedBy(year);
  if (!named) return Archive{};
  auto file = ctx.openers.OpenFileHistoryOfYear(year, database::YearFilePurpose::Read);
  if (!file.ok()) return file.error();
  Archive archive{*file, ARCardArchiveTableName(ARCardTableName(ctx.siteSuffix()), *named)};
  if (!archive.file) return archive;
  auto def = archive.file->tableDef(archive.table);
  if (def.ok()) {
    archive.hasReference = def->field(QStringLiteral("ReferenceNumber")).has_value();
  } else if (def.error().code != dao::ErrorCode::NoSuchTable) {
    return def.error();
  }
  return archive;
}

dao::Status AppendCardRow(dao::Database& summaryDb, const QString& table, const RequestRecord& r,
                          const LineKeys& keys, ResentLineKind kind) {
  auto card =
      dao::openOrCreate(summaryDb, table, [&] { return database::CreateARCardTable(summaryDb, table); });
  if (!card) return card.error();
  if (dao::Status s = card->addNew(); !s) return s;
  const bool sales = kind == ResentLineKind::Sales;
  const dao::Value day = dao::Value::date(keys.day);
  const double amount = r.amount(kAmount);
  const std::optional<std::int16_t> otherKind = KindOf(r);
  // A kind beyond the column is handed over as read, for the column to refuse.
  const dao::Value storedKind = sales       ? dao::Value::integer(9)
                                : otherKind ? dao::Value::integer(*otherKind)
                                            : dao::Value::dbl(r.number(kKind));
  if (dao::Status s = SetColumns(
          *card, {{"ServerConfirmNumber", dao::Value::single(keys.confirmNumber)},
                  {"DateTRN", day},
                  {"NumberTRN", r.stored(sales ? kNumber : kReference)},
                  {"CustomerCode", r.stored(kCustomer)},
                  {"TypeOfTRN", storedKind},
                  {"ReferenceNumber", r.stored(sales ? kReference : kNumber)},
                  {"DocumentName", dao::Value::text(sales ? QStringLiteral(" ") : QStringLiteral("Sales"))},
                  {"DocumentNote", sales ? dao::Value::text(QStringLiteral(" ")) : r.stored(kReference)},
                  {"SalesAmount", dao::Value::dbl(sales ? amount : 0)},
                  {"PaymentAmount", dao::Value::dbl(0)},
                  {"CreditNoteAmount", dao::Value::dbl(sales ? 0 : amount)},
                  {"DebetNoteAmount", dao::Value::dbl(0)},
                  {"TaxAmount", dao::Value::dbl(r.amount(kTax))},
                  {"CreditTerm", dao::Value::dbl(r.number(kCreditTerm))},
                  {"GiroAccepted", dao::Value::dbl(0)},
                  {"GiroNumber", dao::Value::text(QStringLiteral(" "))},
                  {"GiroDueDate", day}});
      !s) {
    card->cancelUpdate();
    return s;
  }
  if (dao::Status s = SetOptionalColumn(*card, QStringLiteral("GroupProduct"), r.stored(kGroup)); !s) {
    card->cancelUpdate();
    return s;
  }
  return card->update();
}

// A text of the summary row that is there but blank becomes one blank; a Null or a code stays.
dao::Status OneBlankIfBlank(dao::Recordset& row, const char* field) {
  dao::Result<dao::Value> current = row.value(QString::fromLatin1(field));
  if (!current) return current.error();
  if (current->isNull() || !text::Trim(current->toTextOr()).isEmpty()) return {};
  return row.setValue(QString::fromLatin1(field), dao::Value::text(QStringLiteral(" ")));
}

dao::Status AddToSummary(dao::Database& summaryDb, const QString& table, const RequestRecord& r,
                         ResentLineKind kind) {
  dao::Result<dao::Recordset> row = EditSummaryRow(summaryDb, table, r.stored(kCustomer), r.stored(kGroup));
  if (!row) return row.error();
  dao::Result<dao::Value> invoices = row->value(QStringLiteral("NumberOfInvoice"));
  if (!invoices) return invoices.error();
  const dao::Result<qint64> held = InvoiceCountOf(*invoices);
  if (!held) return held.error();
  dao::Status s = SetColumns(
      *row, {{"OutletCode", r.stored(kCustomer)}, {"NumberOfInvoice", dao::Value::integer(*held + 1)}});
  for (const char* field : {"SubRouteCode", "SalesmanCode", "OutletType"}) {
    if (s) s = OneBlankIfBlank(*row, field);
  }
  if (s) s = AddTo(*row, "TaxAmount", r.amount(kTax));
  if (s)
    s = AddTo(*row, kind == ResentLineKind::Sales ? "SalesAmount" : "CreditNoteAmount", r.amount(kAmount));
  if (!s) {
    row->cancelUpdate();
    return s;
  }
  return row->update();
}

}  // namespace

ResentLineKind ResentLineKindOf(const QString& message) {
  return KindOf(RequestRecord(message)) == 9 ? ResentLineKind::Sales : ResentLineKind::Other;
}

ARBooking PrepareResentARLine(ARContext& ctx, int slot, const QString& message, ResentLineKind kind) {
  const RequestRecord r(message);
  auto keys = KeysOf(r);
  if (!keys) return ARBooking::Ended(AROutcome::Failed(keys.error()));
  auto summary = SlotSummary(ctx, slot);
  if (!summary) return ARBooking::Ended(AROutcome::Failed(summary.error()));
  auto archive = ArchiveOf(ctx, r);
  if (!archive) return ARBooking::Ended(AROutcome::Failed(archive.error()));
  dao::Database db = *summary;
  // What is held is looked up inside the booking: a line sent twice in one group is stored once.
  return {std::nullopt,
          db,
          {},
          [db, r, keys = *keys, kind, archive = *archive,
           site = ctx.siteSuffix()]() mutable -> dao::Result<AROutcome> {
            const bool sales = kind == ResentLineKind::Sales;
            const QString card = ARCardTableName(site);
            const QString pendingCard = PendingARCardTableName(site);
            auto held = Holds(db, CardSelection(card, r, keys, kind));
            if (held && !*held && archive.searchedFor(kind))
              held = Holds(*archive.file, ArchiveSelection(archive.table, r, keys, kind));
            if (held && !*held && !sales) held = Holds(db, CardSelection(pendingCard, r, keys, kind));
            if (!held) return held.error();
            if (*held) return AROutcome::Applied(0);
            if (dao::Status s = AppendCardRow(db, sales ? card : pendingCard, r, keys, kind); !s)
              return s.error();
            const QString summaryTable =
                sales ? ARSummaryTableName(site) : PendingARSummaryTableName(site);
            if (dao::Status s = AddToSummary(db, summaryTable, r, kind); !s) return s.error();
            return AROutcome::Applied(0);
          }};
}

}  // namespace si::ar
