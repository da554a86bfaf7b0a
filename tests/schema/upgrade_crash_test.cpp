// End to end: the built si-server, started over a history file an older version wrote, is killed with
// SIGKILL while the first handshake upgrades that file. Every table must then be either in its old
// layout or upgraded with every row filled; the next start completes the upgrades and serves.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>

#include <filesystem>


#include "dao/engine.h"
#include "dao/query.h"
#include "dao/transaction.h"
#include "database/layouts/statistics_layouts.h"
#include "database/open_protocol.h"
#include "database/password_state.h"
#include "platform/file_names.h"
#include "platform/scripted_prompter.h"
#include "platform/system_library.h"
#include "schema/members.h"
#include "schema/schema_files.h"
#include "statistics/sales_data_kind.h"
#include "support/event_pump.h"
#include "support/server_ports.h"
#include "support/server_process.h"
#include "support/temp_program_folder.h"

namespace si::schema::test {
namespace {

using namespace std::chrono_literals;

// The installing start sets this password, and every Store opens the files with it.
constexpr char kPassword[] = "upgrade-pw";
// The log table names built by Header and Detail end in this site code.
constexpr char kSiteCode[] = "UPG";
// A fixed day keeps the current week (20240302) the same on every start.
constexpr char kClock[] = "2024-03-05 10:00:00";
// The history file's year and the year of the statistics year tables.
constexpr char kYear[] = "2024";
constexpr char kWeek[] = "20240302";
// The current week has the most rows; CheckFile expects its Null GrossSales count to be either 0
// or exactly this number.
constexpr int kHeaderRows = 1500;
constexpr int kLinesPerInvoice = 3;
// The earlier weeks are 20240201 to 20240204, each holding kEarlierRows invoices.
constexpr int kEarlierWeeks = 4;
constexpr int kEarlierRows = 300;

// Below the crash test of the intake (10060 and up) and above the end-to-end tests' range.
int PortOffset() {
  // Computed once per process, so the install, the killed server, the restart and Accepts all
  // share one offset.
  static const int offset = si::test::FreeServerPortOffset(9065, 90);
  return offset;
}

class ServerProcess {
 public:
  // Merges stdout and stderr and appends all output to log_ as it arrives, for waitServing and
  // failure messages; the install start passes the password and later starts pass none.
  ServerProcess(const QString& folder, bool install) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead,
                     [this] { log_ += QString::fromUtf8(process_.readAll()); });
    const QStringList args = si::test::HeadlessServerArguments(
        folder, QLatin1String(kSiteCode), QStringLiteral("UPG"), PortOffset(), QLatin1String(kClock),
        install ? QLatin1String(kPassword) : QString());
    process_.start(QStringLiteral(SI_SERVER_PATH), args);
  }
  // Kills a server that is still running when the object leaves scope, for example after a failed
  // assertion.
  ~ServerProcess() { kill(); }

  // Pumps events for up to 180 s until the log shows start-up completed or the process ends; only
  // the log line counts as serving.
  bool waitServing() {
    const QString serving = QStringLiteral("start-up completed");
    si::test::PumpUntil([&] { return log_.contains(serving) || process_.state() == QProcess::NotRunning; },
                        180s);
    return log_.contains(serving);
  }
  void kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(si::test::kArrivalBoundMs);
  }
  // Asks the process to end, kills it if it has not ended within PumpUntil's default bound, and
  // returns its exit code.
  int stop() {
    process_.terminate();
    if (!si::test::PumpUntil([&] { return process_.state() == QProcess::NotRunning; })) kill();
    return process_.exitCode();
  }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  QString log() const { return log_; }

 private:
  QProcess process_;
  QString log_;
};

// The file's size, or 0 when it cannot be read, such as before the journal exists.
std::uintmax_t FileSize(const QString& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(QFile::encodeName(path).toStdString(), error);
  return error ? 0 : size;
}

// The server's files as a program folder no server runs on.
struct Store {
  // Builds the library, password state and open protocol the server would use, so the test can
  // open the history file while no server runs.
  explicit Store(const QString& folder)
      : library(folder, QLatin1String(kSiteCode), database::MakeFormatProbe(engine)),
        passwords(database::PasswordState::FromPieces(platform::PasswordPieces::Build(),
                                                      QLatin1String(kPassword))) {
    library.Initialize();
    protocol = std::make_unique<database::OpenProtocol>(engine, library, prompter, passwords, folder,
                                                        library.SiteCode());
  }
  dao::Database history() {
    database::OpenOptions existing;
    // With createIfMissing off, a missing history file is reported as an error instead of being
    // created empty.
    existing.createIfMissing = false;
    auto db = protocol->Open(database::FileOpeners::SvTrnSI(QLatin1String(kYear)), existing);
    EXPECT_TRUE(db.ok()) << (db.ok() ? QString() : db.error().description).toStdString();
    return db.ok() ? *db : dao::Database();
  }
  // SQLite's rollback journal beside the history file; the test takes a non-empty journal as the
  // sign that the server has begun writing to that file.
  QString journal() const {
    return protocol->PathOf(database::FileOpeners::SvTrnSI(QLatin1String(kYear))) +
           QStringLiteral("-journal");
  }

  dao::Engine engine;
  platform::SystemLibrary library;
  platform::ScriptedPrompter prompter;
  database::PasswordState passwords;
  std::unique_ptr<database::OpenProtocol> protocol;
};

QString Header(const QString& week) {
  return QStringLiteral("InvoiceHeaderLogFilePeriod") + week + QLatin1String(kSiteCode);
}
QString Detail(const QString& week) {
  return QStringLiteral("InvoiceDetailsLogFilePeriod") + week + QLatin1String(kSiteCode);
}

// Drops the table if present and recreates it in `layout`, because the install has already created
// the file's tables.
void Replace(dao::Database& db, const QString& table, const database::TableLayout& layout) {
  if (*db.tableExists(table)) { ASSERT_TRUE(db.dropTable(table).ok()); }
  ASSERT_TRUE(database::CreateTable(db, table, layout).ok());
}

// Old-layout logs for `week`: invoices I0, I1, … each get three lines with quantities 1 to 3 at
// price 110, tax 10 and a 5 % discount, committed in one transaction.
void AddLog(dao::Database& db, const QString& week, int invoices) {
  Replace(db, Header(week), OldHeaderLog());
  Replace(db, Detail(week), OldDetailLog());
  dao::Result<dao::Transaction> tx = db.beginTransaction();
  ASSERT_TRUE(tx.ok());
  dao::Result<dao::Recordset> headers = db.openRecordset(Header(week));
  dao::Result<dao::Recordset> lines = db.openRecordset(Detail(week));
  ASSERT_TRUE(headers.ok() && lines.ok());
  for (int i = 0; i < invoices; ++i) {
    const dao::Value number = dao::Value::text(QStringLiteral("I%1").arg(i));
    ASSERT_TRUE(headers->addNew().ok());
    ASSERT_TRUE(headers->setValue(QStringLiteral("NumberInvoice"), number).ok());
    ASSERT_TRUE(headers->update().ok());
    for (int k = 0; k < kLinesPerInvoice; ++k) {
      ASSERT_TRUE(lines->addNew().ok());
      ASSERT_TRUE(lines->setValue(QStringLiteral("InvoiceNumber"), number).ok());
      ASSERT_TRUE(lines->setValue(QStringLiteral("OrderQty"), dao::Value::dbl(k + 1)).ok());
      ASSERT_TRUE(lines->setValue(QStringLiteral("PriceSet"), dao::Value::dbl(110)).ok());
      ASSERT_TRUE(lines->setValue(QStringLiteral("PriceTax"), dao::Value::dbl(10)).ok());
      ASSERT_TRUE(lines->setValue(QStringLiteral("PersenDiscount"), dao::Value::dbl(5)).ok());
      ASSERT_TRUE(lines->update().ok());
    }
  }
  ASSERT_TRUE(tx->commit().ok());
}

// What an older version left: the current week's logs and statistics tables and earlier weeks' header
// logs without the columns added since, full of rows, and no recalculation marker.
void MakeOld(dao::Database& db) {
  // Current week first, then 20240201 to 20240204; arg pads w to two digits.
  AddLog(db, QLatin1String(kWeek), kHeaderRows);
  for (int w = 1; w <= kEarlierWeeks; ++w)
    AddLog(db, QStringLiteral("202402%1").arg(w, 2, 10, QLatin1Char('0')), kEarlierRows);
  dao::Result<dao::Transaction> tx = db.beginTransaction();
  ASSERT_TRUE(tx.ok());
  // Each kind's period and year statistics tables lose the bonus and other-fix-discount member
  // columns and get 50 rows.
  for (statistics::SalesDataKind kind : statistics::kSalesDataKinds) {
    const QString period = statistics::PeriodTableName(kind, QLatin1String(kWeek));
    Replace(db, period,
            OldLayout(database::SalesDataPeriodLayout(),
                      {&BonusColumnsPeriodMember(), &OtherFixDiscountColumnsPeriodMember()}));
    AddRows(db, period, 50);
    const QString year = statistics::YearTableName(kind, QLatin1String(kYear));
    Replace(db, year,
            OldLayout(database::SalesDataYearLayout(),
                      {&BonusColumnsYearMember(), &OtherFixDiscountColumnsYearMember()}));
    AddRows(db, year, 50);
  }
  ASSERT_TRUE(tx->commit().ok());
  // With no marker, the next start has to recalculate gross sales.
  if (*db.tableExists(QStringLiteral("ReCalcID"))) {
    ASSERT_TRUE(db.dropTable(QStringLiteral("ReCalcID")).ok());
  }
}

// Counts the rows where `column` is Null, or returns -1 if the query cannot be opened, which
// matches none of the counts the checks accept.
qint64 NullCells(dao::Database& db, const QString& table, const QString& column) {
  dao::Query query(table);
  query.column(column);
  query.where("{0} Is Null");
  dao::Result<dao::Recordset> rs = db.openRecordset(query, dao::RecordsetType::Dynaset);
  return rs.ok() ? *rs->recordCount() : -1;
}

// Each member on its table: none of its columns, or all of them with no empty cell it fills. Returns
// the number of members found upgraded.
int ExpectOldOrUpgraded(dao::Database& db, const QString& table, const UpgradeMember& member) {
  SCOPED_TRACE(member.name.toStdString() + " on " + table.toStdString());
  dao::Result<dao::TableDef> def = db.tableDef(table);
  if (!def.ok()) {
    ADD_FAILURE() << "table missing";
    return 0;
  }
  int present = 0;
  for (const MemberColumn& column : member.columns) present += def->field(column.name) ? 1 : 0;
  // No column present means the member has not run on this table, and the table counts as old for
  // it.
  if (present == 0) return 0;
  EXPECT_EQ(present, static_cast<int>(member.columns.size())) << "a member half done";
  for (const MemberColumn& column : member.columns) {
    // Only constant fills are checked for Null cells.
    if (column.fill.kind == Fill::Kind::Constant) {
      EXPECT_EQ(NullCells(db, table, column.name), 0) << column.name.toStdString();
    }
  }
  return 1;
}

// upgraded counts the members found applied; members counts every check made.
struct Checked {
  int upgraded = 0;
  int members = 0;
};

// Checks the current week's log members and second-date member, UserID/CallsBy on every week's
// header, and four members on each statistics kind's period and year tables.
Checked CheckFile(dao::Database& db) {
  Checked checked;
  const auto check = [&](const QString& table, const UpgradeMember& member) {
    checked.upgraded += ExpectOldOrUpgraded(db, table, member);
    ++checked.members;
  };
  for (const PeriodLogMember& m : PeriodLogMembersBeforeRecalculation())
    check(m.header ? Header(QLatin1String(kWeek)) : Detail(QLatin1String(kWeek)), m.member);
  check(Header(QLatin1String(kWeek)), SecondDateMember().member);
  for (int w = 0; w <= kEarlierWeeks; ++w) {
    const QString week =
        w == 0 ? QLatin1String(kWeek) : QStringLiteral("202402%1").arg(w, 2, 10, QLatin1Char('0'));
    check(Header(week), UserIdCallsByMember());
    // The gross sales of a header log are all there or none.
    dao::Result<dao::TableDef> def = db.tableDef(Header(week));
    if (def.ok() && def->field(QStringLiteral("GrossSales"))) {
      const qint64 empty = NullCells(db, Header(week), QStringLiteral("GrossSales"));
      // 0 empty cells means recalculated and all rows empty means not yet recalculated; any count
      // in between means a half-written recalculation.
      EXPECT_TRUE(empty == 0 || empty == (w == 0 ? kHeaderRows : kEarlierRows))
          << week.toStdString() << " " << empty;
    }
  }
  for (statistics::SalesDataKind kind : statistics::kSalesDataKinds) {
    check(statistics::PeriodTableName(kind, QLatin1String(kWeek)), BonusColumnsPeriodMember());
    check(statistics::PeriodTableName(kind, QLatin1String(kWeek)), OtherFixDiscountColumnsPeriodMember());
    check(statistics::YearTableName(kind, QLatin1String(kYear)), BonusColumnsYearMember());
    check(statistics::YearTableName(kind, QLatin1String(kYear)), OtherFixDiscountColumnsYearMember());
  }
  return checked;
}

bool Accepts(quint16 port) {
  QTcpSocket socket;
  bool done = false;
  bool connected = false;
  QObject::connect(&socket, &QTcpSocket::connected, [&] { done = connected = true; });
  QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { done = true; });
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  si::test::PumpUntil([&] { return done; });
  return connected;
}

TEST(UpgradeCrashTest, AServerKilledWhileUpgradingLeavesEachTableOldOrWholeAndTheNextStartCompletes) {
  si::test::TempProgramFolder folder;
  {
    // The first start installs the program folder with the password and must exit with 0.
    ServerProcess install(folder.path(), true);
    ASSERT_TRUE(install.waitServing()) << install.log().toStdString();
    EXPECT_EQ(install.stop(), 0);
  }
  {
    // The Store is scoped so the history file is closed before any server starts.
    Store store(folder.path());
    dao::Database db = store.history();
    ASSERT_TRUE(db.isOpen());
    MakeOld(db);
    // An ASSERT inside MakeOld only returns from MakeOld, so a fatal failure there has to be
    // checked here.
    if (testing::Test::HasFatalFailure()) return;
  }

  // watch only supplies the journal path and opens no database.
  Store watch(folder.path());
  const QString journal = watch.journal();
  {
    ServerProcess server(folder.path(), false);
    QElapsedTimer timer;
    timer.start();
    bool killed = false;
    // Polls for up to 120 s and kills the server with SIGKILL as soon as the journal shows a write
    // under way.
    while (timer.elapsed() < 120'000 && server.running()) {
      if (FileSize(journal) > 0) {
        server.kill();
        killed = true;
        break;
      }
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(killed) << "the server wrote nothing to the history file before it "
                        << (server.running() ? "timed out" : "ended") << "\n"
                        << server.log().toStdString();
    // The kill must land before start-up completed, that is, during the upgrade.
    EXPECT_FALSE(server.log().contains(QStringLiteral("start-up completed")));
  }
  {
    Store store(folder.path());
    dao::Database db = store.history();
    ASSERT_TRUE(db.isOpen());
    // Each table must be either old or whole, and fewer upgraded members than checked ones shows
    // the kill came part-way through.
    const Checked afterKill = CheckFile(db);
    EXPECT_LT(afterKill.upgraded, afterKill.members) << "the kill came after every upgrade";
  }

  // The restart must finish the upgrades and start serving on port 21766 plus the offset.
  ServerProcess again(folder.path(), false);
  ASSERT_TRUE(again.waitServing()) << again.log().toStdString();
  EXPECT_TRUE(Accepts(static_cast<quint16>(21766 + PortOffset())));
  EXPECT_EQ(again.stop(), 0);
  Store store(folder.path());
  dao::Database db = store.history();
  // After the restart every member is applied, the current week's GrossSales is filled and the
  // marker exists.
  const Checked done = CheckFile(db);
  EXPECT_EQ(done.upgraded, done.members);
  EXPECT_EQ(NullCells(db, Header(QLatin1String(kWeek)), QStringLiteral("GrossSales")), 0);
  EXPECT_TRUE(*db.tableExists(QStringLiteral("ReCalcID")));
}

}  // namespace
}  // namespace si::schema::test
