/*
 * Opens the inventory server's summary stock database and reads item units from its product
 * master. OpenInventoryServerDatabase first drops any earlier handle, then finds the folder from
 * the registry value and checks that both files exist. It reads the login from the local settings
 * file and builds the summary password from the login, the configured piece and the login again.
 * Only a successful open sets the handle and the open flag, and LookUpItemUnits reads through that
 * handle alone.
 */
#include "database/inventory_link.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "dao/query.h"
#include "dao/recordset.h"
#include "platform/file_names.h"
#include "platform/settings_store.h"
#include "platform/system_library.h"
#include "text/fixed_width.h"

namespace si::database {

namespace {

Q_LOGGING_CATEGORY(lcInventory, "si.database.inventory")

const QString kRegistryRoot = QStringLiteral("HKEY_LOCAL_MACHINE");
const QString kRegistryKey = QStringLiteral("Software\\QOV Software");
const QString kLocationValue = QStringLiteral("ServerInventoryLocation");
const QString kPieceSection = QStringLiteral("Server");
const QString kPieceValue = QStringLiteral("InventoryPasswordPiece");
// A configured piece of any other length refuses the open before the login is read or any file is
// opened.
constexpr int kPieceLength = 3;

bool Exists(const QString& path) {
  return QFileInfo::exists(platform::ResolvePath(path));
}

// The configured middle piece of the summary stock password; the suite's own when none is configured.
QString PasswordPiece(const platform::SettingsStore& settings) {
  const QString configured = settings.readString(kPieceSection, QString(), kPieceValue);
  // A missing or empty configured value falls back to the built-in piece; a non-empty one of the
  // wrong length is refused by the caller.
  return configured.isEmpty() ? platform::PasswordPieces::Build().creationMidPiece : configured;
}

}  // namespace

InventoryLink::InventoryLink(OpenProtocol& protocol, FileOpeners& openers,
                             const platform::SettingsStore& settings)
    : protocol_(protocol), openers_(openers), settings_(settings) {}

QString InventoryLink::InventoryFolder(const QString& registryValue) {
  return SiblingServerFolder(registryValue);
}

void InventoryLink::Close() {
  db_.close();
  open_ = false;
}

bool InventoryLink::OpenInventoryServerDatabase(int slot) {
  // Closing first means that a failure anywhere below leaves the link closed rather than still
  // holding the previous handle.
  Close();
  const QString folder = InventoryFolder(settings_.readString(kRegistryRoot, kRegistryKey, kLocationValue));
  if (folder.isEmpty()) {
    qCWarning(lcInventory) << "no inventory server folder:" << kLocationValue
                           << "is missing or names no folder";
    return false;
  }
  const QString site = protocol_.siteSuffix();
  const QString summaryPath = folder + QStringLiteral("/SvrStock/SvrSumStock.") + site;
  const QString localPath = folder + QStringLiteral("/MainLocalIV.") + site;
  // Both files must exist before anything opens, because the summary's password needs the local
  // file's login; the first missing path is logged.
  for (const QString& path : {summaryPath, localPath}) {
    if (!Exists(path)) {
      qCWarning(lcInventory).noquote() << "inventory server file missing:" << path;
      return false;
    }
  }
  const QString piece = PasswordPiece(settings_);
  if (piece.size() != kPieceLength) {
    qCWarning(lcInventory) << "the configured" << kPieceValue << "is not" << kPieceLength << "characters";
    return false;
  }

  auto login = ReadSiblingLogin(protocol_, localPath);
  if (!login.ok()) {
    qCWarning(lcInventory).noquote() << "inventory server settings do not open:" << login.error().description;
    return false;
  }
  // The outer result is the read and the inner optional is the row, so a readable file without a
  // ComputerSetup row still fails.
  if (!login->has_value()) {
    qCWarning(lcInventory) << "inventory server settings hold no ComputerSetup row";
    return false;
  }
  const QString loginPassword = **login;

  SiblingFile summary;
  summary.path = summaryPath;
  // With login "abc" and piece "xyz" the password is "abcxyzabc".
  summary.password = loginPassword + piece + loginPassword;
  summary.workspace = kInventoryWorkspace;
  // The opener gets a pointer to the report slot's WorkspaceIndexReport for this slot.
  summary.workspacePosition = &openers_.report()[slot].WorkspaceIndexReport;
  auto opened = protocol_.OpenSiblingFile(summary);
  if (!opened.ok()) {
    qCWarning(lcInventory).noquote() << "inventory summary stock database does not open:"
                                     << opened.error().description;
    return false;
  }
  db_ = *opened;
  open_ = true;
  return true;
}

ItemUnits InventoryLink::LookUpItemUnits(const QString& itemCode) {
  ItemUnits units;
  // Both the flag and the handle are checked, so a handle closed elsewhere still answers
  // NoInventoryFile.
  if (!open_ || !db_.isOpen()) return units;
  dao::Query query(QStringLiteral("ServerMasterProductItem") + protocol_.siteSuffix());
  query
      .select({QStringLiteral("SmallestUnit"), QStringLiteral("ContainedSmallUnit"),
               QStringLiteral("UnitInReport")})
      .where("ItemCode = ?", {dao::Value::text(text::Trim(itemCode))})
      .firstRow();
  auto rows = db_.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows.ok()) {
    qCWarning(lcInventory).noquote() << "inventory product master unreadable:" << rows.error().description;
    return units;
  }
  // A missing row is NoSuchItem, unlike an unreadable master, which keeps NoInventoryFile.
  if (rows->eof()) {
    units.found = ItemUnits::Found::NoSuchItem;
    return units;
  }
  // A field that fails to read is taken as Null, so it becomes "" or 0 like a stored Null, and the
  // item still counts as found.
  auto field = [&rows](const char* name) {
    auto value = rows->value(QLatin1String(name));
    return value.ok() ? *value : dao::Value::null();
  };
  units.SmallestUnit = field("SmallestUnit").toTextOr(QString());
  units.ContainedSmallUnit = field("ContainedSmallUnit").toDoubleOr(0);
  units.UnitInReport = field("UnitInReport").toTextOr(QString());
  units.found = ItemUnits::Found::Item;
  rows->close();
  return units;
}

}  // namespace si::database
