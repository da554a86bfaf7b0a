#pragma once

#include <QString>

#include "ar/archive_tables.h"
#include "dao/database.h"
#include "dao/result.h"

// Whether an invoice was booked in installments, told from what the AR postings stored: the card
// posting books one sales-invoice row per installment, each with a confirmation number of its own, and
// a settled installment moves, with the payment and credit-note rows booked against it (which carry
// its number), to the archive table of the year it was settled in. Nothing else records the schedule:
// the invoice's log row never holds it.
namespace si::integrity {

class InstallmentRows {
 public:
  // The AR card of the summary file, and the archives.
  InstallmentRows(dao::Database summaryDb, QString siteSuffix, ar::ArchiveTables& archives);

  // True when the invoice has more than one installment: its sales-invoice rows on the card (any date)
  // and the installments settled into the archives since the invoice date, an archived installment
  // counted once by its confirmation number. A missing card, archive file or archive table holds none.
  dao::Result<bool> Several(const QString& customerCode, const QString& numberTRN, double dateInvoice);

 private:
  dao::Database summaryDb_;
  QString siteSuffix_;
  ar::ArchiveTables& archives_;
};

}  // namespace si::integrity
