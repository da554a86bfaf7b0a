/*
 * Lists the AR card archive tables of one site, year by year, and searches them for an invoice.
 * since turns a day serial into a first year for fromYear, which asks of about each year up to the
 * last archive year and keeps only the years whose file and table both exist. years_ keeps every
 * history file that of opened, for the life of the object. HoldsInvoice only reads the tables it
 * is handed.
 */
#include "ar/archive_tables.h"

#include <QFile>

#include <algorithm>

#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "text/day_serial.h"

namespace si::ar {

namespace {

// A history file is named by four digits.
constexpr int kFirstNamedYear = 1000;

}  // namespace

ArchiveTables::ArchiveTables(database::FileOpeners& openers, QString siteSuffix, int lastArchiveYear)
    : openers_(openers), siteSuffix_(std::move(siteSuffix)), lastArchiveYear_(lastArchiveYear) {}

dao::Result<std::vector<ArchiveTables::Table>> ArchiveTables::since(double date) {
  const std::optional<QDate> day = text::DateFromDayNumber(date);
  // A day serial that gives no date starts at the last archive year, and so does a year after it;
  // a date in 2019 with 2023 last gives 2019 to 2023.
  return fromYear(day ? std::min(day->year(), lastArchiveYear_) : lastArchiveYear_);
}

dao::Result<std::vector<ArchiveTables::Table>> ArchiveTables::fromYear(int firstYear) {
  std::vector<Table> tables;
  // Years below 1000 have no four-digit file name, so they are skipped.
  for (int year = std::max(kFirstNamedYear, firstYear); year <= lastArchiveYear_; ++year) {
    dao::Result<std::optional<Table>> table = of(year);
    if (!table) return table.error();
    if (*table) tables.push_back(**table);
  }
  return tables;
}

dao::Result<std::optional<ArchiveTables::Table>> ArchiveTables::of(int year) {
  const QString yearText = QString::number(year);
  auto known = years_.find(year);
  // The file is opened when the year is new, or when it was recorded missing and a file now stands
  // at its recorded path.
  if (known == years_.end() || (!known->second.file && QFile::exists(known->second.missingAt))) {
    dao::Result<std::optional<dao::Database>> file =
        openers_.OpenFileHistoryOfYear(yearText, database::YearFilePurpose::Read);
    if (!file) return file.error();
    Year looked{*file, {}};
    if (!looked.file) looked.missingAt = openers_.HistoryOfYearPath(yearText);
    known = years_.insert_or_assign(year, std::move(looked)).first;
  }
  std::optional<dao::Database>& file = known->second.file;
  if (!file) return std::optional<Table>();
  const QString name = ARCardArchiveTableName(ARCardTableName(siteSuffix_), yearText);
  dao::Result<bool> exists = file->tableExists(name);
  if (!exists) return exists.error();
  if (!*exists) return std::optional<Table>();
  return std::optional<Table>(Table{*file, name});
}

dao::Result<bool> HoldsInvoice(const std::vector<ArchiveTables::Table>& tables, const dao::Value& number,
                               const dao::Value& customer) {
  for (ArchiveTables::Table table : tables) {
    dao::Query query(table.name);
    if (customer.isNull()) {
      query.where("NumberInv = ?", {number});
    } else {
      query.where("NumberInv = ? And CustomerCode = ?", {number, customer});
    }
    dao::Result<dao::Recordset> rows =
        table.file.openRecordset(query.firstRow(), dao::RecordsetType::Snapshot);
    if (!rows) return rows.error();
    const bool found = !rows->eof();
    rows->close();
    // The first table that holds the invoice ends the search, and later years are not queried.
    if (found) return true;
  }
  return false;
}

}  // namespace si::ar
