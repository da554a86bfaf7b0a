// The period recalculation blocks the server while it walks: this measures that time over one period of
// N invoices of 10 lines (default 5,000), one in ten stored with totals that differ from its lines, so
// that one in ten is rewritten and carried into the AR card and the AR summary (none is settled).
//
// Baseline: the same reads and writes by raw prepared SQLite statements in one transaction over the
// same two files (SvrSumSI with the history file attached), same journal mode (TRUNCATE) and sync (FULL):
// the headers, each invoice's lines, and for a differing one the installment look-ups (the card, the
// year's archive), the card look-up, the header, card and summary updates and the settlement read. The recalculation commits each corrected invoice on its own
// (all or nothing per invoice), the baseline once. Goal: within 2 times the baseline.
// Usage: integrity_bench [invoices]

#include <sqlite3.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ar/ar_tables.h"
#include "dao/engine.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "database/layouts/ar_layouts.h"
#include "database/layouts/invoice_layouts.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "integrity/invoice_recalculation.h"
#include "net/net_env.h"
#include "net/scheduler.h"
#include "net/sibling_lookups.h"
#include "platform/headless_prompter.h"
#include "platform/system_library.h"
#include "platform/timer_service.h"
#include "platform/wait_window.h"
#include "measure.h"
#include "net_world.h"
#include "server_files.h"

namespace {

using si::bench::Clock;
using si::bench::Seconds;
constexpr char kSite[] = "BEN";
constexpr int kLines = 10;
constexpr int kOutlets = 50;
// The one date shared by every header, line and card row that Build writes, so the date-bound
// look-ups for lines, the card row and settlement all match.
constexpr double kDate = 45355;
// The period code ends up in the header and line table names. The 2024 year file, SvTrnSI2024 and
// the archive name below are hard-coded, so changing the year means changing all of them together.
const QString kPeriod = QStringLiteral("20240302");

// One program folder with its files and the recalculation's context.
struct Server : si::bench::ServerFiles, si::bench::NetCore {
  // The bases are built first, so the openers, period, env and prompter from ServerFiles and
  // NetCore already exist. The members are then built in declaration order: moduleMap and
  // lookupPassword exist before lookups binds them, and wait and element exist before context
  // takes them.
  explicit Server(const QString& folder)
      : ServerFiles(folder),
        NetCore(prompter),
        lookups{env, moduleMap, lookupPassword, si::net::kCallCyclePort, si::net::kInventoryPort, {}},
        element(lookups),
        context{openers, period, workingDate, siteCode, lookups, si::integrity::OwnJobContext{openers, wait, element},
                si::integrity::MissingDataFiles{engine, folder}} {
    // The week and month numbers go into the period the recalculation reads through context.
    period.LocalPeriodWeek = 2;
    period.LocalPeriodMonth = 3;
    // Index 1 is the same closing group that main passes as 1 to RecalculatePeriod, with the same
    // period code.
    period.ClosingGroupPeriodCodes[1] = kPeriod;
  }

  si::net::ModuleMap moduleMap;
  QString lookupPassword;
  si::net::LookupContext lookups;
  // Given to the recalculation's own job context, together with the openers and element.
  si::platform::LoggingWaitWindow wait;
  si::integrity::OwnElement element;
  // Built last because it takes openers, period, workingDate, siteCode, lookups, wait and element,
  // and it is the only thing main hands to RecalculatePeriod.
  si::integrity::IntegrityContext context;
};

// Six zero-padded digits, so 42 gives "INV000042/S". The numbers stay distinct, and each one ties
// a header to its lines and its card row.
QString Number(int i) {
  return QStringLiteral("INV%1/S").arg(i, 6, 10, QLatin1Char('0'));
}
// Spreads the invoices over the kOutlets summary rows, so 123 gives "OUT23". Every summary update
// therefore finds a row that Build created.
QString Outlet(int i) {
  return QStringLiteral("OUT%1").arg(i % kOutlets);
}

// Adds one row and sets the listed columns. The results of addNew, setValue and update are
// dropped, so Build's result reflects only table creation, the transaction and the commit.
void Put(dao::Recordset& rs, std::initializer_list<std::pair<const char*, dao::Value>> columns) {
  (void)rs.addNew();
  for (const auto& [name, value] : columns) (void)rs.setValue(QString::fromLatin1(name), value);
  (void)rs.update();
}

// The period's headers and lines, the AR card and the summary; every tenth header stored 1000 too low.
bool Build(Server& s, int invoices) {
  auto summary = s.openers.OpenFileInvoiceOnline(0);
  auto history = s.openers.OpenFileHistoryOfYear(QStringLiteral("2024"), si::database::YearFilePurpose::Create);
  // The history result is checked at both levels: the call itself and the database it holds.
  if (!summary || !history || !*history) return false;
  dao::Database sum = *summary;
  dao::Database hist = **history;
  const QString site = s.siteCode.trimmed();
  // The header and line tables are named from the period and the trimmed site code. Baseline and
  // StillDiffering rebuild exactly these names.
  const QString headers = QStringLiteral("InvoiceHeaderLogFilePeriod") + kPeriod + site;
  const QString lines = QStringLiteral("InvoiceDetailsLogFilePeriod") + kPeriod + site;
  const QString card = si::ar::ARCardTableName(site);
  const QString outlets = si::ar::ARSummaryTableName(site);
  if (!si::database::CreateInvoiceHeaderLogTable(hist, headers) || !si::database::CreateInvoiceDetailLogTable(hist, lines) ||
      !si::database::CreateARCardTable(sum, card) || !si::database::CreateARSummaryTable(sum, outlets)) {
    return false;
  }
  // One transaction spans the summary file and the attached history file, so the whole build
  // commits together or not at all.
  auto tx = sum.beginTransaction({hist});
  if (!tx) return false;
  auto h = hist.openRecordset(headers);
  auto l = hist.openRecordset(lines);
  auto c = sum.openRecordset(card);
  auto o = sum.openRecordset(outlets);
  // One summary row per outlet for group G1 with non-zero starting totals. The later
  // subtract-and-add updates then shift existing amounts.
  for (int k = 0; k < kOutlets; ++k) {
    Put(*o, {{"OutletCode", dao::Value::text(Outlet(k))}, {"GroupProductCode", dao::Value::text(QStringLiteral("G1"))},
             {"NumberOfInvoice", dao::Value::integer(100)}, {"SalesAmount", dao::Value::dbl(1e6)},
             {"TaxAmount", dao::Value::dbl(1e5)}});
  }
  for (int i = 0; i < invoices; ++i) {
    // Invoices 0, 10, 20 and so on store 9000, the others 10000. Tax is a tenth and net is 1.1
    // times the subtotal, so 9000 gives 900 tax and 9900 net.
    const double subTotal = i % 10 == 0 ? 9000 : 10000;
    Put(*h, {{"DateInvoice", dao::Value::date(kDate)}, {"NumberInvoice", dao::Value::text(Number(i))},
             {"OutletCode", dao::Value::text(Outlet(i))}, {"GroupProduct", dao::Value::text(QStringLiteral("G1"))},
             {"SubTotalAmount", dao::Value::dbl(subTotal)}, {"TotalTaxAmount", dao::Value::dbl(subTotal / 10)},
             {"TotalNetValue", dao::Value::dbl(subTotal * 1.1)}, {"TotalExtraDiscountAmount", dao::Value::dbl(0)},
             {"TotalCOGS", dao::Value::dbl(0)}, {"TotalItemDiscountAmount", dao::Value::dbl(0)}});
    // Ten identical lines carry the header's date and number, which is exactly what the line
    // look-up binds.
    for (int k = 0; k < kLines; ++k) {
      Put(*l, {{"InvoiceDate", dao::Value::date(kDate)}, {"InvoiceNumber", dao::Value::text(Number(i))},
               {"OrderQty", dao::Value::dbl(1)}, {"PriceSet", dao::Value::dbl(1100)}, {"PriceTax", dao::Value::dbl(10)},
               {"PersenDiscount", dao::Value::dbl(0)}, {"FixDiscount", dao::Value::dbl(0)},
               {"COGS", dao::Value::dbl(0)}, {"BonusCOGS", dao::Value::dbl(0)}});
    }
    // One type-9 card row per invoice with no payment, credit note or debit note. The installment
    // count therefore sees a single row, and no invoice is settled.
    Put(*c, {{"DateTRN", dao::Value::date(kDate)}, {"NumberTRN", dao::Value::text(Number(i))},
             {"CustomerCode", dao::Value::text(Outlet(i))}, {"TypeOfTRN", dao::Value::integer(9)},
             {"SalesAmount", dao::Value::dbl(subTotal)}, {"TaxAmount", dao::Value::dbl(subTotal / 10)},
             {"PaymentAmount", dao::Value::dbl(0)}, {"CreditNoteAmount", dao::Value::dbl(0)},
             {"DebetNoteAmount", dao::Value::dbl(0)}, {"GroupProduct", dao::Value::text(QStringLiteral("G1"))}});
  }
  return tx->commit().ok();
}

// ---- the baseline: raw prepared statements in one transaction ----

struct Raw {
  // Owned connection, closed by the destructor. Baseline finalizes its statements before returning
  // so that this close can succeed.
  sqlite3* db = nullptr;
  ~Raw() {
    if (db) sqlite3_close(db);
  }
  bool exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
  // A statement that fails to prepare prints SQLite's message and the SQL, then ends the process.
  // No timed run ever proceeds without one of its statements.
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "prepare failed: %s\n%s\n", sqlite3_errmsg(db), sql.c_str());
      std::exit(1);
    }
    return st;
  }
};

// A NULL column reads as 0. Line columns that Build never writes, such as BonusValue and
// PersenDiscountValue, therefore add nothing.
double Col(sqlite3_stmt* st, int i) {
  return sqlite3_column_type(st, i) == SQLITE_NULL ? 0 : sqlite3_column_double(st, i);
}

bool Baseline(Server& s) {
  const std::string site = s.siteCode.trimmed().toStdString();
  const std::string period = kPeriod.toStdString();
  const std::string headers = "InvoiceHeaderLogFilePeriod" + period + site;
  const std::string lines = "InvoiceDetailsLogFilePeriod" + period + site;
  // These names are spelled out here and must name the same tables Build created through
  // ARCardTableName and ARSummaryTableName.
  const std::string card = "DetailARCard" + site;
  const std::string outlets = "ARSummaryOutlet" + site;
  Raw raw;
  const std::string folder = s.protocol.programFolder().toStdString();
  // Opens the summary file directly by its path under the program folder's SvrSI, where the
  // openers created it.
  if (sqlite3_open((folder + "/SvrSI/SvrSumSI." + site).c_str(), &raw.db) != SQLITE_OK) return false;
  // Journal mode and sync are set for the main file, then again for the attached schema h, since
  // each setting applies per database.
  raw.exec("PRAGMA journal_mode=TRUNCATE");
  raw.exec("PRAGMA synchronous=FULL");
  if (!raw.exec("ATTACH '" + folder + "/SvrSI/SvTrnSI2024." + site + "' AS h")) return false;
  raw.exec("PRAGMA h.journal_mode=TRUNCATE");
  raw.exec("PRAGMA h.synchronous=FULL");
  // IMMEDIATE takes the write lock up front, so every read and write below runs inside this one
  // transaction.
  raw.exec("BEGIN IMMEDIATE");
  sqlite3_stmt* head = raw.prepare(
      "SELECT _rid, DateInvoice, NumberInvoice, OutletCode, GroupProduct, SubTotalAmount, TotalExtraDiscountAmount, "
      "TotalCOGS, TotalItemDiscountAmount FROM h.\"" + headers + "\"");
  sqlite3_stmt* line = raw.prepare(
      "SELECT PriceSet, PriceTax, OrderQty, BonusValue, PersenDiscount, PersenDiscountValue, FixDiscount, COGS, "
      "BonusCOGS FROM h.\"" + lines + "\" WHERE InvoiceDate = ? AND InvoiceNumber = ?");
  // Installments: the card's sales-invoice rows of the invoice, then its installments in the year's
  // archive when the file holds the table.
  sqlite3_stmt* several = raw.prepare("SELECT ServerConfirmNumber FROM \"" + card +
                                      "\" WHERE CustomerCode = ? AND NumberTRN = ? AND TypeOfTRN = 9 LIMIT 2");
  // The year's archive table lives in the attached history file. The look-up is prepared only if
  // sqlite_master lists it, and otherwise archived stays null.
  const std::string archive = card + "Year2024";
  sqlite3_stmt* archived = nullptr;
  sqlite3_stmt* archiveExists = raw.prepare("SELECT 1 FROM h.sqlite_master WHERE name = '" + archive + "'");
  if (sqlite3_step(archiveExists) == SQLITE_ROW) {
    archived = raw.prepare("SELECT DISTINCT ServerConfirmNumber FROM h.\"" + archive +
                           "\" WHERE CustomerCode = ? AND NumberInv = ?");
  }
  sqlite3_finalize(archiveExists);
  sqlite3_stmt* rewrite = raw.prepare("UPDATE h.\"" + headers +
                                      "\" SET SubTotalAmount = ?, TotalTaxAmount = ?, TotalNetValue = ?, TotalCOGS = ?, "
                                      "TotalItemDiscountAmount = ?, GrossSales = ? WHERE _rid = ?");
  // Takes the first matching card row of type 9 or 16 in _rid order, and its rid is what
  // cardUpdate targets.
  sqlite3_stmt* cardRow = raw.prepare("SELECT _rid, TaxAmount, SalesAmount FROM \"" + card +
                                      "\" WHERE DateTRN = ? AND NumberTRN = ? AND CustomerCode = ? AND TypeOfTRN IN (9, 16) "
                                      "ORDER BY _rid LIMIT 1");
  sqlite3_stmt* cardUpdate = raw.prepare("UPDATE \"" + card + "\" SET TaxAmount = ?, SalesAmount = ? WHERE _rid = ?");
  // Removes the card's old amounts and adds the new ones. With card sales of 9000 and a rewritten
  // subtotal of 10000, for example, a summary at 1,000,000 becomes 1,000,000 − 9000 + 10000 =
  // 1,001,000.
  sqlite3_stmt* summaryUpdate = raw.prepare("UPDATE \"" + outlets +
                                            "\" SET TaxAmount = TaxAmount - ? + ?, SalesAmount = SalesAmount - ? + ? "
                                            "WHERE OutletCode = ? AND GroupProductCode = ?");
  // Its rows are stepped through and dropped, so the baseline pays the same settlement read as the
  // recalculation without acting on it.
  sqlite3_stmt* settle = raw.prepare("SELECT SalesAmount, PaymentAmount, CreditNoteAmount, DebetNoteAmount, TaxAmount FROM \"" +
                                     card + "\" WHERE DateTRN = ? AND NumberTRN = ? AND CustomerCode = ? AND "
                                            "TypeOfTRN IN (9, 16)");
  while (sqlite3_step(head) == SQLITE_ROW) {
    const sqlite3_int64 rid = sqlite3_column_int64(head, 0);
    const double date = sqlite3_column_double(head, 1);
    // The text is copied, because the pointer SQLite returns is no longer valid after the next
    // step or reset.
    const std::string number = reinterpret_cast<const char*>(sqlite3_column_text(head, 2));
    const std::string outlet = reinterpret_cast<const char*>(sqlite3_column_text(head, 3));
    const std::string group = reinterpret_cast<const char*>(sqlite3_column_text(head, 4));
    // Columns are reordered into StoredTotals' field order: subtotal (5), COGS (7), item discount
    // (8), then extra discount (6).
    si::integrity::StoredTotals stored{Col(head, 5), Col(head, 7), Col(head, 8), Col(head, 6)};
    sqlite3_bind_double(line, 1, date);
    sqlite3_bind_text(line, 2, number.c_str(), -1, SQLITE_TRANSIENT);
    si::integrity::RecalculatedTotals totals;
    while (sqlite3_step(line) == SQLITE_ROW) {
      si::integrity::AddLine(totals, {Col(line, 0), Col(line, 1), Col(line, 2), Col(line, 3), Col(line, 4),
                                      Col(line, 5), Col(line, 6), Col(line, 7), Col(line, 8)});
    }
    // The reset lets the next invoice rebind and re-run the same statement. Until rebound, the old
    // bindings stay in place.
    sqlite3_reset(line);
    // A header whose stored totals agree with its lines causes no further reads or writes.
    if (!si::integrity::HeaderTotalsDiffer(stored, totals)) continue;
    // Counts card rows (capped at 2 by LIMIT), then archive installments only while under 2. More
    // than one in total skips the invoice. One card row and no archive gives 1, so the invoice
    // proceeds.
    int installments = 0;
    sqlite3_bind_text(several, 1, outlet.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(several, 2, number.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(several) == SQLITE_ROW) ++installments;
    sqlite3_reset(several);
    if (archived && installments < 2) {
      sqlite3_bind_text(archived, 1, outlet.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(archived, 2, number.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(archived) == SQLITE_ROW) ++installments;
      sqlite3_reset(archived);
    }
    if (installments > 1) continue;
    const si::integrity::HeaderTotals t = si::integrity::RewrittenTotals(stored.totalExtraDiscountAmount, totals);
    const double values[] = {t.subTotalAmount, t.totalTaxAmount, t.totalNetValue, t.totalCOGS,
                             t.totalItemDiscountAmount, t.grossSales};
    // Placeholders 1 to 6 take the rewritten totals in the SET order, and 7 takes the header's
    // rid.
    for (int k = 0; k < 6; ++k) sqlite3_bind_double(rewrite, k + 1, values[k]);
    sqlite3_bind_int64(rewrite, 7, rid);
    sqlite3_step(rewrite);
    sqlite3_reset(rewrite);
    sqlite3_bind_double(cardRow, 1, date);
    sqlite3_bind_text(cardRow, 2, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(cardRow, 3, outlet.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(cardRow) == SQLITE_ROW) {
      const sqlite3_int64 cardRid = sqlite3_column_int64(cardRow, 0);
      const double tax = Col(cardRow, 1);
      const double sales = Col(cardRow, 2);
      // Reset once its three columns are copied, so the statement holds no row while the same
      // table is updated.
      sqlite3_reset(cardRow);
      sqlite3_bind_double(cardUpdate, 1, t.totalTaxAmount);
      sqlite3_bind_double(cardUpdate, 2, t.subTotalAmount);
      sqlite3_bind_int64(cardUpdate, 3, cardRid);
      sqlite3_step(cardUpdate);
      sqlite3_reset(cardUpdate);
      // The order follows summaryUpdate's placeholders: old tax, new tax, old sales, new sales.
      const double shift[] = {tax, t.totalTaxAmount, sales, t.subTotalAmount};
      for (int k = 0; k < 4; ++k) sqlite3_bind_double(summaryUpdate, k + 1, shift[k]);
      sqlite3_bind_text(summaryUpdate, 5, outlet.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(summaryUpdate, 6, group.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(summaryUpdate);
      sqlite3_reset(summaryUpdate);
    } else {
      // With no card row, neither the card nor the summary changes; only the settlement read
      // follows.
      sqlite3_reset(cardRow);
    }
    sqlite3_bind_double(settle, 1, date);
    sqlite3_bind_text(settle, 2, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(settle, 3, outlet.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(settle) == SQLITE_ROW) {
    }
    sqlite3_reset(settle);
  }
  // archived may be null here, and sqlite3_finalize on null does nothing.
  for (sqlite3_stmt* st : {head, line, several, archived, rewrite, cardRow, cardUpdate, summaryUpdate, settle}) {
    sqlite3_finalize(st);
  }
  // The commit's result is the only write outcome Baseline reports.
  return raw.exec("COMMIT");
}

// Headers still stored below their lines' totals (0 once the period is corrected).
int StillDiffering(Server& s) {
  auto history = s.openers.OpenFileHistoryOfYear(QStringLiteral("2024"), si::database::YearFilePurpose::Read);
  if (!history || !*history) return -1;
  auto rs = (*history)->openRecordset(
      dao::Query(QStringLiteral("InvoiceHeaderLogFilePeriod") + kPeriod + s.siteCode.trimmed())
          .where("SubTotalAmount < ?", {dao::Value::dbl(9500)}),
      dao::RecordsetType::Snapshot);
  if (!rs) return -1;
  auto count = rs->recordCount();
  return count ? static_cast<int>(*count) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Turns off the program's si.* log categories so the output holds only the results.
  QLoggingCategory::setFilterRules(QStringLiteral("si.*=false"));
  // atoi reads a non-numeric argument as 0 invoices.
  const int invoices = argc > 1 ? std::atoi(argv[1]) : 5000;

  // Each run gets its own folder, built the same way, so the recalculation's corrections never
  // reach the baseline's files.
  QTemporaryDir recalcDir;
  QTemporaryDir baselineDir;
  Server recalc(recalcDir.path());
  Server baseline(baselineDir.path());
  if (!Build(recalc, invoices) || !Build(baseline, invoices)) {
    std::fprintf(stderr, "cannot build the period\n");
    return 1;
  }
  // The recalculation's files are closed and reopened by the run itself, as a request would.
  recalc.openers.CloseAll();
  // The baseline's openers and engine are closed so that no handle from the build is left on the
  // files the raw connection locks.
  baseline.openers.CloseAll();
  baseline.engine.closeAll();

  QString lastError;
  const Clock::time_point start = Clock::now();
  // Only the recalculation call is inside the timed span, which includes reopening its files.
  const bool finished = si::integrity::RecalculatePeriod(recalc.context, 1, kPeriod, lastError);
  const double blocked = Seconds(Clock::now() - start);
  if (!finished) {
    std::fprintf(stderr, "the recalculation stopped: %s\n", qPrintable(lastError));
    return 1;
  }
  const Clock::time_point rawStart = Clock::now();
  if (!Baseline(baseline)) {
    std::fprintf(stderr, "the baseline failed\n");
    return 1;
  }
  const double floor = Seconds(Clock::now() - rawStart);
  // Both folders must end with no header below the threshold; otherwise the timings are not
  // reported.
  const int left = StillDiffering(recalc);
  const int rawLeft = StillDiffering(baseline);
  if (left != 0 || rawLeft != 0) {
    std::fprintf(stderr, "not every differing header was corrected (%d, %d left)\n", left, rawLeft);
    return 1;
  }

  std::printf("period of %d invoices of %d lines, one in ten differing (%d corrected)\n", invoices, kLines,
              (invoices + 9) / 10);
  std::printf("%-44s %10.3f s\n", "recalculation (server blocked)", blocked);
  std::printf("%-44s %10.3f s\n", "raw prepared statements, one transaction", floor);
  // Compared against the goal of 2 from the header.
  std::printf("%-44s %10.2f   (goal: within 2)\n", "ratio", blocked / floor);
  return 0;
}
