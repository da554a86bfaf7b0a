/*
 * Tests how ReadMasterSetup reads the ComputerSetup table of the fixture's main file and how
 * LoadMasterModuleMap fills a module map from a connection map table. The cases cover an empty
 * table (defaults), stored texts (trimmed), an older eleven-column layout (gains LocationName
 * once) and a missing table (fatal stop with a message). addSetupRow appends one row with fixed
 * values and a padded address, and sets LocationName only when a non-null location is given.
 */
#include <gtest/gtest.h>

#include "calendar/calendar_fixture.h"
#include "calendar/computer_setup.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "database/layouts/registration_tables.h"
#include "database/layouts/settings_tables.h"

namespace si::calendar {
namespace {

using testing::CalendarFiles;

class ComputerSetupTest : public ::testing::Test, protected CalendarFiles {
 protected:
  // Opened anew for each test from the fixture's main file.
  dao::Database db = mainSI();
  ComputerSetupSettings settings;

  // A null location leaves LocationName unset, so the row also fits the older table that lacks
  // that column.
  void addSetupRow(const QString& password, const QString& location) {
    auto rows = db.openRecordset(database::kComputerSetupTable);
    ASSERT_TRUE(rows.ok());
    ASSERT_TRUE(rows->addNew().ok());
    ASSERT_TRUE(rows->setValue(QStringLiteral("ComputerSetupCalender"), dao::Value(1)).ok());
    ASSERT_TRUE(
        rows->setValue(QStringLiteral("MasterCalenderTCPIP"), dao::Value(QStringLiteral(" 10.0.0.5 "))).ok());
    ASSERT_TRUE(rows->setValue(QStringLiteral("ClosingCalender"), dao::Value(2)).ok());
    ASSERT_TRUE(rows->setValue(QStringLiteral("RemoteTCPIPPassword"), dao::Value(password)).ok());
    ASSERT_TRUE(rows->setValue(QStringLiteral("ShowMasterServer"), dao::Value(1)).ok());
    if (!location.isNull()) {
      ASSERT_TRUE(rows->setValue(QStringLiteral("LocationName"), dao::Value(location)).ok());
    }
    ASSERT_TRUE(rows->update().ok());
    rows->close();
  }
};

TEST_F(ComputerSetupTest, AnEmptyTableGivesTheServerDefaults) {
  ASSERT_TRUE(database::CreateComputerSetupTable(db).ok());
  // Presets show which fields the read leaves alone (ShowMasterServer, AutoLoginPassword) and
  // which it overwrites (the address becomes empty).
  settings.ShowMasterServer = 1;
  settings.AutoLoginPassword = QStringLiteral("kept");
  settings.MasterCalenderTCPIP = QStringLiteral("old");
  ASSERT_TRUE(ReadMasterSetup(*f.protocol, f.prompter, settings).ok());
  // With no row, the defaults are role 2, closing 0, the default password shown and a single-blank
  // location.
  EXPECT_EQ(settings.ComputerSetupCalender, 2);
  EXPECT_EQ(settings.MasterCalenderTCPIP, QString());
  EXPECT_EQ(settings.ClosingCalender, 0);
  EXPECT_EQ(settings.RemoteTCPIPPassword, QStringLiteral("kwq"));
  EXPECT_EQ(settings.LocationName, QStringLiteral(" "));
  EXPECT_EQ(settings.ShowMasterServer, 1);
  EXPECT_EQ(settings.AutoLoginPassword, QStringLiteral("kept"));
}

TEST_F(ComputerSetupTest, StoredTextsAreReadTrimmed) {
  ASSERT_TRUE(database::CreateComputerSetupTable(db).ok());
  // A password saved with a trailing blank must still match what clients send.
  addSetupRow(QStringLiteral("secret "), QStringLiteral("Depot North "));
  ASSERT_TRUE(ReadMasterSetup(*f.protocol, f.prompter, settings).ok());
  EXPECT_EQ(settings.ComputerSetupCalender, 1);
  EXPECT_EQ(settings.MasterCalenderTCPIP, QStringLiteral("10.0.0.5"));
  EXPECT_EQ(settings.ClosingCalender, 2);
  EXPECT_EQ(settings.RemoteTCPIPPassword, QStringLiteral("secret"));
  EXPECT_EQ(settings.ShowMasterServer, 1);
  EXPECT_EQ(settings.LocationName, QStringLiteral("Depot North"));
}

TEST_F(ComputerSetupTest, AnOlderTableGainsLocationNameOnce) {
  // The eleven columns of older versions.
  ASSERT_TRUE(
      db.execute(QStringLiteral(
                     "CREATE TABLE ComputerSetup (ComputerSetupCalender Integer, MasterCalenderTCPIP "
                     "TEXT(15), ClosingCalender Integer, RemoteTCPIPPassword Text(12), ModuleOfInfoCenter "
                     "Integer, PasswordMainFile Text(24), ShowMasterServer Integer, PasswordLama Text(24), "
                     "LocalComputerName Text(20), LocalLoginPassword Text(20), PasswordWorksheet Text(24))"))
          .ok());
  // No location is set, because this layout has no LocationName column yet.
  addSetupRow(QStringLiteral("pw"), QString());
  ASSERT_TRUE(ReadMasterSetup(*f.protocol, f.prompter, settings).ok());
  auto def = db.tableDef(database::kComputerSetupTable);
  ASSERT_TRUE(def.ok());
  // The read appended a twelfth column, LocationName, 20 wide, and the existing row holds a single
  // blank there.
  ASSERT_EQ(def->fields().size(), 12u);
  EXPECT_EQ(def->fields().back().size, 20);
  auto rows = db.openRecordset(database::kComputerSetupTable);
  ASSERT_TRUE(rows.ok());
  EXPECT_EQ(rows->value(QStringLiteral("LocationName"))->toTextOr(), QStringLiteral(" "));
  rows->close();
  EXPECT_EQ(settings.RemoteTCPIPPassword, QStringLiteral("pw"));
  // The settings get an empty location from this read even though the new column holds a blank.
  EXPECT_EQ(settings.LocationName, QString());
  // Read again: nothing more is altered.
  ASSERT_TRUE(ReadMasterSetup(*f.protocol, f.prompter, settings).ok());
  // A second read finds twelve columns and adds none.
  EXPECT_EQ(db.tableDef(database::kComputerSetupTable)->fields().size(), 12u);
}

TEST_F(ComputerSetupTest, WithoutComputerSetupTheProgramEnds) {
  // Without the table the read throws FatalStop after showing the vendor message.
  EXPECT_THROW((void)ReadMasterSetup(*f.protocol, f.prompter, settings), platform::FatalStop);
  ASSERT_FALSE(f.prompter.shown().isEmpty());
  EXPECT_EQ(f.prompter.shown().back().text,
            QStringLiteral("Unable to run Inventory Package.\nPlease contact your software vendor."));
}

TEST_F(ComputerSetupTest, ModuleMapTakesTheRowsInStoredOrder) {
  const QString table = ConnectionMapTableName(QStringLiteral("ABC"));
  ASSERT_TRUE(database::CreateConnectionMapTable(db, table).ok());
  auto rows = db.openRecordset(table);
  ASSERT_TRUE(rows.ok());
  // Twelve rows with padded addresses and passwords; LinkNumber runs from 11 down to 0, the
  // reverse of the stored order.
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(rows->addNew().ok());
    ASSERT_TRUE(
        rows->setValue(QStringLiteral("TCPIP"), dao::Value(QStringLiteral(" 10.0.0.%1 ").arg(i))).ok());
    ASSERT_TRUE(
        rows->setValue(QStringLiteral("TCPEncript"), dao::Value(QStringLiteral("pw%1 ").arg(i))).ok());
    // LinkNumber is not what places a row.
    ASSERT_TRUE(rows->setValue(QStringLiteral("LinkNumber"), dao::Value(11 - i)).ok());
    ASSERT_TRUE(rows->update().ok());
  }
  rows->close();
  net::ModuleMap map;
  // Stale values show that the load clears entry 12 and resets the flags of the entries it fills.
  map[12].Address = QStringLiteral("stale");
  map[5].HasAddress = true;
  LoadMasterModuleMap(*f.protocol, map);
  EXPECT_EQ(map[0].Address, QStringLiteral("10.0.0.0"));
  EXPECT_EQ(map[11].Address, QStringLiteral("10.0.0.11"));
  EXPECT_EQ(map[5].Password, QStringLiteral("pw5"));
  EXPECT_EQ(map[12].Address, QString());
  EXPECT_FALSE(map[5].HasAddress.has_value()) << "only a handshake sets the flags";
}

}  // namespace
}  // namespace si::calendar
