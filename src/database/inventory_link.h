#pragma once

#include <QString>

#include "dao/database.h"
#include "database/open_protocol.h"
#include "database/openers.h"

namespace si::platform {
class SettingsStore;
}

// The inventory server's files that this server reads directly: its summary stock database, whose
// product master holds the units of each item. Both files belong to that server and are keyed by it:
// they are opened read-only with its passwords, never created and never re-keyed.
//
// Where they are: the registry value "ServerInventoryLocation" (under HKEY_LOCAL_MACHINE
// "Software\QOV Software") holds the inventory server's program file; its folder is the text before
// the last "\" or "/". In that folder:
//   SvrStock/SvrSumStock.<SiteCode>  the summary stock database, password = login + piece + login
//   MainLocalIV.<SiteCode>           that server's local settings, keyed with the suite's local password;
//                                    the login is AutoLoginPassword (trimmed) of ComputerSetup's first row
// The 3-character piece is configured to match that server: [Server] InventoryPasswordPiece in the
// settings file, a built-in piece when missing.
namespace si::database {

inline const QString kInventoryWorkspace = QStringLiteral("DataIVSVCurrent");

// The units of an item in the inventory server's product master.
struct ItemUnits {
  enum class Found {
    Item,             // the item's row was read
    NoSuchItem,       // the product master has no row for the code
    NoInventoryFile,  // the inventory server's files are not open (or the product master is unreadable)
  };
  Found found = Found::NoInventoryFile;
  QString SmallestUnit;           // Null reads ""
  double ContainedSmallUnit = 0;  // Null reads 0
  QString UnitInReport;           // Null reads ""
};

class InventoryLink {
 public:
  InventoryLink(OpenProtocol& protocol, FileOpeners& openers, const platform::SettingsStore& settings);

  // Opens the summary stock database into InventoryDb through the workspace "DataIVSVCurrent" of the
  // report slot (the one caller passes 0). InventoryDbOpen turns on only once both files opened; a
  // missing registry value or separator, a missing file, an empty ComputerSetup, a wrong password or
  // any failed open leaves it off and is logged, never fatal: the caller tries again at its next
  // request. Returns InventoryDbOpen.
  bool OpenInventoryServerDatabase(int slot);

  bool InventoryDbOpen() const { return open_; }
  dao::Database& InventoryDb() { return db_; }

  // Closes InventoryDb and turns InventoryDbOpen off: every start of the main window and every close of
  // all databases.
  void Close();

  // The units of the item with this code (trimmed, bound) from ServerMasterProductItem<SiteCode>. Opens
  // nothing: without the open link the answer is NoInventoryFile.
  ItemUnits LookUpItemUnits(const QString& itemCode);

  // The inventory server's folder as the registry value names it; "" when there is none.
  static QString InventoryFolder(const QString& registryValue);

 private:
  OpenProtocol& protocol_;
  FileOpeners& openers_;
  const platform::SettingsStore& settings_;
  dao::Database db_;
  bool open_ = false;
};

}  // namespace si::database
