/*
 * Runs ConnectToServerMaster against fake master and inventory servers, scripting each reply in
 * turn and checking the handshake's outcome, the frames it sent, and what it wrote into the
 * world's period, dates, settings, module map and tables. The fixture wires a HandshakeContext to
 * references into a MasterWorld, the flags, the closing status and the cost slot, so the test
 * reads the handshake's effects straight from its own members. Hooks append to `calls` to record
 * the order of the end steps. A test first scripts the fake servers, then start() launches the
 * handshake, and finish() pumps the event loop until the outcome arrives. The last two tests load
 * and save the current-date parameter row directly.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTcpServer>

#include "calendar/calendar_tables.h"
#include "calendar/master_texts.h"
#include "calendar/master_world.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/workspace.h"
#include "database/layouts/settings_tables.h"
#include "dispatch/handshake.h"
#include "support/fake_sibling_server.h"
#include "text/day_serial.h"

namespace si::dispatch {
namespace {

using net::kInfoCenterPortTable;
using net::kInventoryModule;
using net::kInventoryPort;

using namespace std::chrono_literals;
using calendar::testing::MasterWorld;
using calendar::testing::Pad;
using calendar::testing::Start;
using test::FakeSiblingServer;

// The week the fake server master hands out: 6 to 12 March 2025, the second and closing week of
// period month 3, with the previous period month's four weeks.
database::CurrentPeriod MastersWeek() {
  // Must match what the fake master's accepted and parameter blocks carry; tests compare the
  // period after the handshake against it.
  database::CurrentPeriod p;
  p.StartDate = 45722;
  p.EndDate = 45728;
  p.ClosingReport = 1;
  p.LocalPeriodWeek = 2;
  p.LocalPeriodMonth = 3;
  p.InternationalWeek = 11;
  p.DayBeforeCurrentWeek = QDate(2025, 3, 5);
  p.NextClosingWeekEnd = QDate(2025, 3, 12);
  p.InstructionToCloseReport = 1;
  p.ClosingGroupPeriodCodes = {"20250301", "20250302", "", "", ""};
  p.ClosingGroupWeekStarts = {QDate(2025, 2, 27), QDate(2025, 3, 6), {}, {}, {}};
  p.ClosingGroupWeekEnds = {QDate(2025, 3, 5), QDate(2025, 3, 12), {}, {}, {}};
  p.PreviousMonthPeriodCodes = {"20250201", "20250202", "20250203", "20250204", ""};
  p.PreviousMonthWeekStarts = {
      QDate(2025, 1, 30), QDate(2025, 2, 6), QDate(2025, 2, 13), QDate(2025, 2, 20), {}};
  p.PreviousMonthWeekEnds = {
      QDate(2025, 2, 5), QDate(2025, 2, 12), QDate(2025, 2, 19), QDate(2025, 2, 26), {}};
  return p;
}

// The fake servers send bytes, so each scripted QString reply is converted to Latin-1.
QByteArray Latin(const QString& s) {
  return s.toLatin1();
}

class HandshakeTest : public ::testing::Test {
 protected:
  // Starts from a stale state (working date 1 March, LocalPeriodWeek 4 and February's period
  // codes) so that each value the master's week brings is visible as a change. Module 5 is the
  // info-center, and its port comes from the fake master.
  HandshakeTest() {
    w.realNow = QDateTime(QDate(2025, 3, 10), QTime(8, 0));
    w.settings.MasterCalenderTCPIP = QStringLiteral("127.0.0.1");
    w.settings.RemoteTCPIPPassword = QString::fromLatin1(test::NetHarness::kPassword);
    w.settings.ModuleOfInfoCenter = 5;
    w.moduleMap[kInventoryModule].Address = QStringLiteral("127.0.0.1");  // as a previous run left it
    w.workingDate = QDate(2025, 3, 1);
    w.period.LocalPeriodWeek = 4;
    w.period.ClosingGroupPeriodCodes = {"20250201", "20250202", "20250203", "20250204", ""};
    ctx.infoCenterPorts[5] = master.listen();
    ctx.inventoryPort = inventory.listen();
    // The statistics hook records HandshakeState at the moment it is called, which shows whether
    // the end steps run after the state is set.
    ctx.hooks.addMissingIndexesToHistoryFile = [this](const QString& year) { calls << "indexes " + year; };
    ctx.hooks.upgradePeriodTables = [this] { calls << QStringLiteral("upgrades"); };
    ctx.hooks.prepareSalesDataTables = [this](qint16 element) {
      calls << QStringLiteral("statistics %1 state %2").arg(element).arg(flags.HandshakeState);
    };
  }
  // Waits until the registry has no live task, so no handshake task outlives the fixture members
  // it refers to.
  ~HandshakeTest() override {
    EXPECT_TRUE(w.h.pumpUntil([&] { return w.h.registry.live() == 0; }));
  }

  // Sets MasterHandshakePending before launching; the shared optional is filled with the outcome
  // when ConnectToServerMaster completes.
  std::shared_ptr<std::optional<HandshakeOutcome>> start() {
    flags.MasterHandshakePending = true;
    return Start<HandshakeOutcome>(w.h, [this] { return ConnectToServerMaster(ctx); });
  }
  HandshakeOutcome finish(const std::shared_ptr<std::optional<HandshakeOutcome>>& result) {
    EXPECT_TRUE(w.h.pumpUntil([&] { return result->has_value(); }));
    // If pumping gives up, the EXPECT fails and NoAddress is returned, so the caller's comparison
    // fails too rather than reading an empty optional.
    return result->value_or(HandshakeOutcome::NoAddress);
  }
  void answerCost(const QByteArray& reply = "@@FindCOGSCalculationInfo@@3") {
    // The inventory accepts one connection, reads the cost request and answers it; by default the
    // answer carries the number 3.
    inventory.accept().readFrame().reply(reply);
  }

  QString accepted() const {
    return calendar::AcceptedBlock(MastersWeek(), QStringLiteral("Depot South"), QDate(2025, 3, 12),
                                   QTime(10, 30));
  }
  QString mapFrame() const {
    QString frame;
    for (const auto& [address, password] : MasterWorld::DefaultMap())
      frame += calendar::ConnectionMapEntry(address, password);
    return frame;
  }
  QString block() const { return calendar::CalendarParameterBlock(QDate(2025, 3, 12), MastersWeek()); }
  // The master's whole answer after a first "@ACCEPTED@".
  void scriptMap(const QString& map, const QString& registrations, const QString& parameters) {
    master.readFrame()
        .reply(Latin(map))
        .readFrame()
        .reply(Latin(registrations))
        .readFrame()
        .reply(Latin(parameters));
  }
  // Reads two named columns of each row as text; a table that will not open gives an empty list.
  std::vector<std::pair<QString, QString>> rowsOf(const QString& table, const char* a, const char* b) {
    std::vector<std::pair<QString, QString>> rows;
    auto rs = w.mainSI.openRecordset(table);
    if (!rs.ok()) return rows;
    for (; !rs->eof(); (void)rs->moveNext()) {
      rows.emplace_back(rs->value(QString::fromLatin1(a))->toTextOr(),
                        rs->value(QString::fromLatin1(b))->toTextOr());
    }
    rs->close();
    return rows;
  }
  QString mapTable() const { return calendar::ConnectionMapTableName(w.files.f.protocol->siteSuffix()); }

  MasterWorld w;
  platform::SettingsStore store{w.files.f.folder.path()};
  database::ClosingStatus closing;
  HandshakeFlags flags;
  qint16 cogs = -1;
  FakeSiblingServer master{FakeSiblingServer::Role::ServerMaster, QByteArray(test::NetHarness::kVersion)};
  FakeSiblingServer inventory{FakeSiblingServer::Role::Inventory, QByteArray(test::NetHarness::kVersion)};
  database::FileOpeners openers{*w.files.f.protocol, w.period};
  // Holds references into the world and the fixture members, so the handshake writes into w,
  // closing, flags and cogs, and the checks read those members afterwards.
  HandshakeContext ctx{w.h.env,
                       *w.files.f.protocol,
                       openers,
                       w.clock,
                       store,
                       w.settings,
                       w.moduleMap,
                       w.h.identity,
                       w.workingDate,
                       w.period,
                       closing,
                       flags,
                       cogs,
                       QStringLiteral("si-server"),
                       kInfoCenterPortTable,
                       kInventoryPort,
                       {}};
  QStringList calls;
};

TEST_F(HandshakeTest, ACompleteHandshakeStoresWhatTheMasterSays) {
  // Three old registrations, so the test can show that a shorter list from the master overwrites
  // by position.
  w.writeRegistrations({{"OLD1", "a"}, {"OLD2", "b"}, {"OLD3", "c"}});
  answerCost();
  // The master answers the identification and then reads the map request without replying, which
  // stops the handshake midway so its state can be checked.
  master.accept().readFrame().reply(Latin(accepted())).readFrame();
  auto result = start();
  ASSERT_TRUE(master.waitDone());

  // The identification: 119 characters on the wire.
  const QByteArray identification = master.framesReceived().at(0);
  // From offset 40 the identification carries the inventory role, the address and password each
  // padded to 15, two spaces, and the module number padded to 20. The password also appears at
  // offset 20.
  EXPECT_EQ(identification.size(), 109);
  EXPECT_EQ(identification.mid(20, 20), QByteArray("Pass-5x").leftJustified(20));
  EXPECT_EQ(identification.mid(40), Latin(QStringLiteral("(SERVERINVENTORY)") + Pad("127.0.0.1", 15) +
                                          Pad("Pass-5x", 15) + "  " + Pad("5", 20)));
  EXPECT_EQ(master.framesReceived().at(1).mid(40), QByteArray("@@GETCONNECTIONMAP@@"));
  // The accepted week is taken at once; the time of day too, the date only at the end.
  EXPECT_EQ(w.period.LocalPeriodWeek, 2);
  EXPECT_EQ(w.settings.LocationName, QStringLiteral("Depot South"));
  EXPECT_EQ(w.clock.now(), QDateTime(QDate(2025, 3, 10), QTime(10, 30)));
  {
    // The master's week is already written to the summary's current-date row before the map
    // arrives.
    auto summary = w.files.svrSumSI();
    auto row = summary.openRecordset(database::kCurrentDateParameterTable);
    ASSERT_TRUE(row.ok());
    ASSERT_FALSE(row->eof());
    EXPECT_EQ(row->value(QStringLiteral("StartDate"))->toDoubleOr(0), 45722);
    EXPECT_EQ(row->value(QStringLiteral("LocalPeriodMonth"))->toLongOr(0), 3);
    row->close();
  }

  // The map request has been read: the three frames follow.
  master.reply(Latin(mapFrame()))
      .readFrame()
      .reply(Latin(calendar::RegistrationEntry("WS01", "p1") + calendar::RegistrationEntry("WS02", "p2")))
      .readFrame()
      .reply(Latin(block()));
  EXPECT_EQ(finish(result), HandshakeOutcome::Done);

  // Four frames in all; the third acknowledges with "@@InfoCenterAccepted@@".
  EXPECT_EQ(master.framesReceived().size(), 4);
  EXPECT_EQ(master.framesReceived().at(2).mid(40), QByteArray("@@InfoCenterAccepted@@"));
  // At the end the state is 10, the pending flag is cleared, and both the working date and the
  // clock's date move to 12 March.
  EXPECT_EQ(flags.HandshakeState, 10);
  EXPECT_FALSE(flags.MasterHandshakePending);
  EXPECT_EQ(flags.MasterRefusedFlag, 0);
  EXPECT_EQ(w.workingDate, QDate(2025, 3, 12));
  EXPECT_EQ(w.clock.now(), QDateTime(QDate(2025, 3, 12), QTime(10, 30)));
  EXPECT_EQ(w.period.ClosingGroupPeriodCodes, MastersWeek().ClosingGroupPeriodCodes);
  EXPECT_EQ(w.period.PreviousMonthWeekEnds[3], QDate(2025, 2, 26));
  EXPECT_EQ(database::PeriodCode(w.period), QStringLiteral("20250302"));
  EXPECT_EQ(w.h.identity.currentPeriodYear, QStringLiteral("2025"));

  // Map and registrations: rows by position; a third registration the master did not send stays.
  const auto map = rowsOf(mapTable(), "TCPIP", "TCPEncript");
  ASSERT_EQ(map.size(), 12u);
  EXPECT_EQ(map[3].second, QStringLiteral("ABCDEFGHIJKLMNO"));
  EXPECT_EQ(map[5], std::make_pair(QStringLiteral("127.0.0.1"), QStringLiteral("Pass-5x")));
  EXPECT_EQ(w.moduleMap[5].Password, QStringLiteral("Pass-5x"));
  EXPECT_EQ(w.moduleMap[5].HasAddress, true);
  EXPECT_EQ(w.moduleMap[7].HasAddress, false);
  EXPECT_EQ(w.h.identity.connectionPassword, QByteArray("Pass-5x"));
  // WS01 and WS02 overwrite OLD1 and OLD2 in place; OLD3, beyond the two the master sent, stays.
  const auto registrations =
      rowsOf(QStringLiteral("ComputerRegistration"), "ComputerTCPIP", "ComputerPassword");
  ASSERT_EQ(registrations.size(), 3u);
  EXPECT_EQ(registrations[1], std::make_pair(QStringLiteral("WS02"), QStringLiteral("p2")));
  EXPECT_EQ(registrations[2].first, QStringLiteral("OLD3"));

  // The end steps run in this order, and statistics already sees state 10. The 2025 history file
  // and the server location entry exist afterwards.
  EXPECT_EQ(calls, QStringList({"indexes 2025", "upgrades", "statistics 0 state 10"}));
  EXPECT_TRUE(QFile::exists(w.files.f.protocol->PathOf(database::FileOpeners::SvTrnSI("2025"))));
  EXPECT_EQ(store.readString("HKEY_LOCAL_MACHINE", "Software\\QOV Software", "ServerSILocation"),
            w.files.f.folder.file("si-server.Exe"));
  // The closing status: written into MainSI and copied into the summary.
  EXPECT_EQ(closing.lastDateRunServer, 45728);
  EXPECT_EQ(closing.instructionToCloseReport, 0);
  EXPECT_TRUE(openers.MainFileDb().isOpen()) << "MainSI through the process's opener";
  EXPECT_TRUE(openers.InvoiceFileDb().isOpen()) << "CurrentDateParameter through the process's opener";
  auto summary = w.files.svrSumSI();
  EXPECT_TRUE(summary.tableDef(calendar::ClosingStatusTableName(w.files.f.protocol->siteSuffix())).ok());
  EXPECT_TRUE(summary.tableDef(calendar::YearTableName(2025)).ok());

  // Then the cost method, once.
  ASSERT_TRUE(inventory.waitDone());
  // The cost is asked once on the inventory connection, and the 3 after the reply's token goes
  // into cogs.
  EXPECT_EQ(inventory.framesReceived().at(0).mid(40), QByteArray("@@COGSCalculationInfo@@"));
  EXPECT_EQ(cogs, 3);
}

// The last frame ends the map with its token, prefixed or not; any other "(SERVERMASTER)" text is a
// refusal.
TEST_F(HandshakeTest, TheEndOfTheMapIsReadWithOrWithoutItsPrefix) {
  struct Case {
    const char* name;
    QString lastFrame;
    HandshakeOutcome expected;
  };
  const QString parameters = block();
  // The block starts with "(SERVERMASTER)", 14 characters, so mid(14) leaves the token alone.
  ASSERT_TRUE(parameters.startsWith(QStringLiteral("(SERVERMASTER)@@ENDCONNECTIONMAP@@")));
  const Case cases[] = {
      {"with the prefix", parameters, HandshakeOutcome::Done},
      {"the token alone", parameters.mid(14), HandshakeOutcome::Done},
      {"the prefix and another token", QStringLiteral("(SERVERMASTER)@@SOMETHINGELSE@@"),
       HandshakeOutcome::Refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resets the working date and closing status, so each case starts from the same state.
    w.workingDate = QDate(2025, 3, 1);
    closing = {};
    answerCost();
    master.accept().readFrame().reply(Latin(accepted()));
    // An empty registration list; only the last frame changes between cases.
    scriptMap(mapFrame(), QString(), c.lastFrame);
    EXPECT_EQ(finish(start()), c.expected);
    ASSERT_TRUE(master.waitDone());
    ASSERT_TRUE(inventory.waitDone());
    // Waits for every task to end before the next case scripts the same fake servers again.
    ASSERT_TRUE(w.h.pumpUntil([&] { return w.h.registry.live() == 0; }));
    if (c.expected == HandshakeOutcome::Done) {
      EXPECT_EQ(flags.HandshakeState, 10);
      EXPECT_EQ(w.workingDate, QDate(2025, 3, 12));
      EXPECT_EQ(w.period.ClosingGroupPeriodCodes, MastersWeek().ClosingGroupPeriodCodes);
      EXPECT_EQ(closing.lastDateRunServer, 45728);
    } else {
      // A refusal marks the flag -1 and resets the week to 0.
      EXPECT_EQ(flags.MasterRefusedFlag, -1);
      EXPECT_EQ(w.period.LocalPeriodWeek, 0);
    }
  }
}

// The end of the handshake reads and writes the closing status through the process's MainSI opener: a
// MainSI that does not open is shown as that opener shows it, and the handshake still completes.
TEST_F(HandshakeTest, AMainFileThatDoesNotOpenAtTheEndIsShownByItsOpener) {
  database::PasswordState& passwords = w.files.f.passwords;
  const QString loginPassword = passwords.loginPassword;
  // The statistics hook runs before the closing-status step; changing the login password there
  // makes MainSI fail to open at that step.
  ctx.hooks.prepareSalesDataTables = [&](qint16) { passwords.loginPassword = QStringLiteral("not ours"); };
  answerCost();
  master.accept().readFrame().reply(Latin(accepted()));
  scriptMap(mapFrame(), QString(), block());
  EXPECT_EQ(finish(start()), HandshakeOutcome::Done);
  // Restored so the fixture's teardown can open the files again.
  passwords.loginPassword = loginPassword;
  EXPECT_EQ(flags.HandshakeState, 10);
  const auto& shown = w.files.f.prompter.shown();
  ASSERT_FALSE(shown.isEmpty());
  // The opener's failure is shown as a critical prompt, the handshake still ends Done, and the
  // closing status is neither read nor written.
  EXPECT_EQ(shown.back().text, QStringLiteral("Illegal procedure encountered !"));
  EXPECT_EQ(shown.back().icon, platform::Icon::Critical);
  EXPECT_EQ(closing.lastDateRunServer, 0) << "nothing was read or written";
}

TEST_F(HandshakeTest, MissingTablesAreMadeAndAnEmptyRegistrationListIsAcknowledged) {
  (void)w.mainSI.dropTable(mapTable());
  (void)w.mainSI.dropTable(QStringLiteral("ComputerRegistration"));
  answerCost();
  master.accept().readFrame().reply(Latin(accepted()));
  // A map of two entries still fills 12 rows, and the rows past the second stay empty.
  scriptMap(calendar::ConnectionMapEntry("10.1.1.0", "m0") + calendar::ConnectionMapEntry("127.0.0.1", "m1"),
            QString(), block());
  EXPECT_EQ(finish(start()), HandshakeOutcome::Done);
  // The empty registration list is still acknowledged, so four frames arrive as in a full
  // handshake.
  EXPECT_EQ(master.framesReceived().size(), 4) << "both lists acknowledged";
  const auto map = rowsOf(mapTable(), "TCPIP", "TCPEncript");
  ASSERT_EQ(map.size(), 12u);
  EXPECT_EQ(map[1], std::make_pair(QStringLiteral("127.0.0.1"), QStringLiteral("m1")));
  EXPECT_EQ(map[2], std::make_pair(QString(), QString()));
  EXPECT_TRUE(rowsOf(QStringLiteral("ComputerRegistration"), "ComputerTCPIP", "ComputerPassword").empty());
}

TEST_F(HandshakeTest, WaitPleaseConnectsAgainAndTheCostIsAskedOnce) {
  answerCost();
  // Each WAIT-PLEASE closes that attempt and the handshake connects again; the third connection is
  // accepted.
  for (int i = 0; i < 2; ++i) master.accept().readFrame().reply("WAIT-PLEASE");
  master.accept().readFrame().reply(Latin(accepted()));
  scriptMap(mapFrame(), QString(), block());
  EXPECT_EQ(finish(start()), HandshakeOutcome::Done);
  EXPECT_EQ(master.accepted(), 3);
  ASSERT_TRUE(inventory.waitDone());
  EXPECT_TRUE(w.h.pumpUntil([&] { return w.h.registry.live() == 0; }));
  // The inventory is asked once, however many times the master is reconnected.
  EXPECT_EQ(inventory.accepted(), 1);
}

TEST_F(HandshakeTest, WaitPleaseWithoutEndGivesUp) {
  answerCost();
  // One more WAIT-PLEASE than reconnectLimit allows ends the handshake as NoConnection after
  // reconnectLimit + 1 connections.
  for (int i = 0; i <= w.h.env.timings.reconnectLimit; ++i) master.accept().readFrame().reply("WAIT-PLEASE");
  EXPECT_EQ(finish(start()), HandshakeOutcome::NoConnection);
  EXPECT_EQ(master.accepted(), w.h.env.timings.reconnectLimit + 1);
  EXPECT_EQ(flags.HandshakeState, 1);
}

TEST_F(HandshakeTest, ARefusalFallsBackToTodayAndStopsTheStartUp) {
  answerCost();
  // The text after "@@ERROR@@" is shown as a warning.
  master.accept().readFrame().reply("@@ERROR@@Check your Computer Password");
  const auto mapBefore = rowsOf(mapTable(), "TCPIP", "TCPEncript");
  EXPECT_EQ(finish(start()), HandshakeOutcome::Refused);
  EXPECT_EQ(flags.HandshakeState, 1);
  EXPECT_EQ(flags.MasterRefusedFlag, -1);
  EXPECT_FALSE(flags.MasterHandshakePending);
  // A refusal sets the start and end to today's day number, clears the week, month and location,
  // and leaves the map table as it was.
  const double today = text::DayNumber(QDate(2025, 3, 10));
  EXPECT_EQ(w.period.StartDate, today);
  EXPECT_EQ(w.period.EndDate, today);
  EXPECT_EQ(w.period.LocalPeriodWeek, 0);
  EXPECT_EQ(w.period.LocalPeriodMonth, 0);
  EXPECT_EQ(w.settings.LocationName, QString());
  ASSERT_EQ(w.h.prompter.shown().size(), 1);
  EXPECT_EQ(w.h.prompter.shown().front().text, QStringLiteral("Check your Computer Password"));
  EXPECT_EQ(w.h.prompter.shown().front().title, QStringLiteral("Network Control by Marvane Corporation"));
  EXPECT_EQ(w.h.prompter.shown().front().icon, platform::Icon::Warning);
  EXPECT_EQ(rowsOf(mapTable(), "TCPIP", "TCPEncript"), mapBefore);
  EXPECT_TRUE(inventory.waitDone()) << "the cost is asked whatever the outcome";
}

// Endings without an answer: each ends as "no connection" in its bound and keeps the last good week.
TEST_F(HandshakeTest, RejectionCloseAndSilenceEndAsNoConnection) {
  // Four ways of getting no answer: a bare rejection, a closed connection, silence until the reply
  // timer runs out, and a port with nothing listening.
  enum class Ending { Rejection, Close, Silence, NoListener };
  for (const Ending ending : {Ending::Rejection, Ending::Close, Ending::Silence, Ending::NoListener}) {
    SCOPED_TRACE(static_cast<int>(ending));
    FakeSiblingServer peer{FakeSiblingServer::Role::ServerMaster, QByteArray(test::NetHarness::kVersion)};
    ctx.infoCenterPorts[5] = peer.listen();
    const int promptsBefore = static_cast<int>(w.h.prompter.shown().size());
    switch (ending) {
      case Ending::Rejection:
        // A bare reply without "@@ERROR@@" is shown with an empty title, and it does not set the
        // refused flag.
        peer.accept().readFrame().replyBare("Invalid Password !");
        break;
      case Ending::Close:
        peer.accept().readFrame().closeClient();
        break;
      case Ending::Silence:
        peer.accept().readFrame();
        break;
      case Ending::NoListener: {
        // The probe listens on a free port and is destroyed when this block ends, so the port is
        // left with nothing listening.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        ctx.infoCenterPorts[5] = probe.serverPort();
        break;
      }
    }
    inventory.accept().readFrame().reply("@@FindCOGSCalculationInfo@@2");
    const database::CurrentPeriod before = w.period;
    const QDate workingBefore = w.workingDate;
    auto result = start();
    // Just before handshakeReply runs out there is still no outcome; 2 s more crosses the bound.
    if (ending == Ending::Silence) {
      ASSERT_TRUE(peer.waitDone());
      w.h.settle();
      w.h.advance(w.h.env.timings.handshakeReply - 1s);
      EXPECT_FALSE(result->has_value());
      w.h.advance(2s);
    }
    EXPECT_EQ(finish(result), HandshakeOutcome::NoConnection);
    EXPECT_EQ(flags.HandshakeState, 1);
    EXPECT_FALSE(flags.MasterHandshakePending);
    EXPECT_EQ(flags.MasterRefusedFlag, 0);
    // Each ending keeps the last good week and working date and leaves the refused flag at 0.
    EXPECT_EQ(w.period.LocalPeriodWeek, before.LocalPeriodWeek);
    EXPECT_EQ(w.period.ClosingGroupPeriodCodes, before.ClosingGroupPeriodCodes);
    EXPECT_EQ(w.workingDate, workingBefore);
    if (ending == Ending::Rejection) {
      ASSERT_EQ(static_cast<int>(w.h.prompter.shown().size()), promptsBefore + 1);
      EXPECT_EQ(w.h.prompter.shown().back().text, QStringLiteral("Invalid Password !"));
      EXPECT_EQ(w.h.prompter.shown().back().title, QString());
    }
    ASSERT_TRUE(inventory.waitDone());
    EXPECT_TRUE(w.h.pumpUntil([&] { return w.h.registry.live() == 0; }));
    // The cost is asked in every ending; cogs is reset so that the next round must set it again.
    EXPECT_EQ(cogs, 2);
    cogs = -1;
  }
}

TEST_F(HandshakeTest, AnUnreadableBlockKeepsTheLastGoodWeek) {
  answerCost();
  master.accept().readFrame().reply(Latin(accepted()));
  QString bad = block();
  // The 20 characters at offset 234 of the block are replaced with text that is not a date, so the
  // block cannot be read.
  bad.replace(34 + 200, 20, Pad("not a date", 20));
  scriptMap(mapFrame(), QString(), bad);
  const database::CurrentPeriod before = w.period;
  // An unreadable block ends as NoConnection, keeps the previous week and working date, and runs
  // none of the end hooks.
  EXPECT_EQ(finish(start()), HandshakeOutcome::NoConnection);
  EXPECT_EQ(flags.HandshakeState, 1);
  EXPECT_EQ(w.period.LocalPeriodWeek, before.LocalPeriodWeek);
  EXPECT_EQ(w.period.StartDate, before.StartDate);
  EXPECT_EQ(w.workingDate, QDate(2025, 3, 1));
  EXPECT_TRUE(calls.isEmpty()) << "nothing of the end steps runs";
}

TEST_F(HandshakeTest, WithoutAnAddressNothingIsAsked) {
  // A blank address ends at once as NoAddress. The prompt ends with the address in parentheses,
  // and the inventory is never contacted.
  w.settings.MasterCalenderTCPIP = QStringLiteral("  ");
  EXPECT_EQ(finish(start()), HandshakeOutcome::NoAddress);
  EXPECT_EQ(flags.HandshakeState, 1);
  EXPECT_FALSE(flags.MasterHandshakePending);
  ASSERT_EQ(w.h.prompter.shown().size(), 1);
  EXPECT_TRUE(w.h.prompter.shown().front().text.endsWith(QStringLiteral(" (  )")));
  EXPECT_EQ(inventory.accepted(), 0);
}

TEST_F(HandshakeTest, ThisProcessIsItsOwnInfoCenter) {
  // Loads the world's own master, so the handshake is answered by this process.
  w.load();
  ctx.infoCenterPorts[5] = w.master->port();
  // A cost reply without a number leaves cogs at 0.
  answerCost("@@FindCOGSCalculationInfo@@");
  w.workingDate = QDate(2025, 3, 12);
  EXPECT_EQ(finish(start()), HandshakeOutcome::Done);
  EXPECT_EQ(flags.HandshakeState, 10);
  EXPECT_EQ(w.workingDate, QDate(2025, 3, 12));
  EXPECT_EQ(w.period.LocalPeriodWeek, 2);
  EXPECT_EQ(w.period.LocalPeriodMonth, 3);
  EXPECT_EQ(database::PeriodCode(w.period), QStringLiteral("20250302"));
  EXPECT_EQ(w.settings.LocationName, QStringLiteral("Depot North"));
  EXPECT_EQ(rowsOf(mapTable(), "TCPIP", "TCPEncript")[5].second, QStringLiteral("Pass-5x"));
  EXPECT_EQ(w.moduleMap[5].HasAddress, true);
  ASSERT_TRUE(inventory.waitDone());
  EXPECT_TRUE(w.h.pumpUntil([&] { return w.h.registry.live() == 0; }));
  EXPECT_EQ(cogs, 0) << "an answer without a number";
  // Now its own info-center, the server keeps the business date on the working date.
  w.clock.setDate(QDate(2025, 3, 13));
  w.h.advance(250ms);
  EXPECT_EQ(w.clock.today(), QDate(2025, 3, 12));
}

}  // namespace
}  // namespace si::dispatch

namespace si::dispatch {
namespace {

// With no row, loading writes one row with today's day number as both start and end and zeros
// elsewhere. After a save, loading with another date keeps the saved row, and there is always
// exactly one row.
TEST(CurrentDateParameterTest, AMissingRowStartsTodayWithZerosAndAnExistingRowStays) {
  calendar::testing::CalendarFiles files;
  database::CurrentPeriod current;
  database::FileOpeners openers{*files.f.protocol, current};
  ASSERT_TRUE(LoadCurrentDateParameter(openers, QDate(2025, 3, 10)).ok());
  // Reads the six period fields, with -1 for any that will not read, and checks that the table
  // holds a single row.
  const auto row = [&]() -> std::vector<double> {
    auto summary = files.svrSumSI();
    auto rs = summary.openRecordset(database::kCurrentDateParameterTable);
    if (!rs.ok() || rs->eof()) return {};
    std::vector<double> values;
    for (const char* field : {"StartDate", "EndDate", "ClosingReport", "LocalPeriodWeek", "LocalPeriodMonth",
                              "InternationalWeek"}) {
      values.push_back(rs->value(QString::fromLatin1(field))->toDoubleOr(-1));
    }
    EXPECT_EQ(rs->recordCount().valueOr(0), 1);
    rs->close();
    return values;
  };
  EXPECT_EQ(row(), (std::vector<double>{45726, 45726, 0, 0, 0, 0}));
  database::CurrentPeriod period;
  period.StartDate = 45722;
  period.EndDate = 45728;
  period.ClosingReport = 1;
  period.LocalPeriodWeek = 2;
  period.LocalPeriodMonth = 3;
  period.InternationalWeek = 11;
  ASSERT_TRUE(SaveCurrentDateParameter(openers, period).ok());
  ASSERT_TRUE(LoadCurrentDateParameter(openers, QDate(2025, 3, 20)).ok());
  EXPECT_EQ(row(), (std::vector<double>{45722, 45728, 1, 2, 3, 11}));
}

// A summary created with another password stops the program through FatalStop with the mismatch
// text, whether the parameter is loaded or saved.
TEST(CurrentDateParameterTest, ASummaryOfAnotherPasswordEndsTheProgram) {
  const std::pair<const char*, std::function<dao::Status(database::FileOpeners&)>> cases[] = {
      {"load", [](database::FileOpeners& o) { return LoadCurrentDateParameter(o, QDate(2025, 3, 10)); }},
      {"save",
       [](database::FileOpeners& o) { return SaveCurrentDateParameter(o, database::CurrentPeriod{}); }},
  };
  for (const auto& [name, call] : cases) {
    SCOPED_TRACE(name);
    calendar::testing::CalendarFiles files;
    const QString path = files.f.protocol->PathOf(database::FileOpeners::SvrSumSI());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    // Creates the summary at the path the openers use, with another password, before any opener
    // touches it.
    auto other = files.f.engine.defaultWorkspace().createDatabase(
        path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"), QStringLiteral("another installation"));
    ASSERT_TRUE(other.ok());
    other->close();
    database::CurrentPeriod current;
    database::FileOpeners openers{*files.f.protocol, current};
    try {
      (void)call(openers);
      ADD_FAILURE() << "the mismatch did not stop the program";
    } catch (const platform::FatalStop& stop) {
      EXPECT_EQ(stop.prompt.text, database::PasswordMismatchText());
    }
  }
}

}  // namespace
}  // namespace si::dispatch
