#pragma once

#include <QString>

#include "dao/database.h"
#include "dao/result.h"

namespace si::ar {

// Brings the import's record of entries still to send (ImportPending<SiteCode> in SvrSumSI) to its
// current layout, in one transaction: a table of the first layout gets the customer and product group
// columns, and each of its rows the customer and group of the one AR-direct entry (TypeOfTRN 16) of its
// number on the card. A row whose number the card holds as no such entry, or as several, keeps Null in
// both and so matches no import row: such a row is tested on the card like any other. A missing table,
// or one at the current layout, is left alone; a failure changes nothing and is returned.
dao::Status KeepImportPendingLayout(dao::Database& summaryDb, const QString& siteSuffix);

}  // namespace si::ar
