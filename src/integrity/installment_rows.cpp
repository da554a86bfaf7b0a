/*
 * Tells whether an invoice has more than one installment by counting its sales-invoice rows on the
 * AR card and the distinct confirmation numbers of its rows in the archive tables since the
 * invoice date. Several feeds both sources into one Installments tally: first the card, of which
 * at most two rows are read, then each archive table in turn. Each stage stops as soon as the
 * tally passes one, so later archives are never opened once the answer is known.
 */
#include "integrity/installment_rows.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "integrity/row_values.h"

namespace si::integrity {

namespace {

// The TypeOfTRN value that marks a card row as a sales-invoice entry; payment and note rows on the
// card are left out by it.
constexpr int kSalesInvoiceEntry = 9;

// The confirmation numbers of the installments counted so far; a row without one is one installment.
class Installments {
 public:
  void add(const dao::Value& confirmNumber) {
    // A Null number is kept as an empty optional, so all rows without a number fall into one
    // entry; archived rows numbered 5, 5, Null, Null give two entries.
    const std::optional<double> number =
        confirmNumber.isNull() ? std::nullopt : std::optional<double>(confirmNumber.toDoubleOr(0));
    if (std::find(numbers_.begin(), numbers_.end(), number) == numbers_.end()) numbers_.push_back(number);
  }
  // Card rows are counted without reading their numbers: each card row is one installment.
  void addCardRow() { ++cardRows_; }
  // One card row and one archived number give 1 + 1 = 2, which is more than one.
  bool several() const { return cardRows_ + numbers_.size() > 1; }

 private:
  std::size_t cardRows_ = 0;
  std::vector<std::optional<double>> numbers_;
};

// Adds the confirmation numbers of the rows the query selects.
dao::Status AddArchived(dao::Database& file, const dao::Query& query, Installments& found) {
  dao::Result<dao::Recordset> rows = file.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows) return rows.error();
  // The loop also stops once the tally passes one, so a large archive table is not read to its
  // end.
  for (; !rows->eof() && !found.several(); (void)rows->moveNext()) {
    dao::Result<dao::Value> number = rows->value(QStringLiteral("ServerConfirmNumber"));
    if (!number) return number.error();
    found.add(*number);
  }
  rows->close();
  return {};
}

}  // namespace

InstallmentRows::InstallmentRows(dao::Database summaryDb, QString siteSuffix, ar::ArchiveTables& archives)
    : summaryDb_(std::move(summaryDb)), siteSuffix_(std::move(siteSuffix)), archives_(archives) {}

dao::Result<bool> InstallmentRows::Several(const QString& customerCode, const QString& numberTRN,
                                           double dateInvoice) {
  const dao::Value customer = KeyValue(customerCode);
  const dao::Value number = KeyValue(numberTRN);
  Installments found;

  dao::Result<dao::Recordset> card =
      summaryDb_.openRecordset(dao::Query(ar::ARCardTableName(siteSuffix_))
                                   .select({QStringLiteral("ServerConfirmNumber")})
                                   .where("CustomerCode = ? And NumberTRN = ? And TypeOfTRN = ?",
                                          {customer, number, dao::Value::integer(kSalesInvoiceEntry)})
                                   .firstRows(2),
                               dao::RecordsetType::Snapshot);
  // A missing card table counts as no rows; any other failure to open it ends the check with that
  // error.
  if (card) {
    for (; !card->eof(); (void)card->moveNext()) found.addCardRow();
    card->close();
  } else if (card.error().code != dao::ErrorCode::NoSuchTable) {
    return card.error();
  }
  // Two card rows already settle the answer, so no archive is opened.
  if (found.several()) return true;

  dao::Result<std::vector<ar::ArchiveTables::Table>> archives = archives_.since(dateInvoice);
  if (!archives) return archives.error();
  for (ar::ArchiveTables::Table& table : *archives) {
    // Skips the remaining archives once an earlier one has made the answer true.
    if (found.several()) break;
    const dao::Query query = dao::Query(table.name)
                                 .select({QStringLiteral("ServerConfirmNumber")})
                                 .where("CustomerCode = ? And NumberInv = ?", {customer, number});
    // Any failure while reading an archive ends the whole check with that error, and no partial
    // count is returned.
    if (dao::Status s = AddArchived(table.file, query, found); !s) return s.error();
  }
  return found.several();
}

}  // namespace si::integrity
