#pragma once

#include <QString>

#include "ar/archive_tables.h"
#include "dao/database.h"
#include "dao/result.h"

// How a return document's credit stands in the AR books of one outlet. A document is booked as several
// note entries when it credits several invoices or a pending note is applied in parts; part of it may
// still be held pending, or have gone to the archive with an invoice it settled; and a station whose
// numbers start again each day gives two documents one number, while a note entry carries its invoice's
// date, not the document's. Only a credit that is one note entry on the card and nothing else can be
// told to be the whole document's.
namespace si::integrity {

enum class DocumentCredit {
  None,      // nothing of that number credits the outlet
  OneEntry,  // one note entry on the card, nothing pending, nothing archived
  Split,     // anything else
};

// The outlet's note entries of the document on the card (kinds as NoteEntries reads them), its pending
// rows of that reference, and the notes of that reference in the archives since the document's date (an
// archive has no kinds: a row of no sales and no tax that credits). A missing table holds none; so does
// an archive of an older layout without references.
dao::Result<DocumentCredit> CreditOfDocument(dao::Database& summaryDb, const QString& siteSuffix,
                                             ar::ArchiveTables& archives, const QString& customerCode,
                                             const QString& document, double documentDate);

}  // namespace si::integrity
