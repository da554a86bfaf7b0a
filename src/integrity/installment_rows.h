#pragma once

#include <QString>

#include <map>
#include <optional>

#include "dao/database.h"
#include "dao/result.h"
#include "database/openers.h"

// Whether an invoice was booked in installments, told from what the AR postings stored: the card
// posting books one sales-invoice row per installment, each with a confirmation number of its own, and
// a settled installment moves, with the payment and credit-note rows booked against it (which carry
// its number), to the archive table of the year it was settled in. Nothing else records the schedule:
// the invoice's log row never holds it.
namespace si::integrity {

class InstallmentRows {
 public:
  // The AR card of the summary file; the archives of the years up to lastArchiveYear, read through
  // `openers` (never created), each file opened once for the life of this object.
  InstallmentRows(database::FileOpeners& openers, dao::Database summaryDb, QString siteSuffix,
                  int lastArchiveYear);

  // True when the invoice has more than one installment: its sales-invoice rows on the card (any date)
  // and the installments settled into the archive of a year from the invoice date's to the last archive
  // year, an archived installment counted once by its confirmation number. A missing card, archive file
  // or archive table holds none.
  dao::Result<bool> Several(const QString& customerCode, const QString& numberTRN, double dateInvoice);

 private:
  // The archive table of a year and its file; nullopt where there is none.
  struct ArchiveTable {
    dao::Database file;
    QString name;
  };
  dao::Result<std::optional<ArchiveTable>> archive(int year);

  database::FileOpeners& openers_;
  dao::Database summaryDb_;
  QString siteSuffix_;
  int lastArchiveYear_;
  std::map<int, std::optional<ArchiveTable>> archives_;
};

}  // namespace si::integrity
