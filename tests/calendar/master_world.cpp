/*
 * Builds the installation that the server-master tests run on. The constructor fills MainSI in a
 * fixed order: a computer setup row, a connection map, two work-station registrations and a year
 * calendar. load() must then be called to create and start the ServerMaster from the shared
 * MasterContext. client() works only after load(), because it asks the master for its port. The
 * destructor settles the harness on both sides of dropping the master, so connection tasks end
 * while the harness still exists.
 */
#include "calendar/master_world.h"

#include "calendar/calendar_tables.h"
#include "dao/recordset.h"
#include "database/layouts/registration_tables.h"
#include "database/layouts/settings_tables.h"

namespace si::calendar::testing {

// Pads with blanks on the right and, because truncation is on, cuts longer text, so every result
// is exactly width characters. For example, Pad("abc", 5) gives "abc  ", and a 20-character value
// padded to 15 keeps only its first 15.
QString Pad(const QString& s, int width) {
  return s.leftJustified(width, QLatin1Char(' '), true);
}

// Rows are listed in link-number order because writeConnectionMap numbers them 0, 1, 2… as it
// goes. There are twelve rows, and the four empty pairs leave those slots with no address or
// password. The list is built once and shared by the fixture and by tests that rebuild the
// expected map text.
const std::vector<std::pair<QString, QString>>& MasterWorld::DefaultMap() {
  static const std::vector<std::pair<QString, QString>> rows = {
      {"10.0.0.10", "zero-pw"},
      {"127.0.0.1", "inv-pw"},
      {"10.0.0.12", "po-pw"},
      {"10.0.0.13", "ABCDEFGHIJKLMNOPQRST"},
      {"127.0.0.1", "cc-pw"},
      {"127.0.0.1", QString::fromLatin1(test::NetHarness::kPassword)},
      {"10.0.0.16", "ar-pw"},
      {"", ""},
      {"", ""},
      {"", ""},
      {"", ""},
      {"10.0.0.21", "gl-pw"}};
  return rows;
}

// ctx is made from references to h, files, clock, settings, moduleMap, workingDate and period,
// which the header declares before ctx. Tests that change those members therefore change what a
// loaded master sees.
MasterWorld::MasterWorld()
    : ctx{h.env, *files.f.protocol, clock, settings, moduleMap, workingDate, period, 0, Qt::Sunday, {}} {
  // mainSI must be set before the writers below, since each one opens its tables through it.
  mainSI = files.mainSI();
  writeSetup();
  writeConnectionMap(DefaultMap());
  // Both identities and passwords carry a trailing blank here. The map test expects the
  // registrations frame to show the bare names.
  writeRegistrations({{"WS01 ", "ws-pw "}, {"WS02 ", "two "}});
  writeCalendar();
}

// The first settle lets pending work finish while the master still exists. The second lets tasks
// ended by the master's destruction complete before the harness goes.
MasterWorld::~MasterWorld() {
  h.settle();
  master.reset();
  h.settle();
}

void MasterWorld::load() {
  master = std::make_unique<ServerMaster>(ctx);
  master->Load();
}

std::unique_ptr<test::WireClient> MasterWorld::client() {
  return h.client(master->port());
}

// ASSERT_TRUE inside a void helper returns only from this helper. A failed step skips the
// remaining writes, but the constructor carries on.
void MasterWorld::writeSetup() {
  ASSERT_TRUE(database::CreateComputerSetupTable(mainSI).ok());
  auto rows = mainSI.openRecordset(database::kComputerSetupTable);
  ASSERT_TRUE(rows.ok());
  ASSERT_TRUE(rows->addNew().ok());
  const std::pair<const char*, dao::Value> values[] = {
      {"ComputerSetupCalender", dao::Value(2)},
      {"MasterCalenderTCPIP", dao::Value(QStringLiteral("127.0.0.1"))},
      {"ClosingCalender", dao::Value(2)},
      {"RemoteTCPIPPassword", dao::Value(QString::fromLatin1(test::NetHarness::kPassword))},
      {"ModuleOfInfoCenter", dao::Value(5)},
      {"ShowMasterServer", dao::Value(1)},
      {"LocationName", dao::Value(QStringLiteral("Depot North"))},
  };
  for (const auto& [field, value] : values)
    ASSERT_TRUE(rows->setValue(QString::fromLatin1(field), value).ok());
  ASSERT_TRUE(rows->update().ok());
  rows->close();
  settings.ModuleOfInfoCenter = 5;  // read by the start-up, not by the master's own setup read
}

// The table name depends on the protocol's site suffix. Any earlier table is dropped with the
// result ignored, so a test can replace the constructor's map. An empty list leaves an empty
// table.
void MasterWorld::writeConnectionMap(const std::vector<std::pair<QString, QString>>& rows) {
  const QString table = ConnectionMapTableName(files.f.protocol->siteSuffix());
  (void)mainSI.dropTable(table);
  ASSERT_TRUE(database::CreateConnectionMapTable(mainSI, table).ok());
  auto rs = mainSI.openRecordset(table);
  ASSERT_TRUE(rs.ok());
  int link = 0;
  for (const auto& [address, password] : rows) {
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("TCPIP"), dao::Value(address)).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("TCPEncript"), dao::Value(password)).ok());
    // LinkNumber follows row order: the first pair gets 0 and the twelfth gets 11.
    ASSERT_TRUE(rs->setValue(QStringLiteral("LinkNumber"), dao::Value(link++)).ok());
    ASSERT_TRUE(rs->update().ok());
  }
  rs->close();
}

// Any existing table is dropped first, so each call replaces every earlier registration.
void MasterWorld::writeRegistrations(const std::vector<std::pair<QString, QString>>& rows) {
  (void)mainSI.dropTable(database::kComputerRegistrationTable);
  ASSERT_TRUE(database::CreateStationRegistrationTable(mainSI).ok());
  auto rs = mainSI.openRecordset(database::kComputerRegistrationTable);
  ASSERT_TRUE(rs.ok());
  for (const auto& [identity, password] : rows) {
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("ComputerTCPIP"), dao::Value(identity)).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("ComputerPassword"), dao::Value(password)).ok());
    ASSERT_TRUE(rs->update().ok());
  }
  rs->close();
}

void MasterWorld::writeCalendar() {
  // Period month 1: weeks 1-5; month 2: weeks 6-9; month 3: weeks 10-11 (11 closing); week 12 unassigned.
  std::vector<Week> weeks = CalendarFiles::Weeks(1, 5, QDate(2024, 12, 26), 1);
  // For k from 6 to 9, the start moves on by 7 days per week, the fifth field runs from 1 to 4,
  // and the last field is true only when k is 9.
  for (int k = 6; k <= 9; ++k)
    weeks.push_back({k, QDate(2025, 1, 30).addDays(7 * (k - 6)), 7, 2, k - 5, k == 9});
  weeks.push_back({10, QDate(2025, 2, 27), 7, 3, 1, false});
  weeks.push_back({11, QDate(2025, 3, 6), 7, 3, 2, true});
  // AWeekWithoutCalendarIsRefused depends on this row's zero fourth and fifth fields.
  weeks.push_back({12, QDate(2025, 1, 2), 1, 0, 0, false});
  files.writeYear(mainSI, YearTableName(2025), weeks);
}

}  // namespace si::calendar::testing
