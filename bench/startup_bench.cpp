// The start-up's "Verifying files..." group on a program folder made by a first start of the server
// (si-server installs itself on an empty folder with a default calendar, then ends), against a floor
// that performs the same schema statements by raw SQLite: the 62 staging tables of SvrSumSI dropped and
// made again with the same columns and indexes in one transaction, then the columns of every table the
// upgrades look at read table by table, as each upgrade does. Each round works on fresh copies of the
// folder, the group and its floor by turns; the ratio is the median of the rounds' own ratios. Goal: at
// most 2. Then the whole restart of the server on a copy of the folder: from the process start to
// "start-up completed" in its log.
// SvrSumSI is open when the group starts, as the start-up's earlier steps leave it (the floor's
// connection likewise, its schema read).
// The group's outlet-type fill asks the call-cycle server about each AR summary row without an outlet
// type; a first start has no AR summary, so here the fill is its query alone, in the group and in the
// floor alike.
//   startup_bench [rounds] [si-server]   (defaults 5 and the si-server of this build)

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <unistd.h>

#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "database/layouts/invoice_layouts.h"
#include "database/openers.h"
#include "invoice/staging.h"
#include "measure.h"
#include "schema/members.h"
#include "schema/startup_upgrades.h"
#include "server_files.h"

namespace {

using si::bench::Clock;
using si::bench::Median;
using si::bench::Millis;
const QString kSite = QStringLiteral("BEN");
// The login password ServerFiles opens the files with.
const QString kPassword = QStringLiteral("pw");
// The staging tables the start-up makes again: slots 0 to 30.
constexpr int kLastStagingSlot = 30;

// Ports away from the production ones and from other runs, below the ephemeral range.
QString PortOffset() {
  return QString::number(3000 + static_cast<int>(::getpid() % 900) * 10);
}

// The built si-server on a program folder, headless; its log as it comes, each line with the seconds
// since the process started.
class ServerRun {
 public:
  ServerRun(const QString& server, const QString& folder, const QStringList& extra) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                       QStringLiteral("%{time process} %{if-category}%{category}: %{endif}%{message}"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process_.setProcessEnvironment(environment);
    started_ = Clock::now();
    process_.start(server,
                   QStringList{QStringLiteral("--headless"), QStringLiteral("--program-folder"), folder,
                               QStringLiteral("--site-code"), kSite, QStringLiteral("--station"),
                               QStringLiteral("BENCH"), QStringLiteral("--port-offset"), PortOffset()} +
                       extra);
  }
  ~ServerRun() {
    process_.terminate();
    if (!process_.waitForFinished(30000)) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // Waits (at most 5 minutes) for the start-up to complete; the time from the process start.
  double untilStarted() {
    const auto limit = Clock::now() + std::chrono::minutes(5);
    while (!log_.contains(QLatin1String("start-up completed"))) {
      if (Clock::now() > limit || process_.state() == QProcess::NotRunning)
        qFatal("the server did not complete its start-up:\n%s", qPrintable(log_));
      process_.waitForReadyRead(100);
      log_ += QString::fromUtf8(process_.readAll());
    }
    return Millis(Clock::now() - started_);
  }
  // The seconds since the process start of the first log line holding `text`, or -1.
  double loggedAt(const QString& text) const {
    for (const QString& line : log_.split(u'\n'))
      if (line.contains(text)) return line.trimmed().section(u' ', 0, 0).toDouble() * 1000;
    return -1;
  }
  const QString& log() const { return log_; }

 private:
  QProcess process_;
  QString log_;
  Clock::time_point started_;
};

void CopyFolder(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (!QFile::copy(source, target)) qFatal("cannot copy %s", qPrintable(source));
  }
}

QString SummaryPath(const QString& folder) {
  return QDir(folder).filePath(QStringLiteral("SvrSI/SvrSumSI.") + kSite);
}

// The tables the fill and the AR upgrades work on.
QString ArCard() {
  return QStringLiteral("DetailARCard") + kSite;
}
QString ArSummary() {
  return QStringLiteral("ARSummaryOutlet") + kSite;
}

// The group through the server's own calls, in the start-up's order.
void VerifyingFiles(si::bench::ServerFiles& files) {
  si::invoice::ResetTempInvoiceTables(files.openers, 1);
  for (const char* upgrade :
       {"AddBonusValueToStagingDetail", "AddDiscountColumnsToItemHPPRecord",
        "AddCustTaxColumnsToStagingHeader", "AddStatusToStagingHeader", "AddContentToStagingDetail",
        "AddGroupNamesToStagingDetail", "AddRefTaxInvToStagingHeader"})
    si::schema::RunStartupUpgrade(files.protocol, QLatin1String(upgrade), QString());
  si::schema::RunStartupUpgrade(files.protocol, QStringLiteral("AddTaxInvoiceColumnsToARCard"), ArCard());
  si::schema::RunStartupUpgrade(files.protocol, QStringLiteral("AddOutletTypeToARSummary"), ArSummary());
  si::schema::RunStartupUpgrade(files.protocol, QStringLiteral("AddSalesmanColumnsToARCard"), ArCard());
  dao::Result<dao::Database> summary = files.openers.OpenFileKartuPiutang(0);
  if (!summary) qFatal("SvrSumSI does not open: %s", qPrintable(summary.error().description));
  dao::Query fill(ArSummary());
  fill.where("Len(Trim(OutletType)) = 0 or IsNull(OutletType) = True");
  fill.orderBy("OutletCode");
  (void)summary->openRecordset(fill, dao::RecordsetType::Dynaset);
}

// SvrSumSI by raw statements, with the layer's journal and syncing.
class RawSummary {
 public:
  explicit RawSummary(const QString& path) {
    if (sqlite3_open(QFile::encodeName(path).constData(), &db_) != SQLITE_OK) qFatal("raw open");
    exec("PRAGMA journal_mode=TRUNCATE");
    exec("PRAGMA synchronous=FULL");
  }
  ~RawSummary() {
    sqlite3_finalize(fields_);
    sqlite3_finalize(indexes_);
    sqlite3_close(db_);
  }
  void exec(const QString& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
      qFatal("raw %s: %s", qPrintable(sql), message);
  }
  // The table made again as the layout has it: the row identity first, then the columns, then each
  // index on its own.
  void makeAgain(const QString& table, const si::database::TableLayout& layout) {
    exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(table));
    QString create =
        QStringLiteral("CREATE TABLE \"%1\" (\"_rid\" INTEGER PRIMARY KEY AUTOINCREMENT").arg(table);
    for (const si::database::FieldDef& field : layout.fields) {
      const char* type = field.type == dao::FieldType::Text      ? "TEXT COLLATE NOCASE"
                         : field.type == dao::FieldType::Integer ? "INTEGER"
                         : field.type == dao::FieldType::Long    ? "INTEGER"
                                                                 : "REAL";
      create += QStringLiteral(", \"%1\" %2").arg(field.name, QLatin1String(type));
    }
    exec(create + QStringLiteral(") STRICT"));
    for (const si::database::IndexDef& index : layout.indexes)
      exec(QStringLiteral("CREATE INDEX \"%1_%2\" ON \"%1\" (\"%3\")").arg(table, index.name, index.column));
  }
  // The columns and indexes of a table as the catalog lists them; false when it has none.
  bool readColumns(const QString& table) {
    if (!fields_) {
      fields_ = prepare("SELECT name, type, size FROM _dao_fields WHERE table_name = ? ORDER BY ordinal");
      indexes_ = prepare("SELECT name FROM _dao_indexes WHERE table_name = ?");
    }
    int rows = 0;
    const QByteArray name = table.toUtf8();
    for (sqlite3_stmt* stmt : {fields_, indexes_}) {
      sqlite3_reset(stmt);
      sqlite3_bind_text(stmt, 1, name.constData(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(stmt) == SQLITE_ROW) ++rows;
    }
    return rows > 0;
  }
  // The rows of the outlet-type fill's query, when the table is there.
  void fillQuery(const QString& table) {
    const QByteArray sql = QStringLiteral(
                               "SELECT \"_rid\" FROM \"%1\" WHERE length(trim(OutletType)) = 0 "
                               "OR OutletType IS NULL ORDER BY OutletCode, \"_rid\"")
                               .arg(table)
                               .toUtf8();
    sqlite3_stmt* stmt = prepare(sql.constData(), false);
    if (!stmt) return;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
    }
    sqlite3_finalize(stmt);
  }

 private:
  sqlite3_stmt* prepare(const char* sql, bool required = true) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK && required)
      qFatal("raw %s: %s", sql, sqlite3_errmsg(db_));
    return stmt;
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* fields_ = nullptr;
  sqlite3_stmt* indexes_ = nullptr;
};

// The same statements by raw SQLite: the staging tables in one transaction, then the columns each
// upgrade reads (a staging upgrade walks its tables up to the first one missing).
void VerifyingFilesRaw(RawSummary& raw) {
  raw.exec(QStringLiteral("BEGIN IMMEDIATE"));
  for (int slot = 0; slot <= kLastStagingSlot; ++slot) {
    raw.makeAgain(si::invoice::StagingHeaderTable(slot), si::database::InvoiceHeaderLayout());
    raw.makeAgain(si::invoice::StagingDetailTable(slot), si::database::InvoiceDetailLayout());
  }
  raw.exec(QStringLiteral("COMMIT"));
  const auto staging = [&](const char* upgrade) {
    for (const si::schema::StagingMember& m : si::schema::StagingMembers()) {
      if (m.member.name != QLatin1String(upgrade)) continue;
      for (int n = 0; n <= m.lastTable; ++n)
        if (!raw.readColumns(m.prefix + QString::number(n))) break;
    }
  };
  staging("AddBonusValueToStagingDetail");
  raw.readColumns(QStringLiteral("ItemHPPRecord") + kSite);
  for (const char* upgrade :
       {"AddCustTaxColumnsToStagingHeader", "AddStatusToStagingHeader", "AddContentToStagingDetail",
        "AddGroupNamesToStagingDetail", "AddRefTaxInvToStagingHeader"})
    staging(upgrade);
  raw.readColumns(ArCard());
  raw.readColumns(ArSummary());
  raw.readColumns(ArCard());
  raw.fillQuery(ArSummary());
}

// Both ways leave the staging tables with the layouts' columns and no rows.
void CheckStaging(const QString& folder) {
  sqlite3* db = nullptr;
  if (sqlite3_open(QFile::encodeName(SummaryPath(folder)).constData(), &db) != SQLITE_OK)
    qFatal("check open");
  for (int slot = 0; slot <= kLastStagingSlot; ++slot) {
    for (const auto& [table, layout] :
         {std::pair{si::invoice::StagingHeaderTable(slot), &si::database::InvoiceHeaderLayout()},
          std::pair{si::invoice::StagingDetailTable(slot), &si::database::InvoiceDetailLayout()}}) {
      sqlite3_stmt* stmt = nullptr;
      const QByteArray sql =
          QStringLiteral("SELECT count(*) FROM pragma_table_info('%1')").arg(table).toUtf8();
      sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
      const int columns = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
      sqlite3_finalize(stmt);
      if (columns != static_cast<int>(layout->fields.size()) + 1)
        qFatal("%s not made again", qPrintable(table));
    }
  }
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const QString server = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(SI_SERVER_PATH);

  QTemporaryDir pristine;
  double firstStart = 0;
  {
    ServerRun first(server, pristine.path(),
                    {QStringLiteral("--install-server"), kPassword, QStringLiteral("--default-calendar")});
    firstStart = first.untilStarted();
  }
  int tables = 0, indexes = 0;
  {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(SummaryPath(pristine.path())).constData(), &db);
    for (auto [sql, count] : {std::pair{"SELECT count(*) FROM _dao_tables", &tables},
                              std::pair{"SELECT count(*) FROM _dao_indexes", &indexes}}) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
      if (sqlite3_step(stmt) == SQLITE_ROW) *count = sqlite3_column_int(stmt, 0);
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
  }

  std::vector<double> group, floor, ratios;
  for (int round = 0; round < rounds; ++round) {
    {
      QTemporaryDir folder;
      CopyFolder(pristine.path(), folder.path());
      si::bench::ServerFiles files(folder.path());
      // As the AR summary conversion before the group leaves it: SvrSumSI open through slot 1, its
      // catalog read.
      dao::Result<dao::Database> open = files.openers.OpenFileKartuPiutang(1);
      if (!open) qFatal("SvrSumSI does not open: %s", qPrintable(open.error().description));
      (void)open->tableDef(ArSummary());
      const auto start = Clock::now();
      VerifyingFiles(files);
      group.push_back(Millis(Clock::now() - start));
      if (round == 0) CheckStaging(folder.path());
    }
    {
      QTemporaryDir folder;
      CopyFolder(pristine.path(), folder.path());
      {
        RawSummary raw(SummaryPath(folder.path()));
        const auto start = Clock::now();
        VerifyingFilesRaw(raw);
        floor.push_back(Millis(Clock::now() - start));
      }
      if (round == 0) CheckStaging(folder.path());
    }
    ratios.push_back(group.back() / floor.back());
  }

  std::vector<double> restarts, tails;
  for (int round = 0; round < 3; ++round) {
    QTemporaryDir folder;
    CopyFolder(pristine.path(), folder.path());
    ServerRun again(server, folder.path(), {});
    restarts.push_back(again.untilStarted());
    tails.push_back(again.loggedAt(QStringLiteral("start-up completed")) -
                    again.loggedAt(QStringLiteral("Verifying files...")));
  }

  std::printf(
      "start-up on a program folder made by a first start (%.0f ms); SvrSumSI of %d tables, %d indexes\n",
      firstStart, tables, indexes);
  std::printf("  \"Verifying files...\" through the server's calls: %8.1f ms\n", Median(group));
  std::printf("  the same statements by raw SQLite:               %8.1f ms\n", Median(floor));
  std::printf("  ratio %.2f (goal: at most 2; median of %d rounds by turns)\n", Median(ratios), rounds);
  std::printf(
      "  whole restart, process start to \"start-up completed\": %8.1f ms (median of 3); from "
      "\"Verifying files...\" to the end: %8.1f ms\n",
      Median(restarts), Median(tails));
  return 0;
}
