#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

#include "support/temp_program_folder.h"

namespace si::platform {
class SettingsStore;
}

namespace si::test {

// A fake inventory server's folder, outside the program folder: its summary stock database
// (SvrStock/SvrSumStock.<Site>, keyed with login + piece + login) holding the product master, and its
// local settings (MainLocalIV.<Site>, keyed with the suite's local password) holding a ComputerSetup
// row with the login. Both are in this project's file format. Made once at construction; the test
// checks at the end that nothing changed a byte of them.
class FakeInventoryServer {
 public:
  struct Item {
    QString code;
    QString smallestUnit;  // "": the three unit fields hold Null
    double containedSmallUnit = 0;
    QString unitInReport;
  };
  struct Options {
    QString siteCode = QStringLiteral("ABC");  // as the file names carry it
    QString login = QStringLiteral("InvLogin");
    QString piece;  // empty: the suite's own middle piece, the link's built-in one
    bool summaryFile = true;
    bool localFile = true;
    bool loginRow = true;
    // The names as the inventory server spells them on disk (any letter case must be found).
    QString stockFolder = QStringLiteral("SvrStock");
    QString summaryStem = QStringLiteral("SvrSumStock");
    QString localStem = QStringLiteral("MainLocalIV");
    std::vector<Item> items = {{QStringLiteral("ITEM1"), QStringLiteral("PCS"), 12, QStringLiteral("BOX")},
                               {QStringLiteral("ITEM2"), QStringLiteral("BTL"), 24, QStringLiteral("CTN")},
                               {QStringLiteral("BARE"), QString(), 0, QString()}};
  };

  FakeInventoryServer() : FakeInventoryServer(Options{}) {}
  explicit FakeInventoryServer(Options options);

  QString folder() const { return dir_.path(); }
  // The inventory server's program file in its folder, as the registry value holds it.
  QString programFile(QChar separator = QLatin1Char('\\')) const;
  QString summaryPath() const;
  QString localPath() const;
  const Options& options() const { return options_; }

  // Stores value as the registry's "ServerInventoryLocation"; an empty value removes it.
  static void Register(platform::SettingsStore& store, const QString& value);
  // Stores the middle piece of the summary stock password in the settings file; empty removes it.
  static void ConfigurePiece(platform::SettingsStore& store, const QString& piece);

  // Both files byte for byte as they were made (a file not made counts as unchanged while still absent).
  bool unchanged() const;

 private:
  void makeSummary();
  void makeLocal();

  Options options_;
  TempProgramFolder dir_;
  QByteArray summaryBytes_;
  QByteArray localBytes_;
};

}  // namespace si::test
