// A yearly history file of 52 current weeks (header logs of 200 invoices, detail logs of 10 lines each)
// and the current week's and year's statistics tables.
//   handshake end: the index pass, the period members, the marker test, the UserID/CallsBy Null pass and
//     the statistics upgrades over the current file, against the same catalog reads and Null queries by
//     raw prepared statements (goal: within 2 times);
//   first recalculation: the gross sales of every header log, one transaction per table, against the same
//     reads and writes by raw statements (goal: within 1.5 times).
//   schema_bench [invoices per week]   (default 200)

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "dao/database.h"
#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "dao/workspace.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/log_layouts.h"
#include "database/layouts/statistics_layouts.h"
#include "measure.h"
#include "schema/gross_sales.h"
#include "schema/members.h"
#include "schema/missing_indexes.h"
#include "schema/period_upgrades.h"
#include "schema/sales_data_upgrades.h"
#include "statistics/sales_data_kind.h"
#include "text/number_text.h"
#include "week_logs.h"

namespace {

using si::bench::Check;
using si::bench::Clock;
using si::bench::Median;
using si::bench::Millis;
// Locale string passed to createDatabase when the built file is made; it is not used when the file
// is opened later.
const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");
const QString kSite = QStringLiteral("ABC");
// Week(10) yields this value, so the current week's logs are among the 52 that Build writes:
// (10-1)/4+1 = 3 and (10-1)%4+1 = 2.
const QString kCurrentWeek = QStringLiteral("20260302");
constexpr int kWeeks = 52;
constexpr int kLines = 10;

// Maps week numbers 1 to 52 onto four weeks per two-digit group. For example, w=1 gives "20260101"
// and w=5 gives "20260201".
QString Week(int w) {
  return QStringLiteral("2026%1%2")
      .arg((w - 1) / 4 + 1, 2, 10, QLatin1Char('0'))
      .arg((w - 1) % 4 + 1, 2, 10, QLatin1Char('0'));
}
// Header and detail log names are the prefix, then the eight-character week, then the site.
// RecalculateRaw relies on this layout when it cuts the week back out.
QString Header(const QString& week) {
  return QStringLiteral("InvoiceHeaderLogFilePeriod") + week + kSite;
}
QString Detail(const QString& week) {
  return QStringLiteral("InvoiceDetailsLogFilePeriod") + week + kSite;
}

// Writes all 52 weeks of logs, and then a period and a year statistics table for each sales data
// kind. The result is the file that every round copies.
void Build(dao::Database& db, int invoices) {
  for (int w = 1; w <= kWeeks; ++w) {
    const QString week = Week(w);
    si::bench::WriteWeekLogs(db, Header(week), Detail(week), w, invoices, kLines,
                             {{"UserID", QStringLiteral("U")}, {"CallsBy", QStringLiteral("C")}}, [](int k) {
                               return si::bench::NamedNumbers{{"OrderQty", 1.0 + k},
                                                              {"PriceSet", 110.0},
                                                              {"PriceTax", 10.0},
                                                              {"PersenDiscount", 5.0},
                                                              {"PersenDiscountValue", 0.0},
                                                              {"BonusValue", 0.0},
                                                              {"DiscountBeforeTaxMethod", 0.0},
                                                              {"IncrementalMethod", 0.0}};
                             });
  }
  for (si::statistics::SalesDataKind kind : si::statistics::kSalesDataKinds) {
    Check(si::database::CreateSalesDataPeriodTable(db, si::statistics::PeriodTableName(kind, kCurrentWeek)),
          "stat");
    Check(si::database::CreateSalesDataYearTable(db,
                                                 si::statistics::YearTableName(kind, QStringLiteral("2026"))),
          "stat");
  }
}

// The handshake-end work through the schema code.
void HandshakeEnd(dao::Database& db, bool& force) {
  (void)si::schema::AddMissingIndexes(db, si::schema::IndexPass::HistoryFile);
  for (const auto& m : si::schema::PeriodLogMembersBeforeRecalculation()) {
    (void)si::schema::RunUpgrade(db, m.header ? Header(kCurrentWeek) : Detail(kCurrentWeek), m.member);
  }
  // The same force flag is passed to every run of this function, because main keeps one flag for
  // all five repetitions.
  si::schema::RecalculationRun run{force, 46000, 0.5, nullptr};
  Check(si::schema::RecalculateGrossSales(db, kSite, run), "marker");
  (void)si::schema::RunUpgrade(db, Header(kCurrentWeek), si::schema::SecondDateMember().member);
  si::schema::AddUserIdCallsByToHeaderLogs(db, nullptr);
  si::schema::SalesDataUpgrades upgrades;
  for (si::statistics::SalesDataKind kind : si::statistics::kSalesDataKinds) {
    const QString period = si::statistics::PeriodTableName(kind, kCurrentWeek);
    const QString year = si::statistics::YearTableName(kind, QStringLiteral("2026"));
    Check(upgrades.AddBonusColumnsToSalesDataPeriod(db, period), "stat");
    Check(upgrades.AddOtherFixDiscountColumnsToSalesDataPeriod(db, period), "stat");
    Check(upgrades.AddBonusColumnsToSalesDataYear(db, year), "stat");
    Check(upgrades.AddOtherFixDiscountColumnsToSalesDataYear(db, year), "stat");
  }
}

// Minimal SQLite connection for the raw timings. Each distinct SQL text is prepared once and
// reused, so repeated passes time stepping rather than parsing.
struct Raw {
  explicit Raw(const QString& path) {
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) qFatal("raw open");
  }
  ~Raw() {
    // Cached statements are finalized before the connection closes, because sqlite3_close refuses
    // to close while prepared statements remain.
    for (auto& [sql, stmt] : cache) sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
  sqlite3_stmt* prepare(const QString& sql) {
    auto found = cache.find(sql);
    if (found != cache.end()) {
      // On a cache hit the statement is rewound, but its bindings stay. Callers that need new
      // values must bind them again.
      sqlite3_reset(found->second);
      return found->second;
    }
    sqlite3_stmt* stmt = nullptr;
    // A statement that fails to prepare ends the program, so the cache only ever holds valid
    // statements.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
      qFatal("raw prepare %s: %s", qPrintable(sql), sqlite3_errmsg(db));
    cache.emplace(sql, stmt);
    return stmt;
  }
  int rows(sqlite3_stmt* stmt) {
    int n = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) ++n;
    return n;
  }
  // Used only for BEGIN IMMEDIATE and COMMIT. Its result is not read.
  void exec(const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
  sqlite3* db = nullptr;
  std::map<QString, sqlite3_stmt*> cache;
};

QStringList Tables(Raw& raw) {
  QStringList names;
  // Table names come from the layer's catalog in rowid order, so RecalculateRaw walks the header
  // logs in the order the catalog holds them.
  sqlite3_stmt* stmt = raw.prepare(QStringLiteral("SELECT name FROM _dao_tables ORDER BY rowid"));
  while (sqlite3_step(stmt) == SQLITE_ROW)
    names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  return names;
}

// The same catalog reads and Null queries by raw statements.
void HandshakeEndRaw(Raw& raw) {
  // The list is read once, before any catalog reads, and is reused by the index pass and by the
  // header log pass below.
  const QStringList tables = Tables(raw);
  sqlite3_stmt* fields = raw.prepare(
      QStringLiteral("SELECT name, type, size FROM _dao_fields WHERE table_name = ? ORDER BY ordinal"));
  sqlite3_stmt* indexes = raw.prepare(QStringLiteral("SELECT name FROM _dao_indexes WHERE table_name = ?"));
  const auto catalog = [&](const QString& table) {
    for (sqlite3_stmt* s : {fields, indexes}) {
      sqlite3_reset(s);
      const QByteArray name = table.toUtf8();
      // SQLITE_TRANSIENT makes SQLite copy the name, so the QByteArray may go out of scope before
      // the statement is stepped.
      sqlite3_bind_text(s, 1, name.constData(), -1, SQLITE_TRANSIENT);
      // The rows are only counted and then discarded; the cost being timed is the lookup.
      raw.rows(s);
    }
  };
  for (const QString& t : tables) catalog(t);  // the index pass
  // Odd i reads the header log and even i reads the detail log, giving five catalog reads of each.
  for (int i = 0; i < 10; ++i) catalog(i % 2 ? Header(kCurrentWeek) : Detail(kCurrentWeek));  // the members
  // Reads at most one row of the marker table that the recalculation checks.
  raw.rows(raw.prepare(QStringLiteral("SELECT ReCalcID FROM \"ReCalcID\" LIMIT 1")));
  for (const QString& t : tables) {
    if (!t.startsWith(QLatin1String("InvoiceHeaderLogFilePeriod"))) continue;
    catalog(t);
    for (const char* column : {"UserID", "CallsBy"}) {
      // Each query's SQL text differs by table, so each one is prepared once and then taken from
      // the cache on the next repetition.
      raw.rows(raw.prepare(
          QStringLiteral("SELECT _rid FROM \"%1\" WHERE \"%2\" IS NULL").arg(t, QLatin1String(column))));
    }
  }
  for (si::statistics::SalesDataKind kind : si::statistics::kSalesDataKinds) {
    // Two reads per period table and two per year table match the two upgrade calls that
    // HandshakeEnd makes on each table.
    for (int m = 0; m < 2; ++m) catalog(si::statistics::PeriodTableName(kind, kCurrentWeek));
    for (int m = 0; m < 2; ++m) catalog(si::statistics::YearTableName(kind, QStringLiteral("2026")));
  }
}

// The first recalculation by raw statements: the same rows read and the same cells written.
void RecalculateRaw(Raw& raw) {
  for (const QString& t : Tables(raw)) {
    if (!t.startsWith(QLatin1String("InvoiceHeaderLogFilePeriod"))) continue;
    // Offset 26 is the length of "InvoiceHeaderLogFilePeriod", so mid(26, 8) extracts the week.
    // For example, "…Period20260302ABC" gives "20260302".
    const QString detail = Detail(t.mid(26, 8));
    raw.exec("BEGIN IMMEDIATE");
    sqlite3_stmt* headers =
        raw.prepare(QStringLiteral("SELECT _rid, NumberInvoice FROM \"%1\" ORDER BY _rid").arg(t));
    sqlite3_stmt* lines = raw.prepare(
        QStringLiteral("SELECT _rid, PriceSet, PriceTax, OrderQty, BonusValue, PersenDiscountValue, "
                       "DiscountBeforeTaxMethod, "
                       "IncrementalMethod, PersenDiscount FROM \"%1\" WHERE InvoiceNumber = ? ORDER BY _rid")
            .arg(detail));
    sqlite3_stmt* setLine =
        raw.prepare(QStringLiteral("UPDATE \"%1\" SET PersenDiscountValue = ? WHERE _rid = ?").arg(detail));
    sqlite3_stmt* setHeader =
        raw.prepare(QStringLiteral("UPDATE \"%1\" SET GrossSales = ? WHERE _rid = ?").arg(t));
    while (sqlite3_step(headers) == SQLITE_ROW) {
      const sqlite3_int64 rid = sqlite3_column_int64(headers, 0);
      // The invoice number is trimmed before it is bound, so the detail lookup matches it without
      // surrounding spaces.
      const QByteArray number =
          QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(headers, 1))).trimmed();
      // The lines statement is rewound before each header, because the previous header's loop
      // leaves it stepped to the end.
      sqlite3_reset(lines);
      sqlite3_bind_text(lines, 1, number.constData(), -1, SQLITE_TRANSIENT);
      double gross = 0;
      while (sqlite3_step(lines) == SQLITE_ROW) {
        const double price = sqlite3_column_double(lines, 1), tax = sqlite3_column_double(lines, 2),
                     qty = sqlite3_column_double(lines, 3);
        // The net price is rounded to two places per line before it is summed. For example, price
        // 110 with tax 10 gives 110/1.1 = 100, and quantity 3 then gives 300.00.
        gross += si::text::RoundHalfEven(si::text::SafeDivide(price, (100 + tax) / 100) * qty, 2);
        // As the recalculation reads them: a flag without a value counts as set, an amount without
        // one is not filled in.
        const auto flag = [&](int column) {
          return sqlite3_column_type(lines, column) == SQLITE_NULL || sqlite3_column_int(lines, column) != 0;
        };
        // A discount is written only where the stored value is present and zero. A null value is
        // skipped, and so is any value already filled in.
        if (sqlite3_column_type(lines, 5) != SQLITE_NULL && sqlite3_column_double(lines, 5) == 0) {
          si::schema::LineDiscount line{qty, price, tax, flag(6), flag(7), sqlite3_column_double(lines, 8),
                                        {}};
          const double amount = si::schema::LineDiscountAmount(line);
          // A computed amount of zero is not written, so the cell keeps its stored zero.
          if (amount != 0) {
            sqlite3_reset(setLine);
            sqlite3_bind_double(setLine, 1, amount);
            sqlite3_bind_int64(setLine, 2, sqlite3_column_int64(lines, 0));
            sqlite3_step(setLine);
          }
        }
        // The bonus is added unrounded after the line's net price, and only the header total is
        // rounded again.
        gross += sqlite3_column_double(lines, 4);
      }
      sqlite3_reset(setHeader);
      // The header total is rounded half-even to two places. For lines of 100.00 and 200.00 with
      // no bonus, the total is 300.00.
      sqlite3_bind_double(setHeader, 1, si::text::RoundHalfEven(gross, 2));
      sqlite3_bind_int64(setHeader, 2, rid);
      sqlite3_step(setHeader);
    }
    raw.exec("COMMIT");
  }
}

// The sums a recalculation leaves: gross sales of every header log, discount amounts of every detail log.
std::pair<double, double> Totals(const QString& path) {
  Raw raw(path);
  double gross = 0, discounts = 0;
  for (const QString& t : Tables(raw)) {
    const bool header = t.startsWith(QLatin1String("InvoiceHeaderLogFilePeriod"));
    if (!header && !t.startsWith(QLatin1String("InvoiceDetailsLogFilePeriod"))) continue;
    sqlite3_stmt* sum =
        raw.prepare(QStringLiteral("SELECT total(\"%1\") FROM \"%2\"")
                        .arg(header ? QLatin1String("GrossSales") : QLatin1String("PersenDiscountValue"), t));
    // A sum query that yields no row ends the program.
    if (sqlite3_step(sum) != SQLITE_ROW) qFatal("sum of %s", qPrintable(t));
    (header ? gross : discounts) += sqlite3_column_double(sum, 0);
  }
  return {gross, discounts};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Any non-numeric argument gives 0 through atoi.
  const int invoices = argc > 1 ? std::atoi(argv[1]) : 200;
  QTemporaryDir dir;
  const QString built = dir.filePath(QStringLiteral("built.ABC"));
  {
    dao::Engine engine;
    auto db = engine.defaultWorkspace().createDatabase(built, kLocale, QString());
    Check(db, "create");
    const auto start = Clock::now();
    Build(*db, invoices);
    std::printf("file of %d weeks x %d invoices x %d lines built in %.0f ms\n", kWeeks, invoices, kLines,
                Millis(Clock::now() - start));
  }
  // The first recalculation (no marker yet), ours and raw by turns on fresh copies of the built file:
  // one run of each says little on a machine whose speed swings.
  constexpr int kRounds = 3;
  std::vector<double> ratios, recalcs, raws;
  QString ours;
  // Each round copies the built file twice, so both recalculations start from identical, unmarked
  // data.
  for (int round = 0; round < kRounds; ++round) {
    ours = dir.filePath(QStringLiteral("ours%1.ABC").arg(round));
    const QString raw = dir.filePath(QStringLiteral("raw%1.ABC").arg(round));
    if (!QFile::copy(built, ours) || !QFile::copy(built, raw)) qFatal("cannot copy the built file");
    {
      dao::Engine engine;
      auto db = engine.defaultWorkspace().openDatabase(ours);
      Check(db, "open");
      bool force = false;
      si::schema::RecalculationRun run{force, 46000, 0.5, nullptr};
      const auto start = Clock::now();
      Check(si::schema::RecalculateGrossSales(*db, kSite, run), "recalculation");
      recalcs.push_back(Millis(Clock::now() - start));
    }
    {
      Raw r(raw);
      const auto start = Clock::now();
      RecalculateRaw(r);
      raws.push_back(Millis(Clock::now() - start));
    }
    // The exact pair comparison requires both ways to produce the same sums of gross sales and
    // discount amounts.
    if (Totals(ours) != Totals(raw)) qFatal("the raw recalculation does not leave the same figures");
    // The per-round ratio is kept so that the reported figure is the median of ratios, not a ratio
    // of medians.
    ratios.push_back(recalcs.back() / raws.back());
  }

  dao::Engine engine;
  // Opens the last round's recalculated copy, so the handshake end runs over a file that the
  // recalculation has already passed.
  auto db = engine.defaultWorkspace().openDatabase(ours);
  Check(db, "open");
  bool force = false;

  // The handshake end over the now current file: best of five each.
  double end = 1e300, endRaw = 1e300;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    HandshakeEnd(*db, force);
    end = std::min(end, Millis(Clock::now() - start));
  }
  // The layer's connection closes before the raw connection opens the same file, so only one
  // connection is open during the raw timing.
  db->close();
  {
    Raw r(ours);
    for (int i = 0; i < 5; ++i) {
      const auto start = Clock::now();
      HandshakeEndRaw(r);
      endRaw = std::min(endRaw, Millis(Clock::now() - start));
    }
  }
  std::printf("handshake end:       %8.1f ms, raw %8.1f ms, ratio %.2f (goal <= 2)\n", end, endRaw,
              end / endRaw);
  std::printf("first recalculation: %8.1f ms, raw %8.1f ms, ratio %.2f (goal <= 1.5; median of %d rounds)\n",
              Median(recalcs), Median(raws), Median(ratios), kRounds);
  return 0;
}
