#pragma once

#include <QString>

#include "ar/ar_context.h"

// AR card lines a work-station sends again after a failure (the ResentARLineMessage: eleven
// 20-character fields). A sales line (kind 9) belongs on the AR card and in ARSummaryOutlet; any other
// line is a pending credit note of PendingDetailARCard and PendingARSummaryOutlet. A line the server
// holds already (on the card, in the archive of the year field 181 names, or, other lines, pending)
// writes nothing; else the row and its summary row are written together.
namespace si::ar {

enum class ResentLineKind {
  Sales,  // known by DateTRN, NumberTRN and ServerConfirmNumber
  Other,  // known by DocumentNote (field 101) and ReferenceNumber (field 41)
};

// The kind field (81), read as the kind column stores it: 9 ("9.4", " 09" too) is a sales line, anything
// else (blank too) not.
ResentLineKind ResentLineKindOf(const QString& message);

// The line made ready outside any transaction: its keys checked, SvrSumSI and the archive year's file
// open (its AR tables at the current layout). Ends Failed, writing nothing,
// for a day number (field 21) or, other lines, a confirmation number (field 1) that is no number. The
// booking stores the line unless held, and is Applied with no number either way (no number is taken);
// it fails for a value its column refuses (a customer or product group wider than its column among
// them).
ARBooking PrepareResentARLine(ARContext& ctx, int slot, const QString& message, ResentLineKind kind);

}  // namespace si::ar
