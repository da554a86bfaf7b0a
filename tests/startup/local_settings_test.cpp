/*
 * Tests LoadLocalSettings against the local settings file, and tests the station file checks.
 * StartupFixture supplies the context, settings, passwords, openers and a temporary program
 * folder. Each test loads settings, sometimes edits the ComputerSetup row or adds tables through
 * MainFileDb, and loads again to see what is read back. The file-check test writes placeholder
 * files that the engine cannot probe. Instead of converting them, it records which paths and modes
 * CheckWorkstationFiles and CheckServerFiles pass to the converter.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "dao/database.h"
#include "dao/recordset.h"
#include "startup/computer_setup.h"
#include "startup/file_checks.h"
#include "startup/local_settings.h"
#include "startup_fixture.h"

namespace si::startup {
namespace {

using test::StartupFixture;

// The first load creates MainLocalSI.ABC with one ComputerSetup row of defaults. The 9 set
// beforehand is replaced by the stored 1, the role is kRoleNotSet, and the login password takes
// the single blank stored as AutoLoginPassword.
TEST(LocalSettingsTest, FirstStartCreatesTheFileTheTableAndTheDefaultRow) {
  StartupFixture f;
  f.settings.ModuleOfInfoCenter = 9;
  LoadLocalSettings(*f.ctx);
  EXPECT_TRUE(QFile::exists(f.folder.file(QStringLiteral("MainLocalSI.ABC"))));
  EXPECT_EQ(f.settings.ComputerSetupCalender, kRoleNotSet);
  EXPECT_EQ(f.settings.ModuleOfInfoCenter, 1);
  EXPECT_EQ(f.settings.ShowMasterServer, 0);
  EXPECT_EQ(f.passwords.loginPassword, QStringLiteral(" "));

  auto rs = OpenComputerSetup(f.openers->MainFileDb());
  ASSERT_TRUE(rs.ok());
  EXPECT_EQ(rs->recordCount().valueOr(0), 1);
  EXPECT_EQ(rs->value(QStringLiteral("ModuleOfInfoCenter"))->toLongOr(-1), 1);
  EXPECT_EQ(rs->value(QStringLiteral("AutoLoginPassword"))->toTextOr(), QStringLiteral(" "));

  // The second start reads the row it wrote.
  LoadLocalSettings(*f.ctx);
  EXPECT_EQ(f.settings.ComputerSetupCalender, kRoleNotSet);
  EXPECT_EQ(f.settings.LocalComputerName, QStringLiteral("STATION"));
}

// Stored text values are trimmed on load, and the stored 2 maps to kRoleServer. The login password
// is copied from AutoLoginPassword. LocalComputerName comes from the fixture's "pc7" in upper
// case, not from the stored "OTHER".
TEST(LocalSettingsTest, StoredRowIsTrimmedAndTheStationNameFollowsTheComputer) {
  StartupFixture f(QStringLiteral("pc7"));
  LoadLocalSettings(*f.ctx);
  {
    auto rs = OpenComputerSetup(f.openers->MainFileDb());
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(
        WriteRow(*rs, RowWrite::Edit,
                 {{QStringLiteral("ComputerSetupCalender"), dao::Value::lng(2)},
                  {QStringLiteral("MasterCalenderTCPIP"), dao::Value::text(QStringLiteral(" 10.0.0.5 "))},
                  {QStringLiteral("AutoLoginPassword"), dao::Value::text(QStringLiteral(" secret "))},
                  {QStringLiteral("LocalComputerName"), dao::Value::text(QStringLiteral("OTHER"))}})
            .ok());
  }
  LoadLocalSettings(*f.ctx);
  EXPECT_EQ(f.settings.ComputerSetupCalender, kRoleServer);
  EXPECT_EQ(f.settings.MasterCalenderTCPIP, QStringLiteral("10.0.0.5"));
  EXPECT_EQ(f.settings.AutoLoginPassword, QStringLiteral("secret"));
  EXPECT_EQ(f.passwords.loginPassword, QStringLiteral("secret"));
  EXPECT_EQ(f.settings.LocalComputerName, QStringLiteral("PC7"));
}

TEST(LocalSettingsTest, PrinterNamesComeFromTheFirstRowOfBothTables) {
  StartupFixture f;
  LoadLocalSettings(*f.ctx);
  dao::Database& db = f.openers->MainFileDb();
  // Loading does not create SIPrinterDeviceName, so the test creates it by hand. The second
  // printer table is never created.
  ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE SIPrinterDeviceName (PrinterDeviceName Text(50), "
                                        "SalesInvoiceFormName Text(50), TaxInvoiceFormName Text(50), "
                                        "SalesReturnFormName Text(50), TaxReturnFormName Text(50))"))
                  .ok());
  auto rs = db.openRecordset(QStringLiteral("SIPrinterDeviceName"));
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(WriteRow(*rs, RowWrite::AddNew,
                       {{QStringLiteral("PrinterDeviceName"), dao::Value::text(QStringLiteral("LPT1"))},
                        {QStringLiteral("SalesInvoiceFormName"), dao::Value::text(QStringLiteral("SI"))},
                        {QStringLiteral("TaxInvoiceFormName"), dao::Value::text(QStringLiteral("TI"))},
                        {QStringLiteral("SalesReturnFormName"), dao::Value::text(QStringLiteral("SR"))},
                        {QStringLiteral("TaxReturnFormName"), dao::Value::text(QStringLiteral("TR"))}})
                  .ok());
  // The recordset is closed before LoadLocalSettings reads the table.
  rs->close();
  // This marks a field that only the missing table would fill.
  f.settings.printers.CriticalPrinterDeviceName = QStringLiteral("kept");
  LoadLocalSettings(*f.ctx);
  EXPECT_EQ(f.settings.printers.PrinterDeviceName, QStringLiteral("LPT1"));
  EXPECT_EQ(f.settings.printers.TaxReturnFormName, QStringLiteral("TR"));
  // The second table is missing: its names stay as they were.
  EXPECT_EQ(f.settings.printers.CriticalPrinterDeviceName, QStringLiteral("kept"));
}

// The placeholder contents cannot be probed by this engine, so each file counts as older. Modes
// are recorded as the checks pass them. The workstation check converts Psalm and WSTRNSI2003 but
// not WSTRNSI2006 or MainSI. The server check converts MainSI alone for a workstation role, and
// adds the SvrSI files for a server role.
TEST(FileChecksTest, OnlyOlderFormatFilesOfTheStationsRoleAreConverted) {
  StartupFixture f;
  LoadLocalSettings(*f.ctx);
  // Files this engine cannot read report no current format code.
  for (const char* name : {"MainSI.ABC", "Psalm.ABC", "WSTRNSI2003.ABC", "WSTRNSI2006.ABC"}) {
    QFile file(f.folder.file(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a database of this engine");
  }
  ASSERT_TRUE(QDir(f.folder.path()).mkdir(QStringLiteral("SvrSI")));
  for (const char* name : {"SvrSI/SvrSumSI.ABC", "SvrSI/SvTRNSI2001.ABC"}) {
    QFile file(f.folder.file(QLatin1String(name)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old");
  }
  QStringList converted;
  // Recording instead of converting leaves the files unchanged on disk, so every later check sees
  // the same placeholders.
  const FormatConverter record = [&](const QString& path, const QString&, const QString&, int mode) {
    converted << QFileInfo(path).fileName() + QLatin1Char('/') + QString::number(mode);
  };
  CheckWorkstationFiles(*f.ctx, record);
  // MainLocalSI was written by this engine: only guarded.
  EXPECT_EQ(converted, (QStringList{QStringLiteral("Psalm.ABC/7"), QStringLiteral("WSTRNSI2003.ABC/7")}));

  converted.clear();
  // The role is changed in the settings directly, without reloading, to steer which files
  // CheckServerFiles visits.
  f.settings.ComputerSetupCalender = kRoleWorkStation;
  CheckServerFiles(*f.ctx, record);
  EXPECT_EQ(converted, QStringList{QStringLiteral("MainSI.ABC/0")});

  converted.clear();
  f.settings.ComputerSetupCalender = kRoleServer;
  CheckServerFiles(*f.ctx, record);
  EXPECT_EQ(converted, (QStringList{QStringLiteral("MainSI.ABC/0"), QStringLiteral("SvrSumSI.ABC/0"),
                                    QStringLiteral("SvTRNSI2001.ABC/7")}));
}

}  // namespace
}  // namespace si::startup
