/*
 * Tests InventoryLink against a fake inventory server. InventoryLink finds the inventory program's
 * folder from a registry value kept in the settings store. It opens the inventory database only
 * when the summary stock file, the local settings file and a login row keyed with the right piece
 * are all present, and then it looks up an item's units there. World pairs a database fixture for
 * a site with the settings and openers the link uses. Each test registers the fake's program path,
 * opens, queries and closes. It then checks that the fake's files were left unchanged and that
 * every library open had a matching close.
 */
#include <gtest/gtest.h>

#include <functional>

#include "database/inventory_link.h"
#include "platform/settings_store.h"
#include "support/database_fixture.h"
#include "support/fake_inventory_server.h"

namespace si::database {
namespace {

using test::FakeInventoryServer;
using Found = ItemUnits::Found;

// This server (site ABC unless a case says otherwise) beside a fake inventory server.
struct World {
  // The site code reaches the fixture. It defaults to "ABC", which some cases vary, for example
  // with a trailing blank.
  explicit World(const QString& siteCode = QStringLiteral("ABC")) : f(QStringLiteral("pw"), siteCode) {}
  test::DatabaseFixture f;
  CurrentPeriod period;
  FileOpeners openers{*f.protocol, period};
  // The settings live in the fixture's folder, so Register and ConfigurePiece write exactly where
  // the link reads.
  platform::SettingsStore settings{f.folder.path()};
  InventoryLink link{*f.protocol, openers, settings};
};

// The value is cut at the last backslash or slash, whichever comes later, so mixed separators
// work. A value with no separator, or an empty value, gives an empty folder.
TEST(InventoryLinkTest, FolderIsTheRegistryValueCutBeforeItsLastSeparator) {
  struct Case {
    const char* value;
    const char* folder;
  };
  const Case cases[] = {
      {"C:\\Stock\\Inv.exe", "C:\\Stock"},
      {"/srv/stock/inv", "/srv/stock"},
      {"/srv/stock\\Inv.exe", "/srv/stock"},
      {"C:\\Stock/sub\\Inv.exe", "C:\\Stock/sub"},
      {"Inv.exe", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InventoryLink::InventoryFolder(QLatin1String(c.value)), QLatin1String(c.folder)) << c.value;
  }
  // A trailing NUL character, which a registry string may carry, does not change the folder.
  EXPECT_EQ(InventoryLink::InventoryFolder(QStringLiteral("C:\\Stock\\Inv.exe") + QChar(u'\0')),
            QStringLiteral("C:\\Stock"));
}

TEST(InventoryLinkTest, OpensOnlyWhenBothFilesAndTheLoginRowAreThere) {
  using Options = FakeInventoryServer::Options;
  struct Case {
    const char* what;
    std::function<void(Options&)> shape;
    std::function<QString(const FakeInventoryServer&)> registryValue;
    const char* siteCode;
    bool opens;
  };
  const auto backslash = [](const FakeInventoryServer& s) { return s.programFile(QLatin1Char('\\')); };
  const auto slash = [](const FakeInventoryServer& s) { return s.programFile(QLatin1Char('/')); };
  const auto none = [](Options&) {};
  // Each case shapes the fake, chooses the registry value and the site code, and states whether
  // the open must succeed. Every failing case lacks exactly one thing that the first case has.
  const Case cases[] = {
      {"all present, \\", none, backslash, "ABC", true},
      {"all present, /", none, slash, "ABC", true},
      {"names in other letter case",
       [](Options& o) {
         o.stockFolder = QStringLiteral("SVRSTOCK");
         o.summaryStem = QStringLiteral("svrsumstock");
         o.localStem = QStringLiteral("MAINLOCALIV");
       },
       backslash, "ABC", true},
      {"SiteCode with a trailing blank", none, backslash, "ABC ", true},
      {"no summary stock file", [](Options& o) { o.summaryFile = false; }, backslash, "ABC", false},
      {"no local settings file", [](Options& o) { o.localFile = false; }, backslash, "ABC", false},
      {"empty ComputerSetup", [](Options& o) { o.loginRow = false; }, backslash, "ABC", false},
      {"keyed with another piece", [](Options& o) { o.piece = QStringLiteral("Zq9"); }, backslash, "ABC",
       false},
      {"value without separator", none, [](const FakeInventoryServer&) { return QStringLiteral("Inv.exe"); },
       "ABC", false},
      {"no registry value", none, [](const FakeInventoryServer&) { return QString(); }, "ABC", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options options;
    c.shape(options);
    FakeInventoryServer inventory(options);
    World w{QLatin1String(c.siteCode)};
    FakeInventoryServer::Register(w.settings, c.registryValue(inventory));
    // The returned flag, InventoryDbOpen and the handle's own state must agree in both outcomes.
    EXPECT_EQ(w.link.OpenInventoryServerDatabase(0), c.opens);
    EXPECT_EQ(w.link.InventoryDbOpen(), c.opens);
    EXPECT_EQ(w.link.InventoryDb().isOpen(), c.opens);
    if (c.opens) {
      EXPECT_TRUE(w.link.InventoryDb().isReadOnly());
      EXPECT_EQ(w.link.LookUpItemUnits(QStringLiteral("ITEM1")).found, Found::Item);
      EXPECT_EQ(w.openers.report()[0].WorkspaceIndexReport, 2);  // "DataIVSVCurrent" in the pool
    } else {
      EXPECT_EQ(w.link.LookUpItemUnits(QStringLiteral("ITEM1")).found, Found::NoInventoryFile);
    }
    // Neither a success nor a failure prompts the user, and each open of the library is matched by
    // a close.
    EXPECT_TRUE(w.f.prompter.shown().isEmpty());  // never fatal, no message
    EXPECT_EQ(w.f.library.openCount(), w.f.library.closeCount());
    w.link.Close();
    EXPECT_TRUE(inventory.unchanged());
  }
}

// A server keyed with a piece other than the built-in one opens only once the same piece is
// configured. A two-character piece is refused, and so is a piece that differs only in letter
// case.
TEST(InventoryLinkTest, AWrongPieceLeavesTheLinkOffUntilTheRightOneIsConfigured) {
  FakeInventoryServer::Options options;
  options.piece = QStringLiteral("K3y");
  FakeInventoryServer inventory(options);
  World w;
  FakeInventoryServer::Register(w.settings, inventory.programFile());
  EXPECT_FALSE(w.link.OpenInventoryServerDatabase(0));  // the built-in piece is not this server's
  FakeInventoryServer::ConfigurePiece(w.settings, QStringLiteral("K3"));
  EXPECT_FALSE(w.link.OpenInventoryServerDatabase(0));  // not three characters
  FakeInventoryServer::ConfigurePiece(w.settings, QStringLiteral("k3y"));
  EXPECT_FALSE(w.link.OpenInventoryServerDatabase(0));  // letter case counts in a password
  FakeInventoryServer::ConfigurePiece(w.settings, QStringLiteral("K3y"));
  EXPECT_TRUE(w.link.OpenInventoryServerDatabase(0));
  w.link.Close();
  EXPECT_TRUE(inventory.unchanged());
}

// Before any open, a lookup reports NoInventoryFile rather than NoSuchItem, so callers can tell a
// missing file from an unknown code.
TEST(InventoryLinkTest, UnitsOfAnItemTellNoSuchItemFromNoInventoryFile) {
  FakeInventoryServer inventory;
  World w;
  FakeInventoryServer::Register(w.settings, inventory.programFile());
  EXPECT_EQ(w.link.LookUpItemUnits(QStringLiteral("ITEM1")).found, Found::NoInventoryFile);
  ASSERT_TRUE(w.link.OpenInventoryServerDatabase(0));

  // The code is trimmed and matched regardless of letter case: " item2  " still finds its item.
  const ItemUnits item = w.link.LookUpItemUnits(QStringLiteral(" item2  "));
  EXPECT_EQ(item.found, Found::Item);
  EXPECT_EQ(item.SmallestUnit, QStringLiteral("BTL"));
  EXPECT_EQ(item.ContainedSmallUnit, 24);
  EXPECT_EQ(item.UnitInReport, QStringLiteral("CTN"));

  // An item row without unit data is still found, and it reports empty unit names and a zero
  // count.
  const ItemUnits bare = w.link.LookUpItemUnits(QStringLiteral("BARE"));
  EXPECT_EQ(bare.found, Found::Item);
  EXPECT_EQ(bare.SmallestUnit, QString());
  EXPECT_EQ(bare.ContainedSmallUnit, 0);
  EXPECT_EQ(bare.UnitInReport, QString());

  // Quotes and "Or" clauses in a code are taken literally and match no item. The empty code
  // matches none either.
  for (const char* code : {"NOPE", "ITEM1' Or '1'='1", "1 Or 1=1", ""}) {
    EXPECT_EQ(w.link.LookUpItemUnits(QLatin1String(code)).found, Found::NoSuchItem) << code;
  }

  // A new start of the main window closes the handle; the next query opens it anew.
  w.link.Close();
  // After Close, lookups behave as before the first open until OpenInventoryServerDatabase runs
  // again.
  EXPECT_FALSE(w.link.InventoryDbOpen());
  EXPECT_FALSE(w.link.InventoryDb().isOpen());
  EXPECT_EQ(w.link.LookUpItemUnits(QStringLiteral("ITEM1")).found, Found::NoInventoryFile);
  ASSERT_TRUE(w.link.OpenInventoryServerDatabase(0));
  EXPECT_EQ(w.link.LookUpItemUnits(QStringLiteral("ITEM1")).SmallestUnit, QStringLiteral("PCS"));
  w.link.Close();
  EXPECT_TRUE(inventory.unchanged());
}

}  // namespace
}  // namespace si::database
