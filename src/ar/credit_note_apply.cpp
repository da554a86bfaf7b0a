/*
 * Applies one credit note to one open invoice on a site's AR card, inside the caller's
 * transaction. BookCreditNote finds the invoice's earliest row through SelectInvoice, keeps its
 * keys and product group, and credits that row with UpdateInvoiceRow. It then reselects every row
 * with the same NumberTRN, so RoundedBalance can sum a balance that already includes the credit.
 * AppendEntry writes the note's own entry, the note's archive member moves an invoice whose
 * balance reached 0.00 or below, and CreditSummary credits the outlet's summary row. A failing
 * step returns its error and writes nothing further.
 */
#include "ar/credit_note_apply.h"

#include "ar/ar_tables.h"
#include "ar/booking.h"
#include "ar/invoice_lookup.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "text/money.h"

namespace si::ar {

namespace {

// The invoice rows of the note: every row of the customer and confirmation number (and, once the
// invoice row is known, its NumberTRN) that the rule admits, in DateTRN, NumberTRN order.
dao::Result<dao::Recordset> SelectInvoice(dao::Database& summaryDb, const QString& cardTable,
                                          const CreditNoteBooking& b, const dao::Value* numberTRN) {
  // The confirmation number is bound as a single, the same type that AppendEntry writes to
  // ServerConfirmNumber.
  const dao::Value customer = dao::Value::text(b.customerCode);
  const dao::Value number = dao::Value::single(*b.confirmNumber);
  dao::Query query(cardTable);
  const bool byType = b.rule == CreditNoteInvoiceRule::OpenInvoiceType;
  // There are four queries: given numberTRN, the rows are narrowed to that invoice number, and the
  // rule picks either TypeOfTRN 9 or 16 or a positive SalesAmount.
  if (numberTRN && byType) {
    query.where(
        "CustomerCode = ? And NumberTRN = ? And ServerConfirmNumber = ? And (TypeOfTRN = 9 Or TypeOfTRN = "
        "16)",
        {customer, *numberTRN, number});
  } else if (numberTRN) {
    query.where("CustomerCode = ? And NumberTRN = ? And ServerConfirmNumber = ? And SalesAmount > 0",
                {customer, *numberTRN, number});
  } else if (byType) {
    query.where("CustomerCode = ? And ServerConfirmNumber = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)",
                {customer, number});
  } else {
    query.where("CustomerCode = ? And ServerConfirmNumber = ? And SalesAmount > 0", {customer, number});
  }
  // This order makes the first row the earliest invoice row, and that is the row BookCreditNote
  // credits.
  query.orderBy("DateTRN, NumberTRN");
  return summaryDb.openRecordset(query, dao::RecordsetType::Dynaset);
}

// The invoice's OpenBalance over its rows, to the cent; a row whose SalesAmount is below 0 counts nothing.
dao::Result<double> RoundedBalance(dao::Recordset& rows) {
  double balance = 0;
  for (; !rows.eof();) {
    double v[5];
    const char* names[5] = {"SalesAmount", "TaxAmount", "DebetNoteAmount", "PaymentAmount",
                            "CreditNoteAmount"};
    for (int i = 0; i < 5; ++i) {
      dao::Result<double> amount = AmountOf(rows, QString::fromLatin1(names[i]));
      if (!amount) return amount.error();
      v[i] = *amount;
    }
    // Each row adds sales plus tax plus debit note, less payments and credit notes; for example
    // 100 + 10 + 0 - 60 - 50 gives 0, which settles. Only under OpenInvoiceType can a selected row
    // have SalesAmount below 0.
    if (v[0] >= 0) balance += v[0] + v[1] + v[2] - v[3] - v[4];
    if (dao::Status s = rows.moveNext(); !s) return s.error();
  }
  // The sum is rounded once, not row by row, so a Double remainder far below a cent rounds to
  // 0.00.
  return si::text::Cents(balance);
}

dao::Status UpdateInvoiceRow(dao::Recordset& invoice, const CreditNoteBooking& b) {
  // The credit adds to what the row already holds: 20.10 credited before plus a note of 5.05
  // stores 25.15.
  dao::Result<double> credited = AmountOf(invoice, QStringLiteral("CreditNoteAmount"));
  if (!credited) return credited.error();
  if (dao::Status s = invoice.edit(); !s) return s;
  if (dao::Status s = invoice.setValue(QStringLiteral("CreditNoteAmount"),
                                       dao::Value::dbl(si::text::Cents(*credited + b.amount)));
      !s) {
    return s;
  }
  const std::pair<const char*, const dao::Value&> documents[] = {
      {"DocumentName", b.documentName}, {"DocumentNote", b.documentNote}, {"PaymentDate", b.paymentDate}};
  // Document columns the card lacks are skipped rather than failing the note.
  for (const auto& [name, value] : documents) {
    if (dao::Status s = SetOptionalColumn(invoice, QString::fromLatin1(name), value); !s) return s;
  }
  return invoice.update();
}

struct InvoiceKeys {
  dao::Value dateTRN;
  dao::Value numberTRN;
  dao::Value customerCode;
};

// The entry copies the invoice's DateTRN, NumberTRN and CustomerCode, so it stands under the same
// invoice, and it carries the note's amount only in CreditNoteAmount.
dao::Status AppendEntry(dao::Database& summaryDb, const QString& cardTable, const InvoiceKeys& keys,
                        const CreditNoteBooking& b) {
  dao::Result<dao::Recordset> card = summaryDb.openRecordset(cardTable);
  if (!card) return card.error();
  if (dao::Status s = card->addNew(); !s) return s;
  const std::pair<const char*, dao::Value> columns[] = {
      {"DateTRN", keys.dateTRN},
      {"NumberTRN", keys.numberTRN},
      {"CustomerCode", keys.customerCode},
      {"ServerConfirmNumber", dao::Value::single(*b.confirmNumber)},
      {"TypeOfTRN", b.typeOfTRN},
      {"SalesAmount", dao::Value::dbl(0)},
      {"PaymentAmount", dao::Value::dbl(0)},
      {"DebetNoteAmount", dao::Value::dbl(0)},
      {"TaxAmount", dao::Value::dbl(0)},
      {"CreditNoteAmount", dao::Value::dbl(b.amount)},
      {"CreditTerm", dao::Value::integer(0)},
  };
  for (const auto& [name, value] : columns) {
    if (dao::Status s = card->setValue(QString::fromLatin1(name), value); !s) return s;
  }
  const std::pair<const char*, const dao::Value&> documents[] = {{"ReferenceNumber", b.referenceNumber},
                                                                 {"DocumentName", b.documentName},
                                                                 {"DocumentNote", b.documentNote},
                                                                 {"PaymentDate", b.paymentDate}};
  // Unlike a payment entry, this entry is still written to a card that lacks the document columns.
  for (const auto& [name, value] : documents) {
    if (dao::Status s = SetOptionalColumn(*card, QString::fromLatin1(name), value); !s) return s;
  }
  return card->update();
}

// The outlet's summary row of the invoice's product group takes the amount and, when the invoice was
// settled, one invoice fewer; a row that reaches 0 invoices stays.
dao::Status CreditSummary(dao::Database& summaryDb, const QString& siteSuffix, const CreditNoteBooking& b,
                          const QString& group, bool settled) {
  const QString table = ARSummaryTableName(siteSuffix);
  dao::Result<dao::Recordset> row =
      summaryDb.openRecordset(dao::Query(table)
                                  .where("OutletCode = ? And GroupProductCode = ?",
                                         {dao::Value::text(b.customerCode), dao::Value::text(group)})
                                  .orderBy("OutletCode")
                                  .firstRow(),
                              dao::RecordsetType::Dynaset);
  // A missing table, like an empty result, is logged and passes, while any other error fails the
  // note.
  if (!row && row.error().code != dao::ErrorCode::NoSuchTable) return row.error();
  if (!row || row->eof()) {
    qCInfo(lcAR).noquote() << "no AR summary row for outlet" << b.customerCode << "and product group" << group
                           << "; the credit note is booked without it";
    return {};
  }
  dao::Result<dao::Value> invoices = row->value(QStringLiteral("NumberOfInvoice"));
  if (!invoices) return invoices.error();
  dao::Result<dao::Value> credited = row->value(QStringLiteral("CreditNoteAmount"));
  if (!credited) return credited.error();
  const dao::Result<qint64> held = InvoiceCountOf(*invoices);
  if (!held) return held.error();
  if (dao::Status s = row->edit(); !s) return s;
  // Example: 4 invoices and a settling note leave 3, and CreditNoteAmount 30.00 plus a note of
  // 12.50 becomes 42.50.
  const qint64 count = *held - (settled ? 1 : 0);
  if (dao::Status s = row->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(count)); !s)
    return s;
  if (dao::Status s = row->setValue(QStringLiteral("CreditNoteAmount"),
                                    dao::Value::dbl(si::text::Cents(NumberOr0(*credited) + b.amount)));
      !s) {
    return s;
  }
  return row->update();
}

}  // namespace

dao::Result<CreditNoteBooked> BookCreditNote(ARContext& ctx, SlotFiles& files, const CreditNoteBooking& b) {
  // Without a confirmation number nothing can match, so the note is reported as not found and
  // nothing is written.
  if (!b.confirmNumber) return CreditNoteBooked{};
  const QString site = ctx.siteSuffix();
  const QString cardTable = ARCardTableName(site);
  dao::Result<dao::Recordset> found = SelectInvoice(files.summaryDb, cardTable, b, nullptr);
  if (!found) {
    // A card table that does not exist holds no invoice, so the note is not found and nothing is
    // written.
    if (found.error().code == dao::ErrorCode::NoSuchTable) return CreditNoteBooked{};
    return found.error();
  }
  if (found->eof()) return CreditNoteBooked{};

  // The keys are read before the row is edited, while the recordset still stands on the invoice
  // row.
  InvoiceKeys keys;
  const std::pair<const char*, dao::Value*> kept[] = {
      {"DateTRN", &keys.dateTRN}, {"NumberTRN", &keys.numberTRN}, {"CustomerCode", &keys.customerCode}};
  for (const auto& [name, value] : kept) {
    dao::Result<dao::Value> read = found->value(QString::fromLatin1(name));
    if (!read) return read.error();
    *value = *read;
  }
  // The summary takes the note where the card does: the invoice row's group, not the one the note names.
  dao::Result<QString> summaryGroup = CreditedGroupOf(*found);
  if (!summaryGroup) return summaryGroup.error();
  // The invoice row takes the credit first, so the balance summed below already includes this
  // note.
  if (dao::Status s = UpdateInvoiceRow(*found, b); !s) return s.error();

  // The reselect covers every row with the invoice's NumberTRN, not only the row just credited.
  dao::Result<dao::Recordset> rows = SelectInvoice(files.summaryDb, cardTable, b, &keys.numberTRN);
  if (!rows) return rows.error();
  dao::Result<double> balance = RoundedBalance(*rows);
  if (!balance) return balance.error();
  if (dao::Status s = AppendEntry(files.summaryDb, cardTable, keys, b); !s) return s.error();

  // A balance of exactly 0.00 settles, and so does an over-credited invoice whose balance is
  // negative.
  const bool settled = *balance <= 0;
  if (settled) {
    // The member chosen by the prepare step receives both files, the slot's year, the working date
    // and the openers' layouts, and its failure fails the note.
    ArchiveFiles archive{files.summaryDb, files.historyDb, files.year, ctx.workingDate, &ctx.openers.layouts()};
    if (dao::Status s =
            b.archive(archive, cardTable, b.customerCode, keys.numberTRN.toTextOr(), *b.confirmNumber);
        !s)
      return s.error();
  }
  // The summary is credited whether or not the invoice settled; settling only lowers its invoice
  // count.
  if (dao::Status s = CreditSummary(files.summaryDb, site, b, *summaryGroup, settled); !s) return s.error();
  return CreditNoteBooked{true, settled};
}

}  // namespace si::ar
