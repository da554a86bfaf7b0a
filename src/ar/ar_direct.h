#pragma once

#include <QString>

#include "ar/ar_context.h"
#include "dao/result.h"

// AR-direct entries: a receivable booked straight onto the AR card from a 500-character ARDirectRecord
// (fields of 20 characters, the hierarchy at 201 of 100): one ARDirectEntry (TypeOfTRN 16) on the card,
// one more open invoice on its outlet's AR summary row and, from a work-station, a record in the
// current week's AR-direct log.
namespace si::ar {

// A work-station's entry ("@@SendingARDirectToARCard@@", the record from character 34): card row,
// summary and log record in one transaction over SvrSumSI and the current week's history file, with
// the confirmation number taken inside it. A value a column refuses (a customer code too long for the
// summary or the log, a log number field that is empty or no number, ...) fails the entry whole, as
// does the lack of a current week: nothing written, no number. A record sent twice books twice.
AROutcome PostARDirectEntry(ARContext& ctx, int slot, const QString& record);
// The same entry made ready for a transaction of its caller's (a group's).
ARBooking PrepareARDirectEntry(ARContext& ctx, int slot, const QString& record);

// The AR data import's booking of one row, on handles of its own (no connection slot). `commandText`
// is the whole text the import builds: token, a 6-character field, the ARDirectRecord from character
// 34. An entry whose document number stands as NumberTRN on any AR card row, or as NumberInv in the
// archive of the current week's year or the year before, is "Exist": nothing written, no number.
// Otherwise the card row and the summary are booked with a new number in one transaction ("Saved");
// no log record is made. A failure writes nothing and is returned.
enum class ImportResult { Exist, Saved };
// The one duplicate test of the import, at its check and at its booking: the number (trimmed) as
// NumberTRN on the card, of any customer, or as NumberInv in the archive of this or last year.
dao::Result<bool> ImportEntryExists(ARContext& ctx, const QString& numberTRN);
dao::Result<ImportResult> AcceptDataFromFileImport(ARContext& ctx, const QString& commandText);

}  // namespace si::ar
