/*
 * Finds the yearly archive tables of the AR card that may hold a settled invoice. It opens each
 * year's history file through the openers and keeps what it found per year in tables_, so since
 * asks about each year only once.
 */
#include "integrity/archive_tables.h"

#include <algorithm>

#include "ar/ar_tables.h"
#include "text/day_serial.h"

namespace si::integrity {

namespace {

// A history file is named by four digits.
constexpr int kFirstNamedYear = 1000;

}  // namespace

ArchiveTables::ArchiveTables(database::FileOpeners& openers, QString siteSuffix, int lastArchiveYear)
    : openers_(openers), siteSuffix_(std::move(siteSuffix)), lastArchiveYear_(lastArchiveYear) {}

// Example: a date in 2019 with a last archive year of 2023 gives the years 2019 to 2023. A date
// after 2023, or one that does not convert, gives 2023 alone. No year below 1000 is ever tried.
dao::Result<std::vector<ArchiveTables::Table>> ArchiveTables::since(double date) {
  const std::optional<QDate> day = text::DateFromDayNumber(date);
  const int first =
      std::max(kFirstNamedYear, day ? std::min(day->year(), lastArchiveYear_) : lastArchiveYear_);
  std::vector<Table> tables;
  for (int year = first; year <= lastArchiveYear_; ++year) {
    dao::Result<std::optional<Table>> table = of(year);
    if (!table) return table.error();
    if (*table) tables.push_back(**table);
  }
  return tables;
}

dao::Result<std::optional<ArchiveTables::Table>> ArchiveTables::of(int year) {
  // A year found without a file or table is cached as nullopt too, so it is not opened again. A
  // failed open or check returns before caching and is tried anew on the next call.
  if (auto known = tables_.find(year); known != tables_.end()) return known->second;
  const QString yearText = QString::number(year);
  dao::Result<std::optional<dao::Database>> file =
      openers_.OpenFileHistoryOfYear(yearText, database::YearFilePurpose::Read);
  if (!file) return file.error();
  std::optional<Table> table;
  if (*file) {
    const QString name = ar::ARCardArchiveTableName(ar::ARCardTableName(siteSuffix_), yearText);
    dao::Result<bool> exists = (*file)->tableExists(name);
    if (!exists) return exists.error();
    if (*exists) table = Table{**file, name};
  }
  tables_.emplace(year, table);
  return table;
}

}  // namespace si::integrity
