/*
 * Checks SetupEditor against database files from DatabaseFixture. It covers loading fields,
 * choosing the info-center module, adding and removing work-station registrations, and saving the
 * connection map and setup row. Each editor() call makes a new editor over the same fixture and
 * settings, so a second editor sees what the first one wrote. setupRow() and registrations()
 * reopen the files and read values back as text, which exposes the blanks the editor stores.
 */
#include <gtest/gtest.h>

#include "calendar/computer_setup.h"
#include "calendar/setup_editor.h"
#include "dao/recordset.h"
#include "database/layouts/registration_tables.h"
#include "database/layouts/settings_tables.h"
#include "database/openers.h"
#include "support/database_fixture.h"

namespace si::calendar {
namespace {

class SetupEditorTest : public ::testing::Test {
 protected:
  // The login given to the fixture is what a save writes as AutoLoginPassword. EmptyLoginSetupTest
  // passes an empty one.
  explicit SetupEditorTest(const QString& login = QStringLiteral("pw")) : f(login) {}

  SetupEditor editor() { return SetupEditor(*f.protocol, f.prompter, settings, false); }

  dao::Database open(const database::DataFile& file) { return *f.protocol->Open(file); }
  // Returns an empty map when the table cannot be opened or has no row. A null or unreadable
  // column becomes a null QVariant, so a missing value compares as an empty string.
  QVariantMap setupRow(const database::DataFile& file) {
    dao::Database db = open(file);
    auto rows = db.openRecordset(database::kComputerSetupTable);
    QVariantMap row;
    if (!rows.ok() || rows->eof()) return row;
    for (const char* name :
         {"ComputerSetupCalender", "MasterCalenderTCPIP", "ClosingCalender", "RemoteTCPIPPassword",
          "ModuleOfInfoCenter", "ShowMasterServer", "AutoLoginPassword", "LocationName"}) {
      auto v = rows->value(QLatin1String(name));
      row[QLatin1String(name)] = v.ok() && !v->isNull() ? QVariant(v->toTextOr()) : QVariant();
    }
    return row;
  }
  // Reads rows in table order. The loop stops at once if the table could not be opened.
  std::vector<std::pair<QString, QString>> registrations() {
    dao::Database db = open(database::FileOpeners::MainSI());
    auto rows = db.openRecordset(database::kComputerRegistrationTable);
    std::vector<std::pair<QString, QString>> found;
    for (; rows.ok() && !rows->eof(); (void)rows->moveNext()) {
      found.emplace_back(rows->value(QStringLiteral("ComputerTCPIP"))->toTextOr(),
                         rows->value(QStringLiteral("ComputerPassword"))->toTextOr());
    }
    return found;
  }

  test::DatabaseFixture f;
  ComputerSetupSettings settings;
};

// A fresh load followed by setting weekly closing stores role 1, closing 2 and show-master 0, with
// auto-login stored as one blank. The role is also copied to MainLocalSI.
TEST_F(SetupEditorTest, AFreshLoadWritesTheWorkStationRoleAndTheDefaultAddress) {
  SetupEditor e = editor();
  e.loadFields();
  e.setWeeklyClosing(true);
  const QVariantMap row = setupRow(database::FileOpeners::MainSI());
  EXPECT_EQ(row["ComputerSetupCalender"].toString(), QStringLiteral("1"));
  EXPECT_EQ(row["MasterCalenderTCPIP"].toString(), QStringLiteral("192.168.0.1"));
  EXPECT_EQ(row["ClosingCalender"].toString(), QStringLiteral("2"));
  EXPECT_EQ(row["ShowMasterServer"].toString(), QStringLiteral("0"));
  EXPECT_EQ(row["AutoLoginPassword"].toString(), QStringLiteral(" "));
  EXPECT_EQ(e.boxes().role, 1);
  EXPECT_EQ(settings.ComputerSetupCalender, 1);
  EXPECT_EQ(setupRow(database::FileOpeners::MainLocalSI())["ComputerSetupCalender"].toString(),
            QStringLiteral("1"));

  // A second load keeps the role and the closing mode; the address box keeps its text.
  SetupEditor again = editor();
  again.loadFields();
  EXPECT_EQ(again.boxes().address, QStringLiteral("192.168.0.1"));
  EXPECT_TRUE(again.boxes().weeklyClosing);
  EXPECT_EQ(setupRow(database::FileOpeners::MainSI())["ClosingCalender"].toString(), QStringLiteral("2"));
}

TEST_F(SetupEditorTest, TheInfoCenterModuleKeepsInventoryThisServerAndGeneralLedger) {
  SetupEditor e = editor();
  // Only choices 1, 5 and 11 are kept. Every other listed choice from 0 to 7 becomes 1, and -1
  // stays -1.
  const std::vector<std::pair<int, int>> cases = {{0, 1}, {1, 1}, {2, 1},   {4, 1},
                                                  {5, 5}, {7, 1}, {11, 11}, {-1, -1}};
  for (const auto& [chosen, kept] : cases) {
    e.chooseModule(chosen);
    EXPECT_EQ(e.boxes().module, kept) << chosen;
  }
  EXPECT_EQ(ModuleListEntries()[5], QStringLiteral("Sales Order/Inv"));
}

// Names are compared after trimming but case counts. An empty name is refused without a prompt,
// and names are cut to 14 characters. Name and password are each stored with one trailing blank.
TEST_F(SetupEditorTest, RegistrationsAreTrimmedUniqueByExactNameAndStoredWithATrailingBlank) {
  SetupEditor e = editor();
  struct Add {
    const char* name;
    const char* password;
    bool added;
  };
  const std::vector<Add> adds = {
      {"WS01", "one", true}, {" WS01 ", "x", false},            // the same name apart from blanks
      {"ws01", "two", true},                                    // another case is another name
      {"", "x", false},      {"ABCDEFGHIJKLMNOPQ", "p", true},  // cut to 14
  };
  for (const Add& a : adds) {
    SCOPED_TRACE(a.name);
    const size_t before = registrations().size();
    const qsizetype shown = f.prompter.shown().size();
    e.boxes().stationName = QLatin1String(a.name);
    e.boxes().stationPassword = QLatin1String(a.password);
    e.addStation();
    EXPECT_EQ(registrations().size(), before + (a.added ? 1 : 0));
    // A name that is not empty marks the refusal as a duplicate, the only case that must show the
    // prompt.
    if (!a.added && *a.name) {
      ASSERT_EQ(f.prompter.shown().size(), shown + 1);
      EXPECT_EQ(f.prompter.shown().back().text,
                QStringLiteral("Duplicate TCP/IP. Please retry another one."));
    }
  }
  const auto stored = registrations();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0], std::make_pair(QStringLiteral("WS01 "), QStringLiteral("one ")));
  EXPECT_EQ(stored[2].first, QStringLiteral("ABCDEFGHIJKLMN "));
  // The list shows the stored text; choosing an entry puts it, blank included, into the boxes.
  e.chooseStation(0);
  EXPECT_EQ(e.boxes().stationName, QStringLiteral("WS01 "));
  EXPECT_EQ(e.boxes().stationPassword, QStringLiteral("one "));
  // The chosen entry's trimmed name matches a stored one, so adding it again is refused as a
  // duplicate.
  e.addStation();
  EXPECT_EQ(registrations().size(), 3u);

  e.chooseStation(1);
  e.removeStation();
  EXPECT_EQ(registrations().size(), 2u);
  EXPECT_EQ(e.boxes().stations, QStringList({"WS01 ", "ABCDEFGHIJKLMN "}));
  e.chooseStation(0);
  e.removeStation();
  // Removing past the last entry leaves the list empty and shows the prompt checked below.
  e.removeStation();
  e.removeStation();
  EXPECT_EQ(f.prompter.shown().back().text, QStringLiteral("No Records to remove."));
  EXPECT_TRUE(e.boxes().stations.isEmpty());
}

TEST_F(SetupEditorTest, SavingWritesTwelveMapRowsAndSettingsAreReadBackTrimmed) {
  SetupEditor e = editor();
  e.loadFields();
  // Addresses are entered with blanks around them and slot 3 gets an empty password. The read-back
  // below expects both trimmed.
  for (int i = 0; i < kModuleCount; ++i) {
    e.boxes().mapAddress[static_cast<size_t>(i)] = QStringLiteral(" 10.0.0.%1 ").arg(i);
    e.boxes().mapPassword[static_cast<size_t>(i)] = i == 3 ? QString() : QStringLiteral("pw%1").arg(i);
  }
  e.boxes().address = QStringLiteral(" 10.0.0.5 ");
  e.boxes().loginPassword = QStringLiteral("abc");
  e.boxes().location = QString();
  e.chooseModule(5);
  // Leaving the box writes the login password at once, with a trailing blank. The settings copy is
  // checked trimmed after chooseServerRole.
  e.leaveLoginPassword();
  EXPECT_EQ(setupRow(database::FileOpeners::MainSI())["RemoteTCPIPPassword"].toString(),
            QStringLiteral("abc "));
  e.chooseServerRole();
  EXPECT_EQ(settings.RemoteTCPIPPassword, QStringLiteral("abc")) << "read back trimmed";
  e.save();

  dao::Database db = open(database::FileOpeners::MainSI());
  auto rows = db.openRecordset(ConnectionMapTableName(f.protocol->siteSuffix()));
  ASSERT_TRUE(rows.ok());
  int i = 0;
  // Rows come back in link order, so the i-th row carries LinkNumber i and address i, twelve in
  // all.
  for (; !rows->eof(); (void)rows->moveNext(), ++i) {
    EXPECT_EQ(rows->value(QStringLiteral("LinkNumber"))->toLongOr(-1), i);
    EXPECT_EQ(rows->value(QStringLiteral("TCPIP"))->toTextOr(), QStringLiteral("10.0.0.%1").arg(i));
  }
  EXPECT_EQ(i, kModuleCount);
  const QVariantMap row = setupRow(database::FileOpeners::MainSI());
  EXPECT_EQ(row["MasterCalenderTCPIP"].toString(), QStringLiteral("10.0.0.5"));
  EXPECT_EQ(row["ModuleOfInfoCenter"].toString(), QStringLiteral("5"));
  // The saved auto-login comes from the fixture's login, not from the loginPassword box. An empty
  // location is stored as one blank.
  EXPECT_EQ(row["AutoLoginPassword"].toString(), QStringLiteral("pw"));
  EXPECT_EQ(row["LocationName"].toString(), QStringLiteral(" "));
  EXPECT_EQ(settings.ModuleOfInfoCenter, 5);
  EXPECT_EQ(setupRow(database::FileOpeners::MainLocalSI())["ModuleOfInfoCenter"].toString(),
            QStringLiteral("5"));

  // The map reads back into the boxes trimmed.
  SetupEditor again = editor();
  again.loadModuleMap();
  EXPECT_EQ(again.boxes().mapAddress[11], QStringLiteral("10.0.0.11"));
  EXPECT_EQ(again.boxes().mapPassword[3], QString());
}

class EmptyLoginSetupTest : public SetupEditorTest {
 protected:
  // An empty fixture login checks that saving stores one blank in both MainSI and MainLocalSI.
  EmptyLoginSetupTest() : SetupEditorTest(QString()) {}
};

TEST_F(EmptyLoginSetupTest, AnEmptyLoginPasswordIsSavedAsOneBlank) {
  SetupEditor e = editor();
  e.loadFields();
  e.save();
  EXPECT_EQ(setupRow(database::FileOpeners::MainSI())["AutoLoginPassword"].toString(), QStringLiteral(" "));
  EXPECT_EQ(setupRow(database::FileOpeners::MainLocalSI())["AutoLoginPassword"].toString(),
            QStringLiteral(" "));
}

}  // namespace
}  // namespace si::calendar
