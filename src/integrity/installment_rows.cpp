#include "integrity/installment_rows.h"

#include <algorithm>
#include <vector>

#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "text/day_serial.h"

namespace si::integrity {

namespace {

constexpr int kSalesInvoiceEntry = 9;
constexpr int kFirstNamedYear = 1000;

dao::Value Key(const QString& text) {
  return dao::Value::text(ar::KeyText(dao::Value::text(text)));
}

// The confirmation numbers of the installments counted so far; a row without one is one installment.
class Installments {
 public:
  void add(const dao::Value& confirmNumber) {
    const std::optional<double> number =
        confirmNumber.isNull() ? std::nullopt : std::optional<double>(confirmNumber.toDoubleOr(0));
    if (std::find(numbers_.begin(), numbers_.end(), number) == numbers_.end()) numbers_.push_back(number);
  }
  void addCardRow() { ++cardRows_; }
  bool several() const { return cardRows_ + numbers_.size() > 1; }

 private:
  std::size_t cardRows_ = 0;
  std::vector<std::optional<double>> numbers_;
};

// Adds the confirmation numbers of the rows the query selects.
dao::Status AddArchived(dao::Database& file, const dao::Query& query, Installments& found) {
  dao::Result<dao::Recordset> rows = file.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows) return rows.error();
  for (; !rows->eof() && !found.several(); (void)rows->moveNext()) {
    dao::Result<dao::Value> number = rows->value(QStringLiteral("ServerConfirmNumber"));
    if (!number) return number.error();
    found.add(*number);
  }
  rows->close();
  return {};
}

}  // namespace

InstallmentRows::InstallmentRows(database::FileOpeners& openers, dao::Database summaryDb, QString siteSuffix,
                                 int lastArchiveYear)
    : openers_(openers),
      summaryDb_(std::move(summaryDb)),
      siteSuffix_(std::move(siteSuffix)),
      lastArchiveYear_(lastArchiveYear) {}

dao::Result<bool> InstallmentRows::Several(const QString& customerCode, const QString& numberTRN,
                                           double dateInvoice) {
  const dao::Value customer = Key(customerCode);
  const dao::Value number = Key(numberTRN);
  Installments found;

  dao::Result<dao::Recordset> card =
      summaryDb_.openRecordset(dao::Query(ar::ARCardTableName(siteSuffix_))
                                   .select({QStringLiteral("ServerConfirmNumber")})
                                   .where("CustomerCode = ? And NumberTRN = ? And TypeOfTRN = ?",
                                          {customer, number, dao::Value::integer(kSalesInvoiceEntry)})
                                   .firstRows(2),
                               dao::RecordsetType::Snapshot);
  if (card) {
    for (; !card->eof(); (void)card->moveNext()) found.addCardRow();
    card->close();
  } else if (card.error().code != dao::ErrorCode::NoSuchTable) {
    return card.error();
  }
  if (found.several()) return true;

  // Settled no earlier than the invoice's year, no later than the last archive year; a file is named
  // by four digits.
  const std::optional<QDate> date = text::DateFromDayNumber(dateInvoice);
  const int first =
      std::max(kFirstNamedYear, date ? std::min(date->year(), lastArchiveYear_) : lastArchiveYear_);
  for (int year = first; year <= lastArchiveYear_ && !found.several(); ++year) {
    dao::Result<std::optional<ArchiveTable>> table = archive(year);
    if (!table) return table.error();
    if (!*table) continue;
    const dao::Query query = dao::Query((*table)->name)
                                 .select({QStringLiteral("ServerConfirmNumber")})
                                 .where("CustomerCode = ? And NumberInv = ?", {customer, number});
    if (dao::Status s = AddArchived((*table)->file, query, found); !s) return s.error();
  }
  return found.several();
}

dao::Result<std::optional<InstallmentRows::ArchiveTable>> InstallmentRows::archive(int year) {
  if (auto known = archives_.find(year); known != archives_.end()) return known->second;
  const QString yearText = QString::number(year);
  dao::Result<std::optional<dao::Database>> file =
      openers_.OpenFileHistoryOfYear(yearText, database::YearFilePurpose::Read);
  if (!file) return file.error();
  std::optional<ArchiveTable> table;
  if (*file) {
    const QString name = ar::ARCardArchiveTableName(ar::ARCardTableName(siteSuffix_), yearText);
    dao::Result<bool> exists = (*file)->tableExists(name);
    if (!exists) return exists.error();
    if (*exists) table = ArchiveTable{**file, name};
  }
  archives_.emplace(year, table);
  return table;
}

}  // namespace si::integrity
