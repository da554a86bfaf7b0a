#pragma once

#include <QString>

#include <array>
#include <functional>
#include <unordered_map>

#include "dao/database.h"
#include "dao/result.h"

// Tables that an older installation made with fewer columns than the current layouts give them, met by
// the requests that read or write those columns. Every writer of such a table asks for it here before
// it writes, so no request meets a table without its columns: the upgrade brings the table to the
// current layout (the columns it lacks, what their empty cells receive, their indexes). The upgrades
// belong to schema maintenance and are set by the process's wiring; this class decides when one runs.
namespace si::database {

enum class AgedTable {
  ARCard,            // DetailARCard<SiteCode> in SvrSumSI
  PendingARCard,     // PendingDetailARCard<SiteCode> in SvrSumSI
  ARSummary,         // ARSummaryOutlet<SiteCode> in SvrSumSI
  PendingARSummary,  // PendingARSummaryOutlet<SiteCode> in SvrSumSI
  ARCardArchive,     // DetailARCard<SiteCode>Year<yyyy> in SvTrnSI<yyyy>
  InvoiceHeaderLog,  // InvoiceHeaderLogFilePeriod<PeriodCode><SiteCode> in SvTrnSI<yyyy>
  InvoiceDetailLog,  // InvoiceDetailsLogFilePeriod<PeriodCode><SiteCode> in SvTrnSI<yyyy>
};
inline constexpr int kAgedTableKinds = 7;

class CurrentLayouts {
 public:
  // Brings `table` (its full name) in `db` to the current layout; a missing table is left alone.
  using Upgrade = std::function<dao::Status(dao::Database& db, const QString& table)>;

  void set(AgedTable kind, Upgrade upgrade);

  // The table at the current layout before a request writes it. The upgrade runs once per table and
  // file while the server runs, and again only when the table changed since (replaced by a copy, or
  // the upgrade rolled back with the transaction it ran in); otherwise this reads the cached catalog
  // and nothing more. A read-only handle, a missing table and a kind without an upgrade are left alone.
  // The upgrade's failure is returned: the table is then as it was, and the next request tries again.
  dao::Status keep(dao::Database& db, AgedTable kind, const QString& table);

  // The four AR tables of SvrSumSI, named with the trimmed SiteCode.
  dao::Status keepSummaryTables(dao::Database& summaryDb, const QString& siteSuffix);

 private:
  std::array<Upgrade, kAgedTableKinds> upgrades_;
  // By file path and table name, in lower case: the stamp of the table when it was last found current.
  std::unordered_map<QString, dao::TableStamp> current_;
};

}  // namespace si::database
