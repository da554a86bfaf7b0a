#pragma once

#include <QString>

#include "dao/database.h"

namespace si::database {
class OpenProtocol;
}

// The standard single-column indexes of table families, restored where a table lacks them: tables made
// by copying carry no index, and older versions left some out. A table whose family's first index is
// there counts as complete. Tables whose names begin with "msys" (any case) or "~" are never touched.
namespace si::schema {

enum class IndexPass {
  SummaryFile,  // SvrSumSI: AR summaries, AR cards, item cost records, calendar copies
  MainFile,     // MainSI: calendar tables, registered work-stations
  HistoryFile,  // a yearly history file: statistics, payment log, AR-card archive, invoice logs
};

// The pass over an open file. An index present by name (ignoring case), or an index on the same single
// column, is not made again; an index the database refuses is logged and the pass goes on. Returns the
// number of indexes added.
int AddMissingIndexes(dao::Database& db, IndexPass pass);

// The passes over the server's files, each opened with a handle of its own and never created.
void AddMissingIndexesToSummaryFile(database::OpenProtocol& protocol);
void AddMissingIndexesToMainFile(database::OpenProtocol& protocol);
void AddMissingIndexesToHistoryFile(database::OpenProtocol& protocol, const QString& year);

}  // namespace si::schema
