/*
 * Supplies the files a booking slot writes into: SvrSumSI.<site> and the current week's history
 * file. A handle the slot already holds is reused when it fits; otherwise the family's opener is
 * called. FamilyFiles pairs a slot's held handles with opener callbacks, TrnFamily and
 * InvoiceFamily build it for the two families, and Summary and SummaryAndHistory choose between
 * the held and the freshly opened handle. The four public functions differ only in the family they
 * pick.
 */
#include "ar/slot_files.h"

#include <QFileInfo>

#include <functional>

namespace si::ar {

namespace {

// Only the file name is compared, case-insensitively, and the folder is ignored, so a writable
// open handle on ".../svrsumsi.abc" counts as "SvrSumSI.ABC".
bool IsFile(const dao::Database& db, const QString& fileName) {
  return db.isOpen() && !db.isReadOnly() &&
         QFileInfo(db.path()).fileName().compare(fileName, Qt::CaseInsensitive) == 0;
}

// A family's handles and openers: the held SvrSumSI and history handles are used again while they are
// open, writable and on the right file.
struct FamilyFiles {
  // These are references into the slot's handle arrays in ctx.openers, so a FamilyFiles must not
  // outlive ctx.
  const dao::Database& heldSummary;
  const dao::Database& heldHistory;
  std::function<dao::Result<dao::Database>()> openSummary;
  std::function<dao::Result<database::HistoryFile>()> openHistory;
};

dao::Result<dao::Database> Summary(ARContext& ctx, const FamilyFiles& family) {
  if (IsFile(family.heldSummary, QStringLiteral("SvrSumSI.") + ctx.siteSuffix())) return family.heldSummary;
  return family.openSummary();
}

dao::Result<SlotFiles> SummaryAndHistory(ARContext& ctx, const FamilyFiles& family) {
  const auto periodCode = database::PeriodCode(ctx.currentPeriod);
  const auto year = database::CurrentWeekYear(ctx.currentPeriod);
  // Both values are required; without a current week this returns before any file is opened or
  // created.
  if (!periodCode || !year) return database::NoCurrentWeekError();
  dao::Result<dao::Database> summary = Summary(ctx, family);
  if (!summary) return summary.error();
  SlotFiles files{*summary, {}, *periodCode, *year};
  // The history name is built from the year and site, e.g. year "2004" and site "X" give
  // "SvTrnSI2004.X".
  if (IsFile(family.heldHistory, QStringLiteral("SvTrnSI") + *year + QLatin1Char('.') + ctx.siteSuffix())) {
    files.historyDb = family.heldHistory;
    return files;
  }
  auto opened = family.openHistory();
  if (!opened) return opened.error();
  files.historyDb = opened->db;
  return files;
}

FamilyFiles TrnFamily(ARContext& ctx, int slot) {
  const database::TrnHandles& held = ctx.openers.trn()[slot];
  // The opener lambdas capture ctx by reference and the slot by value, and they run only when a
  // held handle does not fit.
  return {held.TrnCurrentDb, held.TrnHistoryDb,
          [&ctx, slot] { return ctx.openers.OpenFileKartuPiutang(slot); },
          [&ctx, slot] { return ctx.openers.OpenFileHistoryTRN(slot, database::HistoryAccess::Write); }};
}

FamilyFiles InvoiceFamily(ARContext& ctx, int slot) {
  const database::InvoiceHandles& held = ctx.openers.invoice()[slot];
  return {held.InvoiceWorkDb, held.InvoiceHistoryDb,
          [&ctx, slot] { return ctx.openers.OpenFileKartuPiutangInvOnly(slot); },
          [&ctx, slot] { return ctx.openers.OpenFileHistoryInvoice(slot, database::HistoryAccess::Write); }};
}

}  // namespace

dao::Result<dao::Database> SlotSummary(ARContext& ctx, int slot) {
  return Summary(ctx, TrnFamily(ctx, slot));
}

dao::Result<SlotFiles> SlotSummaryAndHistory(ARContext& ctx, int slot) {
  return SummaryAndHistory(ctx, TrnFamily(ctx, slot));
}

dao::Result<dao::Database> InvoiceSlotSummary(ARContext& ctx, int slot) {
  return Summary(ctx, InvoiceFamily(ctx, slot));
}

dao::Result<SlotFiles> InvoiceSlotSummaryAndHistory(ARContext& ctx, int slot) {
  return SummaryAndHistory(ctx, InvoiceFamily(ctx, slot));
}

}  // namespace si::ar
