// The support-file move of a file holding 4 weeks of invoice logs (N invoices of 10 lines a week) into
// its yearly history file, whose tables of those weeks it replaces (they hold fewer invoices, all of them
// in the support file, as the move checks first), against the same tables moved by raw
// statements: ATTACH, then per table a CREATE of the source's shape, INSERT ... SELECT, DROP and RENAME,
// all in one transaction. Each round works on fresh copies of the same two files. Goal: within 1.5 times.
// The move runs with the listeners closed; here there are none.
//   support_move_bench [invoices per week] [rounds]   (defaults 2000 and 5)

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "calendar/support_move.h"
#include "dao/database.h"
#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "dao/workspace.h"
#include "database/layouts/invoice_layouts.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "measure.h"
#include "platform/scripted_prompter.h"
#include "platform/system_library.h"
#include "week_logs.h"

namespace {

using si::bench::Check;
using si::bench::Clock;
using si::bench::Median;
using si::bench::Millis;
const QString kSite = QStringLiteral("ABC");
const QString kSupportName = QStringLiteral("SvTrnSI2026.Sup");
constexpr int kWeeks = 4;
constexpr int kLines = 10;

QString Header(int w) {
  return QStringLiteral("InvoiceHeaderLogFilePeriod202601%1").arg(w, 2, 10, QLatin1Char('0')) + kSite;
}
QString Detail(int w) {
  return QStringLiteral("InvoiceDetailsLogFilePeriod202601%1").arg(w, 2, 10, QLatin1Char('0')) + kSite;
}

// A program folder with its system-library stand-in, passwords and open protocol.
struct Installation {
  explicit Installation(const QString& folder)
      : library(folder, kSite, si::database::MakeFormatProbe(engine)),
        passwords(si::database::PasswordState::FromPieces(si::platform::PasswordPieces::Build(),
                                                          QStringLiteral("pw"))) {
    QDir(folder).mkpath(QStringLiteral("Support"));
    QDir(folder).mkpath(QStringLiteral("SvrSI"));
    library.Initialize();
    protocol = std::make_unique<si::database::OpenProtocol>(engine, library, prompter, passwords, folder,
                                                            library.SiteCode());
  }
  QString supportPath() const {
    return protocol->programFolder() + QStringLiteral("/Support/") + kSupportName;
  }
  QString historyPath() const {
    return protocol->PathOf(si::database::FileOpeners::SvTrnSI(QStringLiteral("2026")));
  }
  // A file keyed with the local password.
  dao::Database localFile(const QString& path) {
    protocol->CreateDatabaseIfMissing(path, si::database::FileMode::Local);
    Check(protocol->BeginDataFileGuard(path, si::database::FileMode::Local), "guard");
    auto db = engine.defaultWorkspace().openDatabase(path, dao::OpenMode::Shared,
                                                     passwords.openPassword(si::database::FileMode::Local));
    protocol->EndDataFileGuard(path, si::database::FileMode::Local);
    Check(db, "open");
    return *db;
  }

  dao::Engine engine;
  si::platform::SystemLibrary library;
  si::platform::ScriptedPrompter prompter;
  si::database::PasswordState passwords;
  std::unique_ptr<si::database::OpenProtocol> protocol;
};

// The logs of kWeeks weeks, `invoices` a week.
void WriteLogs(dao::Database& db, int invoices) {
  for (int w = 1; w <= kWeeks; ++w) {
    si::bench::WriteWeekLogs(db, Header(w), Detail(w), w, invoices, kLines, {{"UserID", QStringLiteral("U")}},
                             [](int k) {
                               return si::bench::NamedNumbers{{"OrderQty", 1.0 + k}, {"PriceSet", 110.0}};
                             });
  }
}

struct Raw {
  explicit Raw(const QString& path) {
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) qFatal("raw open");
  }
  ~Raw() { sqlite3_close(db); }
  void exec(const QString& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
      qFatal("raw %s: %s", qPrintable(sql), message);
  }
  sqlite3* db = nullptr;
};

// The same tables moved by raw statements in one transaction.
void MoveRaw(const QString& historyPath, const QString& supportPath) {
  Raw raw(historyPath);
  sqlite3_stmt* attach = nullptr;
  sqlite3_prepare_v2(raw.db, "ATTACH DATABASE ?1 AS s", -1, &attach, nullptr);
  const QByteArray path = QFile::encodeName(supportPath);
  sqlite3_bind_text(attach, 1, path.constData(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(attach) != SQLITE_DONE) qFatal("attach: %s", sqlite3_errmsg(raw.db));
  sqlite3_finalize(attach);
  raw.exec(QStringLiteral("BEGIN IMMEDIATE"));
  sqlite3_stmt* shapes = nullptr;
  sqlite3_prepare_v2(
      raw.db,
      "SELECT name, substr(sql, instr(sql, '(')) FROM s.sqlite_master WHERE type = 'table' "
      "AND (name LIKE '%InvoiceHeaderLogFilePeriod%' OR name LIKE '%InvoiceDetailsLogFilePeriod%') "
      "ORDER BY name",
      -1, &shapes, nullptr);
  std::vector<std::pair<QString, QString>> tables;  // name, column list of its CREATE statement
  while (sqlite3_step(shapes) == SQLITE_ROW) {
    tables.emplace_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(shapes, 0))),
                        QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(shapes, 1))));
  }
  sqlite3_finalize(shapes);
  for (const auto& [name, shape] : tables) {
    const QString swap = QStringLiteral("\"tmpMove") + name + QLatin1Char('"');
    raw.exec(QStringLiteral("CREATE TABLE main.") + swap + QLatin1Char(' ') + shape);
    raw.exec(QStringLiteral("INSERT INTO main.") + swap + QStringLiteral(" SELECT * FROM s.\"") + name +
             QLatin1Char('"'));
    raw.exec(QStringLiteral("DROP TABLE IF EXISTS main.\"") + name + QLatin1Char('"'));
    raw.exec(QStringLiteral("ALTER TABLE main.") + swap + QStringLiteral(" RENAME TO \"") + name +
             QLatin1Char('"'));
  }
  raw.exec(QStringLiteral("COMMIT"));
  raw.exec(QStringLiteral("DETACH DATABASE s"));
}

// Both ways leave the support file's rows in the history file, and the other week's table there.
void CheckMoved(const QString& historyPath, int invoices) {
  Raw raw(historyPath);
  const auto count = [&](const QString& table) {
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = (QStringLiteral("SELECT count(*) FROM \"") + table + QLatin1Char('"')).toUtf8();
    if (sqlite3_prepare_v2(raw.db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) return -1;
    const int n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return n;
  };
  for (int w = 1; w <= kWeeks; ++w) {
    if (count(Header(w)) != invoices || count(Detail(w)) != invoices * kLines) qFatal("week %d not moved", w);
  }
  if (count(Header(40)) != 0) qFatal("the other week's table is gone");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int invoices = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

  // The pristine pair: the support file of 4 weeks, and a history file holding older logs of those
  // weeks (replaced by the move) and tables of other weeks (kept).
  QTemporaryDir pristine;
  QString pristineHistory;
  {
    Installation source(pristine.path());
    pristineHistory = source.historyPath();
    dao::Database support = source.localFile(source.supportPath());
    WriteLogs(support, invoices);
    support.close();
    dao::Database history = source.localFile(source.historyPath());
    WriteLogs(history, 10);
    Check(si::database::CreateInvoiceHeaderLogTable(history, Header(40)), "other week");
    history.close();
  }
  const auto copyInto = [&](Installation& to) {
    QFile::remove(to.supportPath());
    QFile::remove(to.historyPath());
    if (!QFile::copy(pristine.path() + QStringLiteral("/Support/") + kSupportName, to.supportPath()) ||
        !QFile::copy(pristineHistory, to.historyPath()))
      qFatal("cannot copy the pristine files");
  };

  std::vector<double> moved, raw;
  for (int round = 0; round < rounds; ++round) {
    {
      QTemporaryDir folder;
      Installation at(folder.path());
      copyInto(at);
      const auto t0 = Clock::now();
      Check(si::calendar::MoveSupportFile(*at.protocol, kSupportName), "move");
      moved.push_back(Millis(Clock::now() - t0));
      if (round == 0) CheckMoved(at.historyPath(), invoices);
    }
    {
      QTemporaryDir folder;
      Installation at(folder.path());
      copyInto(at);
      const auto t0 = Clock::now();
      MoveRaw(at.historyPath(), at.supportPath());
      raw.push_back(Millis(Clock::now() - t0));
      if (round == 0) CheckMoved(at.historyPath(), invoices);
    }
  }
  const double m = Median(moved);
  const double r = Median(raw);
  std::printf("support-file move, %d weeks of %d invoices of %d lines (%d rows), median of %d rounds\n",
              kWeeks, invoices, kLines, kWeeks * invoices * (kLines + 1), rounds);
  std::printf("  move through the database layer: %8.1f ms\n", m);
  std::printf("  raw ATTACH + INSERT ... SELECT:  %8.1f ms\n", r);
  std::printf("  ratio %.2f (goal: within 1.5)\n", m / r);
  return 0;
}
