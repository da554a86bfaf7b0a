#pragma once

#include <QString>

#include <utility>
#include <vector>

#include "ar/archive_tables.h"
#include "dao/database.h"
#include "dao/result.h"

namespace si::ar {

// An entry an earlier version booked and kept to send that no single card entry answers: it keeps no
// record and is never sent.
struct UnsendableEntry {
  QString number;
  QString customer;       // blank where the earlier layout kept none
  bool glTookIt = false;  // only the call-cycle server lacks it
};

// Brings the import's record of entries still to send (ImportPending<SiteCode> in SvrSumSI) to its
// current layout, in one transaction: the columns it lacks are added, and each row that keeps no
// AR-direct record takes it from the one AR-direct entry (TypeOfTRN 16) of its number on the card (of its
// customer and group where the row keeps them), as the card holds that entry: its own payment and credit
// (what its payment and note entries carry taken off), its sub-route and salesman from the row. That
// entry answers the row only where its number (of the row's customer, where kept) has no other entry:
// no card row but the entry's own, no row in `archives`. A row left unanswered keeps Null and so matches
// no import row (such a row is tested on the card like any other). A missing table, or one at the
// current layout, is left alone; a failure changes nothing and is returned.
dao::Status KeepImportPendingLayout(dao::Database& summaryDb, const QString& siteSuffix,
                                    const std::vector<ArchiveTables::Table>& archives);
// The record's rows that keep no AR-direct record, whatever left them so: none ever matches an import
// row. A missing table holds none.
dao::Result<std::vector<UnsendableEntry>> UnsendableEntries(dao::Database& summaryDb,
                                                            const QString& siteSuffix);
// Removes those rows; nothing else changes, since they match nothing.
dao::Status ForgetUnsendableEntries(dao::Database& summaryDb, const QString& siteSuffix);

// The record's two stored halves of `commandText`, the import's command text, and the command text of
// two stored halves.
std::pair<QString, QString> StoredRecordOf(const QString& commandText);
QString CommandOfStoredRecord(const QString& first, const QString& second);

}  // namespace si::ar
