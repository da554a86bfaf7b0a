#pragma once

#include <QString>

#include <map>
#include <optional>
#include <vector>

#include "dao/database.h"
#include "dao/result.h"
#include "database/openers.h"

// The yearly archives of the AR card that a settlement may have written to: a settled invoice moves,
// with its payment and note entries, to the archive table of the year it was settled in. Each year's
// history file is opened for reading (never created) once for the life of this object.
namespace si::integrity {

class ArchiveTables {
 public:
  struct Table {
    dao::Database file;
    QString name;
  };

  ArchiveTables(database::FileOpeners& openers, QString siteSuffix, int lastArchiveYear);

  // The tables of the years from the year of `date` (a day serial) to the last archive year, in order:
  // nothing was settled before it was booked. A year whose file or table is missing has none.
  dao::Result<std::vector<Table>> since(double date);

 private:
  dao::Result<std::optional<Table>> of(int year);

  database::FileOpeners& openers_;
  QString siteSuffix_;
  int lastArchiveYear_;
  std::map<int, std::optional<Table>> tables_;
};

}  // namespace si::integrity
