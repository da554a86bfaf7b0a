#pragma once

#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "dao/database.h"
#include "dao/result.h"
#include "database/openers.h"

// The yearly archives of the AR card that a settlement may have written to: a settled invoice moves,
// with its payment and note entries, to the archive table of the year it was settled in. Each look-up
// reads them as they stand: a settlement of the caller's own run may make a year's table at any moment,
// so a missing table is looked for again every time, and so, unless the caller says none of its writers
// can make one, is a missing history file. A history file found is opened for reading (never created)
// once for the life of this object.
namespace si::ar {

class ArchiveTables {
 public:
  struct Table {
    dao::Database file;
    QString name;
  };

  enum class MissingFiles {
    LookAgain,   // a year's history file may be made while this object lives
    StayMissing  // none can be: a file missing at its first look-up is never looked for again
  };

  ArchiveTables(database::FileOpeners& openers, QString siteSuffix, int lastArchiveYear,
                MissingFiles missingFiles = MissingFiles::LookAgain);

  // The tables of the years from the year of `date` (a day serial) to the last archive year, in order:
  // nothing was settled before it was booked.
  dao::Result<std::vector<Table>> since(double date);
  // The tables of the years from `firstYear` to the last archive year, in order.
  dao::Result<std::vector<Table>> fromYear(int firstYear);

 private:
  dao::Result<std::optional<Table>> of(int year);

  database::FileOpeners& openers_;
  QString siteSuffix_;
  int lastArchiveYear_;
  MissingFiles missingFiles_;
  std::map<int, std::optional<dao::Database>> files_;  // the years' history files looked for so far
};

// Whether one of the tables holds a row of invoice `number` (NumberInv), of `customer` unless it is Null.
dao::Result<bool> HoldsInvoice(const std::vector<ArchiveTables::Table>& tables, const dao::Value& number,
                               const dao::Value& customer);

}  // namespace si::ar
