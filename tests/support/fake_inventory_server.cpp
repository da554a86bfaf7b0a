/*
 * Builds a fake inventory server's two database files in a temporary folder and records their
 * bytes, so a test can later prove that nothing wrote to them. The constructor settles the
 * password piece, creates each requested file with a short-lived engine, then reads both files
 * back. unchanged() reads them again and compares. Register and ConfigurePiece write or remove the
 * settings values that point the code under test at the server's location and piece.
 */
#include "support/fake_inventory_server.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/workspace.h"
#include "database/layouts/settings_tables.h"
#include "platform/settings_store.h"
#include "platform/system_library.h"

namespace si::test {

namespace {

const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");

QByteArray Bytes(const QString& path) {
  QFile file(path);
  // A missing or unreadable file reads as empty bytes.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

dao::Value TextOrNull(const QString& text) {
  return text.isEmpty() ? dao::Value::null() : dao::Value::text(text);
}

}  // namespace

FakeInventoryServer::FakeInventoryServer(Options options) : options_(std::move(options)) {
  // An empty piece means the built-in middle piece; it must be settled before makeSummary builds
  // the password from it.
  if (options_.piece.isEmpty()) options_.piece = platform::PasswordPieces::Build().creationMidPiece;
  if (options_.summaryFile) makeSummary();
  if (options_.localFile) makeLocal();
  // Bytes are taken after both files are made; a file not made records as empty.
  summaryBytes_ = Bytes(summaryPath());
  localBytes_ = Bytes(localPath());
}

QString FakeInventoryServer::programFile(QChar separator) const {
  // The folder path is used as it stands; only the separator before the file name follows the
  // argument.
  return folder() + separator + QStringLiteral("Inv.exe");
}

QString FakeInventoryServer::summaryPath() const {
  // With the defaults this is SvrStock/SvrSumStock.ABC under the temporary folder.
  return dir_.file(options_.stockFolder + QLatin1Char('/') + options_.summaryStem + QLatin1Char('.') +
                   options_.siteCode);
}

QString FakeInventoryServer::localPath() const {
  return dir_.file(options_.localStem + QLatin1Char('.') + options_.siteCode);
}

void FakeInventoryServer::makeSummary() {
  // ASSERT_TRUE in a helper returns only from this function, so a failure leaves the file
  // unfinished while the constructor goes on.
  ASSERT_TRUE(QDir(folder()).mkpath(options_.stockFolder));
  // An engine of its own, gone before the test opens the files.
  dao::Engine engine;
  auto db = engine.defaultWorkspace().createDatabase(summaryPath(), kLocale,
                                                     options_.login + options_.piece + options_.login);
  ASSERT_TRUE(db.ok());
  // The table name carries the site code, e.g. ServerMasterProductItemABC.
  const QString table = QStringLiteral("ServerMasterProductItem") + options_.siteCode;
  ASSERT_TRUE(db->execute(QStringLiteral("CREATE TABLE ") + table +
                          QStringLiteral(" (ItemCode Text(12), ItemName Text(50), SmallestUnit Text(12), "
                                         "ContainedSmallUnit Integer, UnitInReport Text(12))"))
                  .ok());
  auto rs = db->openRecordset(table);
  ASSERT_TRUE(rs.ok());
  for (const Item& item : options_.items) {
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("ItemCode"), dao::Value::text(item.code)).ok());
    // An empty smallest unit stores Null and leaves ContainedSmallUnit unwritten; ItemName is
    // never written for any item.
    ASSERT_TRUE(rs->setValue(QStringLiteral("SmallestUnit"), TextOrNull(item.smallestUnit)).ok());
    if (!item.smallestUnit.isEmpty()) {
      ASSERT_TRUE(rs->setValue(QStringLiteral("ContainedSmallUnit"),
                               dao::Value::lng(static_cast<qint64>(item.containedSmallUnit)))
                      .ok());
    }
    ASSERT_TRUE(rs->setValue(QStringLiteral("UnitInReport"), TextOrNull(item.unitInReport)).ok());
    ASSERT_TRUE(rs->update().ok());
  }
  rs->close();
  db->close();
}

void FakeInventoryServer::makeLocal() {
  dao::Engine engine;
  auto db = engine.defaultWorkspace().createDatabase(localPath(), kLocale,
                                                     platform::PasswordPieces::Build().localPasswordDao360);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(database::CreateComputerSetupTable(*db).ok());
  // Without loginRow, the ComputerSetup table is made but left without rows.
  if (options_.loginRow) {
    auto rs = db->openRecordset(database::kComputerSetupTable);
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    // Stored with blanks around it, as a padded field leaves it.
    ASSERT_TRUE(rs->setValue(QStringLiteral("AutoLoginPassword"),
                             dao::Value::text(options_.login + QStringLiteral("  ")))
                    .ok());
    ASSERT_TRUE(rs->update().ok());
    rs->close();
  }
  db->close();
}

void FakeInventoryServer::Register(platform::SettingsStore& store, const QString& value) {
  const QString root = QStringLiteral("HKEY_LOCAL_MACHINE");
  const QString key = QStringLiteral("Software\\QOV Software");
  const QString name = QStringLiteral("ServerInventoryLocation");
  if (value.isEmpty()) {
    // Removing the value lets a test check the case where no location is registered.
    ASSERT_TRUE(store.removeValue(root, key, name));
  } else {
    ASSERT_TRUE(store.writeString(root, key, name, value));
  }
}

void FakeInventoryServer::ConfigurePiece(platform::SettingsStore& store, const QString& piece) {
  if (piece.isEmpty()) {
    // The piece lives in the Server section under an empty key.
    ASSERT_TRUE(
        store.removeValue(QStringLiteral("Server"), QString(), QStringLiteral("InventoryPasswordPiece")));
  } else {
    ASSERT_TRUE(store.writeString(QStringLiteral("Server"), QString(),
                                  QStringLiteral("InventoryPasswordPiece"), piece));
  }
}

bool FakeInventoryServer::unchanged() const {
  // Existence is compared as well as bytes, because a deleted file and an empty one both read as
  // empty bytes. A file not made must also still be absent.
  return Bytes(summaryPath()) == summaryBytes_ && Bytes(localPath()) == localBytes_ &&
         QFile::exists(summaryPath()) == options_.summaryFile &&
         QFile::exists(localPath()) == options_.localFile;
}

}  // namespace si::test
