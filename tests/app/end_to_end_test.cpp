#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

#include "dao/engine.h"
#include "dao/recordset.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "platform/scripted_prompter.h"
#include "platform/settings_store.h"
#include "platform/system_library.h"
#include "support/event_pump.h"
#include "support/server_ports.h"
#include "support/temp_program_folder.h"
#include "support/wire_client.h"

namespace si::app {
namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "e2e-pass";
constexpr char kSiteCode[] = "E2E";
constexpr char kVersionField[] = "E2E" SI_VERSION_TEXT;
constexpr char kMessagePattern[] = "%{type} %{if-category}%{category}: %{endif}%{message}";

// A port offset of this test process's own, away from the production ports and other test runs, and
// keeping every port below the ephemeral range (32768 and up), where other tests' client sockets could
// already hold it.
int PortOffset() {
  static const int offset = test::FreeServerPortOffset(1000, 900);  // offsets 1000 to 9990
  return offset;
}

// The built si-server, started headless on a program folder; its log is collected as it comes.
class ServerProcess {
 public:
  ServerProcess(const QString& folder, QStringList extra = {}) {
    // Each line says its level, so that warnings can be told from information.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QLatin1String(kMessagePattern));
    process_.setProcessEnvironment(environment);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput,
                     [this] { log_ += QString::fromUtf8(process_.readAllStandardOutput()); });
    QObject::connect(&process_, &QProcess::readyReadStandardError, [this] {
      const QString text = QString::fromUtf8(process_.readAllStandardError());
      log_ += text;
      errors_ += text;
    });
    QStringList args{
        QStringLiteral("--headless"),  QStringLiteral("--program-folder"), folder,
        QStringLiteral("--site-code"), QLatin1String(kSiteCode),           QStringLiteral("--station"),
        QStringLiteral("E2E"),         QStringLiteral("--port-offset"),    QString::number(PortOffset())};
    process_.start(QStringLiteral(SI_SERVER_PATH), args + extra);
  }
  ~ServerProcess() { stop(); }

  // The sanitizer build's start-up (file checks, upgrades, two handshakes) can take a minute on a busy
  // machine: the bound is generous, the wait ends as soon as the line is there.
  bool waitForLog(const QString& text, std::chrono::milliseconds limit = 180s) {
    return test::PumpUntil([&] { return log_.contains(text) || process_.state() == QProcess::NotRunning; },
                           limit) &&
           log_.contains(text);
  }
  bool waitForEnd(std::chrono::milliseconds limit = test::kArrivalBound) {
    return test::PumpUntil([&] { return process_.state() == QProcess::NotRunning; }, limit);
  }
  // SIGTERM: the orderly end.
  int stop() {
    if (process_.state() == QProcess::NotRunning) return process_.exitCode();
    process_.terminate();
    if (!waitForEnd()) {
      process_.kill();
      waitForEnd();
    }
    return process_.exitCode();
  }
  bool running() const { return process_.state() == QProcess::Running; }
  int exitCode() const { return process_.exitCode(); }
  qint64 pid() const { return process_.processId(); }
  // Standard output and standard error as they came; standard error alone.
  QString log() const { return log_; }
  QString errors() const { return errors_; }

 private:
  QProcess process_;
  QString log_;
  QString errors_;
};

// Whether something accepts a connection on the port of 127.0.0.1 (bounded wait for the answer).
bool Accepts(quint16 port) {
  QTcpSocket socket;
  bool done = false;
  bool connected = false;
  QObject::connect(&socket, &QTcpSocket::connected, [&] { done = connected = true; });
  QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { done = true; });
  socket.connectToHost(QStringLiteral("127.0.0.1"), port);
  test::PumpUntil([&] { return done; });
  return connected;
}

quint16 Port(int base) {
  return static_cast<quint16>(base + PortOffset());
}

// The command of "@@TEST@@" for a station that is not registered: the station prefix (address 15,
// password 15, two characters), then the token at 33.
QByteArray StationTest() {
  return QByteArray("10.9.9.9").leftJustified(15, ' ') + QByteArray(15, ' ') + QByteArray(2, ' ') +
         "@@TEST@@";
}

TEST(EndToEndTest, UnattendedServerInstallsItselfAndServesItsThreeSockets) {
  test::TempProgramFolder folder;
  ServerProcess server(folder.path(), {QStringLiteral("--install-server"), QLatin1String(kPassword),
                                       QStringLiteral("--default-calendar")});
  ASSERT_TRUE(server.waitForLog(QStringLiteral("start-up completed"))) << server.log().toStdString();
  EXPECT_TRUE(server.log().contains(QStringLiteral("server-master handshake completed")));
  // Every table the first start made, the calendar's copies among them, has its indexes already.
  EXPECT_FALSE(server.log().contains(QStringLiteral("missing index(es) added")))
      << server.log().toStdString();
  for (int base : {21760, 21761, 21766, 21768}) EXPECT_TRUE(Accepts(Port(base))) << base;

  test::WireClient right{QByteArray(kVersionField), QByteArray(kPassword)};
  ASSERT_TRUE(right.connectTo(Port(21766)));
  right.send(StationTest());
  // No work-station is registered (the table does not exist yet): the station is not registered.
  EXPECT_EQ(right.nextReply(), QByteArray("@@NoTCP@@"));

  test::WireClient wrongVersion{QByteArray("E2E9.9.9"), QByteArray(kPassword)};
  ASSERT_TRUE(wrongVersion.connectTo(Port(21766)));
  wrongVersion.send(StationTest());
  EXPECT_EQ(wrongVersion.nextFrame(), QByteArray("Wrong Version !"));

  test::WireClient wrongPassword{QByteArray(kVersionField), QByteArray("other")};
  ASSERT_TRUE(wrongPassword.connectTo(Port(21761)));
  wrongPassword.send("@@GetARAgingParameter@@");
  EXPECT_EQ(wrongPassword.nextFrame(), QByteArray("Invalid Password !"));

  // A second copy on the same program folder ends at once, saying why in one line of its standard error.
  ServerProcess second(folder.path());
  ASSERT_TRUE(second.waitForEnd());
  EXPECT_EQ(second.exitCode(), 3);
  EXPECT_TRUE(server.running());
  const QString held = QStringLiteral("another server holds the program folder ") +
                       QDir(folder.path()).absolutePath() + QStringLiteral(" (process ") +
                       QString::number(server.pid()) + QStringLiteral("); this copy ends");
  EXPECT_TRUE(second.errors().split(QLatin1Char('\n')).contains(held)) << second.errors().toStdString();

  EXPECT_EQ(server.stop(), 0);

  // The next start reuses the folder: the login is bypassed with the stored password.
  ServerProcess again(folder.path());
  ASSERT_TRUE(again.waitForLog(QStringLiteral("start-up completed"))) << again.log().toStdString();
  EXPECT_TRUE(again.log().contains(QStringLiteral("the login is bypassed")));
  // Nor does the next start find one to add.
  EXPECT_FALSE(again.log().contains(QStringLiteral("missing index(es) added"))) << again.log().toStdString();
  EXPECT_TRUE(Accepts(Port(21760)));
  EXPECT_EQ(again.stop(), 0);
}

// A first start on an empty folder has nothing to convert or verify yet: nothing it logs up to its
// orderly end is a warning or worse.
TEST(EndToEndTest, AFirstStartOnAnEmptyFolderLogsNoWarning) {
  test::TempProgramFolder folder;
  ServerProcess server(folder.path(), {QStringLiteral("--install-server"), QLatin1String(kPassword),
                                       QStringLiteral("--default-calendar")});
  ASSERT_TRUE(server.waitForLog(QStringLiteral("start-up completed"))) << server.log().toStdString();
  EXPECT_EQ(server.stop(), 0);
  QStringList alarms;
  for (const QString& line : server.log().split(u'\n')) {
    if (line.startsWith(QLatin1String("warning ")) || line.startsWith(QLatin1String("critical ")) ||
        line.startsWith(QLatin1String("fatal ")))
      alarms << line;
  }
  EXPECT_TRUE(alarms.isEmpty()) << alarms.join(u'\n').toStdString();
}

// The command of an info-server check with this server's password and the given markers.
QByteArray InfoServerCheck(QByteArray markers) {
  return "(INFOSERVER)" + QByteArray(15, ' ') + QByteArray(kPassword).leftJustified(15, ' ') + markers;
}

TEST(EndToEndTest, AnInfoServerCheckInTheHiddenModeEndsTheServerInOrder) {
  test::TempProgramFolder folder;
  platform::SettingsStore settings(folder.path());
  ASSERT_TRUE(settings.writeString(QStringLiteral("Server"), QString(),
                                   QStringLiteral("InfoServerMaintenanceMarker"),
                                   QStringLiteral("$$MAINTAINIT$$")));
  ServerProcess server(folder.path(), {QStringLiteral("--install-server"), QLatin1String(kPassword),
                                       QStringLiteral("--default-calendar")});
  ASSERT_TRUE(server.waitForLog(QStringLiteral("start-up completed"))) << server.log().toStdString();

  test::WireClient client{QByteArray(kVersionField), QByteArray(kPassword)};
  ASSERT_TRUE(client.connectTo(Port(21760)));
  // The shutdown marker does nothing while the hidden mode is off; the configured marker turns it on.
  client.send(InfoServerCheck("$$CLOSEINFOSERVER$$$$maintainit$$"));
  EXPECT_EQ(client.nextReply(), QByteArray("@ACCEPTED@"));
  EXPECT_TRUE(server.running());
  client.send(InfoServerCheck("$$CLOSEINFOSERVER$$"));
  ASSERT_TRUE(server.waitForEnd()) << server.log().toStdString();
  EXPECT_EQ(server.exitCode(), 0);
  EXPECT_TRUE(server.log().contains(QStringLiteral("the server ends"))) << server.log().toStdString();
  EXPECT_FALSE(client.nextFrame(1s));  // no reply, the connection closed
  for (int base : {21760, 21761, 21766}) EXPECT_FALSE(Accepts(Port(base))) << base;
}

// The reported start: a December day counted in week 1 of the next year, whose look-up reads week 52
// of its own year first.
TEST(EndToEndTest, UnattendedServerStartsInTheLastWeekOfDecember) {
  test::TempProgramFolder folder;
  ServerProcess server(folder.path(), {QStringLiteral("--install-server"), QLatin1String(kPassword),
                                       QStringLiteral("--default-calendar"), QStringLiteral("--clock"),
                                       QStringLiteral("2026-12-28 10:00:00")});
  ASSERT_TRUE(server.waitForLog(QStringLiteral("start-up completed"))) << server.log().toStdString();
  EXPECT_TRUE(server.log().contains(QStringLiteral("server-master handshake completed")));
  EXPECT_TRUE(Accepts(Port(21760)));
  EXPECT_EQ(server.stop(), 0);
}

// Points the station at an info-center module on whose port nothing listens.
void UseUnreachableInfoCenter(const QString& folder) {
  dao::Engine engine;
  platform::SystemLibrary library(folder, QLatin1String(kSiteCode), database::MakeFormatProbe(engine));
  library.Initialize();
  platform::ScriptedPrompter prompter;
  database::PasswordState passwords =
      database::PasswordState::FromPieces(platform::PasswordPieces::Build(), QLatin1String(kPassword));
  database::OpenProtocol protocol(engine, library, prompter, passwords, folder, library.SiteCode());
  auto local = protocol.Open(database::FileOpeners::MainLocalSI());
  ASSERT_TRUE(local.ok());
  auto rs = local->openRecordset(QStringLiteral("ComputerSetup"));
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->edit().ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("ModuleOfInfoCenter"), dao::Value::lng(11)).ok());
  ASSERT_TRUE(rs->update().ok());
  rs->close();
  local->close();
}

TEST(EndToEndTest, FailedHandshakeLeavesTheClientListenersClosedAndSaysWhy) {
  test::TempProgramFolder folder;
  {
    ServerProcess install(folder.path(), {QStringLiteral("--install-server"), QLatin1String(kPassword),
                                          QStringLiteral("--default-calendar")});
    ASSERT_TRUE(install.waitForLog(QStringLiteral("start-up completed"))) << install.log().toStdString();
    ASSERT_EQ(install.stop(), 0);
  }
  UseUnreachableInfoCenter(folder.path());

  ServerProcess server(folder.path());
  ASSERT_TRUE(server.waitForLog(QStringLiteral("start-up stopped"))) << server.log().toStdString();
  EXPECT_TRUE(server.log().contains(QStringLiteral("server-master handshake failed")))
      << server.log().toStdString();
  EXPECT_TRUE(server.log().contains(QStringLiteral("the client listeners stay closed")));
  for (int base : {21760, 21761, 21766}) EXPECT_FALSE(Accepts(Port(base))) << base;
  EXPECT_TRUE(server.running());
  EXPECT_EQ(server.stop(), 0) << server.log().toStdString();
}

TEST(EndToEndTest, AFatalStopClosesWhatIsOpenAndEndsWithAnError) {
  test::TempProgramFolder folder;
  QTcpServer someoneElse;  // holds the server-master port, as another program would
  ASSERT_TRUE(someoneElse.listen(QHostAddress(QStringLiteral("127.0.0.1")), Port(21768)));

  ServerProcess server(folder.path(), {QStringLiteral("--install-server"), QLatin1String(kPassword),
                                       QStringLiteral("--default-calendar")});
  ASSERT_TRUE(server.waitForEnd()) << server.log().toStdString();
  EXPECT_EQ(server.exitCode(), 1);
  EXPECT_TRUE(server.log().contains(QStringLiteral("Address is in used by someone. Unable to continue.")))
      << server.log().toStdString();
  EXPECT_TRUE(server.log().contains(QStringLiteral("fatal stop: closing the listeners and the databases")))
      << server.log().toStdString();
  for (int base : {21760, 21761, 21766}) EXPECT_FALSE(Accepts(Port(base))) << base;
}

TEST(EndToEndTest, AComputerNameOfEightCharactersEndsTheStart) {
  test::TempProgramFolder folder;
  ServerProcess server(folder.path(), {QStringLiteral("--station"), QStringLiteral("ABCDEFGH")});
  ASSERT_TRUE(server.waitForEnd()) << server.log().toStdString();
  EXPECT_NE(server.exitCode(), 0);
  EXPECT_TRUE(server.log().contains(QStringLiteral("ABCDEFGH ( 8 characters )"))) << server.log().toStdString();
}

}  // namespace
}  // namespace si::app
