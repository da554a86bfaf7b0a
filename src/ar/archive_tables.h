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
// reads them as they stand: a settlement of the same run, or of a station while the caller waits, may
// make a year's file or table at any moment, so a missing one is looked for again every time, never
// remembered. A history file found is opened for reading (never created) once for the life of this
// object; one found missing is opened only once a look at its path finds it there, so that a look-up
// opens no file in vain.
namespace si::ar {

class ArchiveTables {
 public:
  struct Table {
    dao::Database file;
    QString name;
  };

  ArchiveTables(database::FileOpeners& openers, QString siteSuffix, int lastArchiveYear);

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
  // A year's history file as last looked for: open, or where it will stand once it is made.
  struct Year {
    std::optional<dao::Database> file;
    QString missingAt;
  };
  std::map<int, Year> years_;
};

// Whether one of the tables holds a row of invoice `number` (NumberInv), of `customer` unless it is Null.
dao::Result<bool> HoldsInvoice(const std::vector<ArchiveTables::Table>& tables, const dao::Value& number,
                               const dao::Value& customer);

}  // namespace si::ar
