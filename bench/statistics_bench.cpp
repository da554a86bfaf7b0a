// Posts invoices of 20 lines (10 of them with bonus goods) through the sales-statistics engine and
// compares the time with the invoice-log writes of the same invoice:
//   log rows alone: one transaction that writes 1 header row (83 columns) and 20 line rows (56 columns);
//   road:       one transaction with the same log rows, then the statistics posting in its savepoint.
// Statistics rows accumulate over the run, so both the find and the add paths of the ~300 row
// operations per invoice are taken. Prints medians per invoice and the ratios against the log rows alone
// (not the intake's logs-only posting, which also has its round trips and its AR and cost records).
//   statistics_bench [invoices]   (default 200; SI_BENCH_KEEP=1 keeps the files and prints their folder)

#include <QCoreApplication>
#include <QTemporaryDir>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "dao/database.h"
#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "dao/workspace.h"
#include "database/layouts/invoice_layouts.h"
#include "statistics/sales_data_kind.h"
#include "statistics/sales_statistics.h"
#include "statistics/staged_invoice.h"
#include "statistics/table_preparation.h"
#include "text/fixed_width.h"

namespace {

constexpr int kSlot = 3;
constexpr int kLines = 20;
constexpr int kBonusLines = 10;
constexpr int kItems = 150;
constexpr int kCustomers = 30;
const QString kPeriodCode = QStringLiteral("20260302");
const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

using Clock = std::chrono::steady_clock;

double micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// CPU time of this thread: steadier than the wall clock on a shared machine, but without the waits for
// the disk that a commit makes.
double cpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Wall and CPU time of one measured step, per invoice.
struct Times {
  std::vector<double> wall, cpu;
};

class Stopwatch {
 public:
  explicit Stopwatch(Times& times) : times_(times), wall_(Clock::now()), cpu_(cpuMicros()) {}
  ~Stopwatch() {
    times_.wall.push_back(micros(Clock::now() - wall_));
    times_.cpu.push_back(cpuMicros() - cpu_);
  }

 private:
  Times& times_;
  Clock::time_point wall_;
  double cpu_;
};

template <class R>
void check(const R& result, const char* what) {
  if (!result.ok()) qFatal("%s: %s", what, qPrintable(result.error().description));
}

dao::Database createFile(dao::Engine& engine, const QString& path) {
  dao::Result<dao::Database> db =
      engine.defaultWorkspace().createDatabase(path, kLocale, QStringLiteral("pw"));
  check(db, "create file");
  return *db;
}

struct Customer {
  QString area, depo, stockPoint, route, subRoute, level0, level1, level2, salesman, outletType, warehouse;
};

Customer makeCustomer(int c) {
  const auto code = [](const char* prefix, int n) {
    return QString::fromLatin1(prefix) + QString::number(n);
  };
  return {code("A", c % 2),  code("D", c % 3),  code("SP", c % 3), code("R", c % 6),
          code("SR", c % 6), code("L0", c % 2), code("L1", c % 4), code("L2", c % 8),
          code("S", c % 5),  code("OT", c % 4), code("WH", 1)};
}

// Replaces the slot's staged invoice with one for `customer` over the given items; the first
// kBonusLines lines carry bonus goods.
void stage(dao::Database& summary, const Customer& customer, const std::vector<int>& items, int invoice) {
  using si::text::PadRight;
  for (const QString& table :
       {si::statistics::StagedHeaderTable(kSlot), si::statistics::StagedDetailTable(kSlot)}) {
    dao::Result<dao::Recordset> rs = summary.openRecordset(table);
    check(rs, "open staging");
    while (!rs->eof()) {
      check(rs->deleteRow(), "clear staging");
      check(rs->moveNext(), "clear staging");
    }
  }
  dao::Result<dao::Recordset> h = summary.openRecordset(si::statistics::StagedHeaderTable(kSlot));
  check(h, "open header");
  check(h->addNew(), "add header");
  const QString geo = PadRight(customer.area, 20) + PadRight(customer.depo, 20) +
                      PadRight(customer.stockPoint, 20) + PadRight(customer.route, 20);
  const QString hierarchie = PadRight(u"HH", 6) + PadRight(customer.level0, 12) + PadRight(u"", 6) +
                             PadRight(customer.level1, 12) + PadRight(u"", 6) + PadRight(customer.level2, 12);
  const std::pair<const char*, dao::Value> header[] = {
      {"GeoHierarchie", geo},
      {"Hierarchie", hierarchie},
      {"UnderSubRoute", customer.subRoute},
      {"SalesmanCode", customer.salesman},
      {"WareHouseCode", customer.warehouse},
      {"OutletType", customer.outletType},
      {"TypeOfThisFile", dao::Value::integer(invoice % 10 == 9 ? 2 : 0)},
      {"TotalExtraDiscountAmount", dao::Value::dbl(1500)},
  };
  for (const auto& [name, value] : header) check(h->setValue(QString::fromLatin1(name), value), name);
  check(h->update(), "store header");

  dao::Result<dao::Recordset> d = summary.openRecordset(si::statistics::StagedDetailTable(kSlot));
  check(d, "open lines");
  for (int j = 0; j < kLines; ++j) {
    const int item = items[j];
    check(d->addNew(), "add line");
    std::vector<std::pair<const char*, dao::Value>> line = {
        {"ItemCode", QStringLiteral("ITM%1").arg(item, 4, 10, QLatin1Char('0'))},
        {"GroupProduct", QStringLiteral("GRP%1").arg(item % 12)},
        {"PrincipalCode", QStringLiteral("PR%1").arg(item % 5)},
        {"OrderQty", dao::Value::dbl(1 + (item + invoice) % 9)},
        {"SatuanPembagi", dao::Value::integer(12)},
        {"PriceSet", dao::Value::dbl(11000 + 100 * (item % 50))},
        {"PriceTax", dao::Value::dbl(10)},
        {"COGS", dao::Value::dbl(7000.125 + item)},
        {"PersenDiscountValue", dao::Value::dbl(250)},
        {"FixDiscount", dao::Value::dbl(100)},
    };
    if (j < kBonusLines) {
      const int bonus = (item * 7 + 3) % kItems;
      line.insert(line.end(), {{"BonusCode", QStringLiteral("ITM%1").arg(bonus, 4, 10, QLatin1Char('0'))},
                               {"BonusGroupProduct", QStringLiteral("GRP%1").arg(bonus % 12)},
                               {"BonusPrincipalCode", QStringLiteral("PR%1").arg(bonus % 5)},
                               {"BonusQty", dao::Value::dbl(2)},
                               {"BonusCOGS", dao::Value::dbl(j % 2 ? 0 : 3500)},
                               {"BonusValue", dao::Value::dbl(j % 2 ? 0 : 4000)}});
    }
    for (const auto& [name, value] : line) check(d->setValue(QString::fromLatin1(name), value), name);
    check(d->update(), "store line");
  }
}

// A value that fits a field of the log layouts.
dao::Value fillerFor(const dao::Field& field, int row) {
  switch (field.type) {
    case dao::FieldType::Text:
      return QStringLiteral("V%1").arg(row).left(field.size);
    case dao::FieldType::Integer:
    case dao::FieldType::Long:
      return dao::Value::lng(row % 100);
    case dao::FieldType::Single:
      return dao::Value::single(row + 0.5);
    case dao::FieldType::Double:
      return dao::Value::dbl(1234.5 + row);
    case dao::FieldType::Date:
      return dao::Value::date(46082 + row % 7);
  }
  return {};
}

// The invoice's log rows: the header row and one row per line, every column written by name.
void writeLogRows(dao::Database& history, const QString& headerLog, const QString& detailLog) {
  const QString* tables[] = {&headerLog, &detailLog};
  for (int t = 0; t < 2; ++t) {
    dao::Result<dao::Recordset> rs = history.openRecordset(*tables[t]);
    check(rs, "open log");
    const int rows = t == 0 ? 1 : kLines;
    for (int r = 0; r < rows; ++r) {
      check(rs->addNew(), "add log row");
      for (const dao::Field& field : rs->fields())
        check(rs->setValue(field.name, fillerFor(field, r)), "set");
      check(rs->update(), "store log row");
    }
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

qint64 rowCount(dao::Database& db, const QString& table) {
  dao::Result<dao::Recordset> rs = db.openRecordset(table);
  check(rs, "open for count");
  dao::Result<qint64> n = rs->recordCount();
  check(n, "count");
  return *n;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int invoices = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  QTemporaryDir dir;
  if (qEnvironmentVariableIsSet("SI_BENCH_KEEP")) {
    dir.setAutoRemove(false);
    std::printf("files in %s\n", qPrintable(dir.path()));
  }
  if (!dir.isValid()) qFatal("no temporary folder");

  dao::Engine engine;
  dao::Database summary = createFile(engine, dir.filePath(QStringLiteral("SvrSumSI")));
  dao::Database history = createFile(engine, dir.filePath(QStringLiteral("History2026")));
  check(si::database::CreateInvoiceHeaderLogTable(summary, si::statistics::StagedHeaderTable(kSlot)),
        "staging");
  check(si::database::CreateInvoiceDetailLogTable(summary, si::statistics::StagedDetailTable(kSlot)),
        "staging");
  const QString logs[2][2] = {
      {QStringLiteral("InvoiceHeaderLogFilePeriod%1ABC").arg(kPeriodCode),
       QStringLiteral("InvoiceDetailsLogFilePeriod%1ABC").arg(kPeriodCode)},
      {QStringLiteral("InvoiceHeaderLogFilePeriod%1XYZ").arg(kPeriodCode),
       QStringLiteral("InvoiceDetailsLogFilePeriod%1XYZ").arg(kPeriodCode)},
  };
  for (const auto& pair : logs) {
    check(si::database::CreateInvoiceHeaderLogTable(history, pair[0]), "header log");
    check(si::database::CreateInvoiceDetailLogTable(history, pair[1]), "detail log");
  }

  // The week's statistics tables exist before the first invoice, as after the server-master handshake.
  check(
      si::statistics::CreateMissingSalesDataTables(history, *si::statistics::StatisticsPeriodOf(kPeriodCode)),
      "statistics tables");

  std::mt19937 random(20260302);
  std::vector<int> pool(kItems);
  for (int i = 0; i < kItems; ++i) pool[i] = i;

  Times logsOnly, road, statistics;
  for (int invoice = 0; invoice < invoices; ++invoice) {
    std::shuffle(pool.begin(), pool.end(), random);
    const std::vector<int> items(pool.begin(), pool.begin() + kLines);
    stage(summary, makeCustomer(static_cast<int>(random() % kCustomers)), items, invoice);

    // Logs only: the invoice's log rows in a transaction of their own.
    {
      Stopwatch watch(logsOnly);
      dao::Result<dao::Transaction> tx = summary.beginTransaction({history});
      check(tx, "begin");
      writeLogRows(history, logs[0][0], logs[0][1]);
      check(tx->commit(), "commit logs");
    }

    // The road: the same log rows and the statistics in one transaction.
    {
      Stopwatch watch(road);
      dao::Result<dao::Transaction> tx = summary.beginTransaction({history});
      check(tx, "begin");
      writeLogRows(history, logs[1][0], logs[1][1]);
      {
        Stopwatch posting(statistics);
        check(si::statistics::UpdateSalesStatisticsInSavepoint(summary, history, kSlot, kPeriodCode),
              "statistics");
      }
      check(tx->commit(), "commit road");
    }
  }

  qint64 rows = 0;
  for (si::statistics::SalesDataKind kind : si::statistics::kSalesDataKinds) {
    rows += rowCount(history, si::statistics::PeriodTableName(kind, kPeriodCode));
    rows += rowCount(history, si::statistics::YearTableName(kind, kPeriodCode.left(4)));
  }
  const qint64 operations = qint64(invoices) * (kLines + kBonusLines) * 10;

  std::printf(
      "invoices: %d of %d lines (%d with bonus goods); statistics row operations: %lld, of which "
      "adds: %lld\n",
      invoices, kLines, kBonusLines, static_cast<long long>(operations), static_cast<long long>(rows));
  std::printf("per invoice, median us:      wall      cpu\n");
  const auto line = [](const char* name, const Times& t) {
    std::printf("%-26s %9.0f %8.0f\n", name, median(t.wall), median(t.cpu));
  };
  line("log rows alone (21, tx)", logsOnly);
  line("statistics posting", statistics);
  line("road (logs + statistics)", road);
  std::printf("statistics per row operation: %.2f us wall, %.2f us cpu\n",
              median(statistics.wall) * invoices / double(operations),
              median(statistics.cpu) * invoices / double(operations));
  std::printf("ratio statistics / log rows:  %.2f wall, %.2f cpu\n",
              median(statistics.wall) / median(logsOnly.wall), median(statistics.cpu) / median(logsOnly.cpu));
  std::printf("ratio road / log rows:        %.2f wall, %.2f cpu\n",
              median(road.wall) / median(logsOnly.wall), median(road.cpu) / median(logsOnly.cpu));
  return 0;
}
