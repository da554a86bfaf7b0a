#include "ar/slot_files.h"

#include <QFileInfo>

namespace si::ar {

namespace {

bool IsFile(const dao::Database& db, const QString& fileName) {
  return db.isOpen() && !db.isReadOnly() &&
         QFileInfo(db.path()).fileName().compare(fileName, Qt::CaseInsensitive) == 0;
}

}  // namespace

dao::Result<dao::Database> SlotSummary(ARContext& ctx, int slot) {
  const dao::Database& held = ctx.openers.trn()[slot].TrnCurrentDb;
  if (IsFile(held, QStringLiteral("SvrSumSI.") + ctx.siteSuffix())) return held;
  return ctx.openers.OpenFileKartuPiutang(slot);
}

dao::Result<SlotFiles> SlotSummaryAndHistory(ARContext& ctx, int slot) {
  const auto periodCode = database::PeriodCode(ctx.currentPeriod);
  const auto year = database::CurrentWeekYear(ctx.currentPeriod);
  if (!periodCode || !year) return database::NoCurrentWeekError();
  dao::Result<dao::Database> summary = SlotSummary(ctx, slot);
  if (!summary) return summary.error();
  SlotFiles files{*summary, {}, *periodCode, *year};
  const dao::Database& held = ctx.openers.trn()[slot].TrnHistoryDb;
  if (IsFile(held, QStringLiteral("SvTrnSI") + *year + QLatin1Char('.') + ctx.siteSuffix())) {
    files.historyDb = held;
    return files;
  }
  auto opened = ctx.openers.OpenFileHistoryTRN(slot, database::HistoryAccess::Write);
  if (!opened) return opened.error();
  files.historyDb = opened->db;
  return files;
}

}  // namespace si::ar
