#include "ar/settled_invoice_archive.h"

#include "ar/ar_tables.h"
#include "dao/open_or_create.h"
#include "dao/query.h"
#include "dao/transaction.h"
#include "database/layouts/ar_layouts.h"
#include "text/day_serial.h"
#include "text/money.h"

namespace si::ar {

namespace {

// What an invoice row keeps in the archive.
enum class InvoiceRowAmounts {
  AsOnRow,           // all five; its payment and note rows carry theirs again
  BeyondItsEntries,  // sales and tax, and of the other three what its payment and note rows do not carry
};

dao::Status CheckYear(const ArchiveFiles& files) {
  if (database::FourDigitYear(files.archiveYear) && files.archiveYear.size() == 4) return {};
  return dao::describedError(
      dao::ErrorCode::DataTypeConversion,
      QStringLiteral("The archive year '%1' is not a year of four digits.").arg(files.archiveYear));
}

dao::Result<dao::Recordset> OpenArchiveTable(ArchiveFiles& files, const QString& archiveTable) {
  if (files.layouts) {
    if (dao::Status kept = files.layouts->keep(files.historyDb, database::AgedTable::ARCardArchive, archiveTable);
        !kept)
      return kept.error();
  }
  return dao::openOrCreate(files.historyDb, archiveTable,
                           [&] { return database::CreateARCardArchiveTable(files.historyDb, archiveTable); });
}

// A card column that tables of older layouts may lack reads as missing.
dao::Result<dao::Value> CardValue(const dao::Recordset& card, const char* field) {
  dao::Result<dao::Value> value = card.value(QString::fromLatin1(field));
  if (!value && value.error().code == dao::ErrorCode::NoSuchField) return dao::Value();
  return value;
}

struct ArchivedAmounts {
  double sales = 0;
  double tax = 0;
  double payment = 0;
  double creditNote = 0;
  double debetNote = 0;
};

// What is left of an amount on the invoice row once its entries' part is taken off, to the cent: the
// noise of adding the same amounts in another order is no amount.
double Beyond(double onRow, double onEntries) {
  return text::CentsLeft(onRow, onEntries);
}

// Whether the card row is the invoice's own (a sales invoice, 9, or an AR-direct entry, 16) rather than
// one of its payment and note rows: told by its kind, as an AR-direct entry of tax alone has sales 0.
dao::Result<bool> IsInvoiceRow(const dao::Recordset& card) {
  dao::Result<dao::Value> kind = card.value(QStringLiteral("TypeOfTRN"));
  if (!kind) return kind.error();
  if (kind->isNull()) return false;
  const double type = NumberOr0(*kind);
  return type == 9 || type == 16;
}

// The paid, credited and debited amounts of the invoice's payment and note rows; the selection is back
// on its first row afterwards.
dao::Result<ArchivedAmounts> CarriedByEntries(dao::Recordset& card) {
  ArchivedAmounts carried;
  if (card.eof()) return carried;
  const char* names[3] = {"PaymentAmount", "CreditNoteAmount", "DebetNoteAmount"};
  double* sums[3] = {&carried.payment, &carried.creditNote, &carried.debetNote};
  while (!card.eof()) {
    dao::Result<bool> invoiceRow = IsInvoiceRow(card);
    if (!invoiceRow) return invoiceRow.error();
    if (!*invoiceRow) {
      for (int i = 0; i < 3; ++i) {
        dao::Result<dao::Value> value = card.value(QString::fromLatin1(names[i]));
        if (!value) return value.error();
        *sums[i] += NumberOr0(*value);
      }
    }
    if (dao::Status s = card.moveNext(); !s) return s.error();
  }
  if (dao::Status s = card.moveFirst(); !s) return s.error();
  return carried;
}

// `carried`: what the invoice's entries carry, taken off the first invoice row and then spent.
dao::Result<ArchivedAmounts> AmountsOf(const dao::Recordset& card, InvoiceRowAmounts rule,
                                       ArchivedAmounts& carried) {
  dao::Value values[5];
  const char* names[5] = {"SalesAmount", "TaxAmount", "PaymentAmount", "CreditNoteAmount", "DebetNoteAmount"};
  for (int i = 0; i < 5; ++i) {
    dao::Result<dao::Value> value = card.value(QString::fromLatin1(names[i]));
    if (!value) return value.error();
    values[i] = *value;
  }
  ArchivedAmounts amounts{NumberOr0(values[0]), NumberOr0(values[1]), NumberOr0(values[2]),
                          NumberOr0(values[3]), NumberOr0(values[4])};
  dao::Result<bool> invoiceRow = IsInvoiceRow(card);
  if (!invoiceRow) return invoiceRow.error();
  if (!*invoiceRow) {
    // A payment or note row: what it paid, credited or debited; one of another sales amount keeps all.
    if (!values[0].isNull() && amounts.sales == 0) amounts.tax = 0;
  } else if (rule == InvoiceRowAmounts::BeyondItsEntries) {
    amounts.payment = Beyond(amounts.payment, carried.payment);
    amounts.creditNote = Beyond(amounts.creditNote, carried.creditNote);
    amounts.debetNote = Beyond(amounts.debetNote, carried.debetNote);
    carried = {};
  }
  return amounts;
}

dao::Status SetAll(dao::Recordset& archive,
                   std::initializer_list<std::pair<const char*, dao::Value>> columns) {
  for (const auto& [name, value] : columns) {
    if (dao::Status s = archive.setValue(QString::fromLatin1(name), value); !s) return s;
  }
  return {};
}

dao::Status SetAmounts(dao::Recordset& archive, const ArchivedAmounts& a) {
  return SetAll(archive, {{"SalesAmount", dao::Value::dbl(a.sales)},
                          {"TaxAmount", dao::Value::dbl(a.tax)},
                          {"PaymentAmount", dao::Value::dbl(a.payment)},
                          {"CreditNoteAmount", dao::Value::dbl(a.creditNote)},
                          {"DebetNoteAmount", dao::Value::dbl(a.debetNote)}});
}

// Appends the archive row of the card row on which `card` stands.
dao::Status ArchiveRow(dao::Recordset& archive, const dao::Recordset& card, double workingDate,
                       InvoiceRowAmounts rule, ArchivedAmounts& carried) {
  dao::Value copied[9];
  const char* cardNames[9] = {"ServerConfirmNumber", "CustomerCode", "DateTRN",
                              "NumberTRN",           "CreditTerm",   "ReferenceNumber",
                              "DocumentName",        "DocumentNote", "PaymentDate"};
  for (int i = 0; i < 9; ++i) {
    dao::Result<dao::Value> value = CardValue(card, cardNames[i]);
    if (!value) return value.error();
    copied[i] = *value;
  }
  dao::Result<ArchivedAmounts> amounts = AmountsOf(card, rule, carried);
  if (!amounts) return amounts.error();

  if (dao::Status s = archive.addNew(); !s) return s;
  if (dao::Status s = SetAll(archive, {{"ServerConfirmNumber", copied[0]},
                                       {"ToDayDate", dao::Value::date(workingDate)},
                                       {"CustomerCode", copied[1]},
                                       {"DateInv", copied[2]},
                                       {"NumberInv", copied[3]},
                                       {"CreditTerm", copied[4]}});
      !s) {
    return s;
  }
  if (dao::Status s = SetAmounts(archive, *amounts); !s) return s;
  // An archive table of an older layout lacks the document columns until it is upgraded.
  const char* documentColumns[4] = {"ReferenceNumber", "DocumentName", "DocumentNote", "PaymentDate"};
  for (int i = 0; i < 4; ++i) {
    if (dao::Status s = SetOptionalColumn(archive, QString::fromLatin1(documentColumns[i]), copied[5 + i]);
        !s) {
      return s;
    }
  }
  return archive.update();
}

dao::Status MoveInvoice(ArchiveFiles& files, const QString& arCardTable, const QString& customerCode,
                        const QString& numberTRN, double confirmNumber, InvoiceRowAmounts rule) {
  if (dao::Status s = CheckYear(files); !s) return s;
  const QString archiveTable = ARCardArchiveTableName(arCardTable, files.archiveYear);

  dao::Result<dao::Transaction> move = files.summaryDb.beginTransaction({files.historyDb});
  if (!move) return move.error();
  dao::Result<dao::Recordset> archive = OpenArchiveTable(files, archiveTable);
  if (!archive) return archive.error();

  dao::Result<dao::Recordset> card = files.summaryDb.openRecordset(
      dao::Query(arCardTable)
          .where("CustomerCode = ? And NumberTRN = ? And ServerConfirmNumber = ?",
                 {dao::Value::text(customerCode), dao::Value::text(numberTRN),
                  dao::Value::single(confirmNumber)})
          .orderBy("DateTRN, NumberTRN"),
      dao::RecordsetType::Dynaset);
  if (!card) return card.error();
  ArchivedAmounts carried;
  if (rule == InvoiceRowAmounts::BeyondItsEntries) {
    dao::Result<ArchivedAmounts> entries = CarriedByEntries(*card);
    if (!entries) return entries.error();
    carried = *entries;
  }
  while (!card->eof()) {
    if (dao::Status s = ArchiveRow(*archive, *card, files.workingDate, rule, carried); !s) return s;
    if (dao::Status s = card->deleteRow(); !s) return s;
    if (dao::Status s = card->moveNext(); !s) return s;
  }
  return move->commit();
}

}  // namespace

std::optional<QString> ArchiveYearOfPeriod(const database::CurrentPeriod& period) {
  return database::CurrentWeekYear(period);
}

std::optional<QString> ArchiveYearOfWorkingDate(double workingDate) {
  const std::optional<QDate> date = si::text::DateFromDayNumber(workingDate);
  if (!date || date->year() < 1000 || date->year() > 9999) return std::nullopt;
  return QString::number(date->year());
}

dao::Status ArchiveSettledInvoiceForTRN(ArchiveFiles& files, const QString& arCardTable,
                                        const QString& customerCode, const QString& numberTRN,
                                        double confirmNumber) {
  return MoveInvoice(files, arCardTable, customerCode, numberTRN, confirmNumber, InvoiceRowAmounts::AsOnRow);
}

dao::Status ArchiveSettledInvoiceForCNToPay(ArchiveFiles& files, const QString& arCardTable,
                                            const QString& customerCode, const QString& numberTRN,
                                            double confirmNumber) {
  return MoveInvoice(files, arCardTable, customerCode, numberTRN, confirmNumber,
                     InvoiceRowAmounts::BeyondItsEntries);
}

dao::Status ArchiveSettledInvoiceForCNUpdate(ArchiveFiles& files, const QString& arCardTable,
                                             const QString& customerCode, const QString& numberTRN,
                                             double confirmNumber) {
  return MoveInvoice(files, arCardTable, customerCode, numberTRN, confirmNumber,
                     InvoiceRowAmounts::BeyondItsEntries);
}

dao::Status ArchiveSettledInvoiceForReport(ArchiveFiles& files, const QString& arCardTable,
                                           const QString& customerCode, const QString& numberTRN,
                                           float confirmNumber) {
  return MoveInvoice(files, arCardTable, customerCode, numberTRN, static_cast<double>(confirmNumber),
                     InvoiceRowAmounts::BeyondItsEntries);
}

dao::Status ArchiveARCardRowForRecalc(ArchiveFiles& files, const QString& arCardTable,
                                      const QString& customerCode, const dao::Recordset& cardRow) {
  if (dao::Status s = CheckYear(files); !s) return s;
  const QString archiveTable = ARCardArchiveTableName(arCardTable, files.archiveYear);
  dao::Result<dao::Recordset> archive = OpenArchiveTable(files, archiveTable);
  if (!archive) return archive.error();

  dao::Value copied[4];
  const char* cardNames[4] = {"ServerConfirmNumber", "DateTRN", "NumberTRN", "CreditTerm"};
  for (int i = 0; i < 4; ++i) {
    dao::Result<dao::Value> value = cardRow.value(QString::fromLatin1(cardNames[i]));
    if (!value) return value.error();
    copied[i] = *value;
  }
  dao::Value amounts[5];
  const char* amountNames[5] = {"SalesAmount", "TaxAmount", "PaymentAmount", "CreditNoteAmount",
                                "DebetNoteAmount"};
  for (int i = 0; i < 5; ++i) {
    dao::Result<dao::Value> value = cardRow.value(QString::fromLatin1(amountNames[i]));
    if (!value) return value.error();
    amounts[i] = *value;
  }

  // A payment's or a note's reference names its document, so the part of a return document archived
  // with an invoice it settled is still seen as that document's; an invoice row's own reference is a
  // station's text and stays out.
  dao::Result<bool> invoiceRow = IsInvoiceRow(cardRow);
  if (!invoiceRow) return invoiceRow.error();
  dao::Value reference;
  if (!*invoiceRow) {
    dao::Result<dao::Value> value = CardValue(cardRow, "ReferenceNumber");
    if (!value) return value.error();
    reference = *value;
  }

  if (dao::Status s = archive->addNew(); !s) return s;
  if (dao::Status s = SetAll(*archive, {{"CustomerCode", dao::Value::text(customerCode)},
                                        {"ServerConfirmNumber", copied[0]},
                                        {"DateInv", copied[1]},
                                        {"NumberInv", copied[2]},
                                        {"CreditTerm", copied[3]},
                                        {"ToDayDate", dao::Value::date(files.workingDate)}});
      !s) {
    return s;
  }
  for (int i = 0; i < 5; ++i) {
    if (dao::Status s = archive->setValue(QString::fromLatin1(amountNames[i]), amounts[i]); !s) return s;
  }
  if (!*invoiceRow) {
    if (dao::Status s = SetOptionalColumn(*archive, QStringLiteral("ReferenceNumber"), reference); !s)
      return s;
  }
  return archive->update();
}

}  // namespace si::ar
