/*
 * Edits this computer's setup in MainSI's ComputerSetup table, copies much of it into
 * MainLocalSI's, and keeps the shared ComputerSetupSettings and the SetupBoxes texts in step with
 * what is written. Each handler opens its own handle on MainSI through OpenMasterComputerSetup and
 * edits or adds the current row. It passes every write status to a dao::Resume and ends with
 * Finish, which updates, logs a failure and closes. loadFields runs first: it fills the boxes and
 * settings and writes defaults. It then calls a role handler and, where the boxes differ, the
 * check-box handlers, so loading itself writes both rows. Registered stations and the module map
 * live in their own MainSI tables, each with its own load, add, remove and save paths.
 */
#include "calendar/setup_editor.h"

#include <optional>

#include "calendar/log.h"
#include "calendar/setup_handles.h"
#include "dao/recordset.h"
#include "dao/resume.h"
#include "database/layouts/registration_tables.h"
#include "database/layouts/settings_tables.h"
#include "database/openers.h"
#include "platform/prompter.h"

namespace si::calendar {

namespace {

// Positions in ModuleListEntries that chooseModule keeps: index 1 is "Inventory" and index 11 is
// "General Ledger".
constexpr int kInventory = 1;
constexpr int kThisServer = 5;
constexpr int kGeneralLedger = 11;

// Turns empty text into a single blank, the form written for an empty password, address or
// location; non-empty text passes through untrimmed.
QString OrBlank(const QString& text) {
  return text.isEmpty() ? QStringLiteral(" ") : text;
}

// A field the row does not have reads as an empty string instead of failing.
QString TextOf(const dao::Recordset& rows, const char* field) {
  auto v = rows.value(QString::fromLatin1(field));
  return v ? v->toTextOr() : QString();
}

// A field the row does not have reads as 0; otherwise toLongOr decides, with 0 as its fallback.
qint32 NumberOf(const dao::Recordset& rows, const char* field) {
  auto v = rows.value(QString::fromLatin1(field));
  return v ? v->toLongOr(0) : 0;
}

// setValue runs even after an earlier failure in `r`, because its status is worked out before `r`
// receives it; Finish later reports the last failure.
void Set(dao::Resume& r, dao::Recordset& rows, const char* field, const dao::Value& value) {
  r(rows.setValue(QString::fromLatin1(field), value));
}

void Notify(platform::Prompter& prompter, const QString& text) {
  platform::Prompt prompt;
  prompt.text = text;
  prompter.notify(prompt);
}

// A table of `db`, created by `create` when it does not open (one creation).
template <class Create>
std::optional<dao::Recordset> OpenOrCreate(dao::Database& db, const QString& table, Create create) {
  auto rows = db.openRecordset(table);
  // The status of `create` is ignored and only the second open decides, so a failed creation, or a
  // table that exists but will not open, ends in nullopt after one attempt.
  if (!rows) {
    (void)create();
    rows = db.openRecordset(table);
  }
  if (!rows) {
    qCWarning(lcCalendar) << table << "does not open:" << rows.error().description;
    return std::nullopt;
  }
  return *rows;
}

struct LocalSetup {
  dao::Database db;
  dao::Recordset setup;
};

// Gives MainLocalSI together with its ComputerSetup table, which is created once when it does not
// open; either failure gives nullopt with a warning.
std::optional<LocalSetup> OpenLocalComputerSetup(database::OpenProtocol& protocol) {
  auto opened = protocol.Open(database::FileOpeners::MainLocalSI());
  if (!opened) {
    qCWarning(lcCalendar) << "MainLocalSI does not open:" << opened.error().description;
    return std::nullopt;
  }
  dao::Database db = *opened;
  auto rows = OpenOrCreate(db, database::kComputerSetupTable,
                           [&db] { return database::CreateComputerSetupTable(db); });
  if (!rows) return std::nullopt;
  return LocalSetup{db, *rows};
}

// The first row for editing, added when the table has none.
dao::Status EditFirstRow(dao::Recordset& rows) {
  // On a freshly opened recordset eof means the table is empty; otherwise a failed moveFirst is
  // ignored and edit reports any failure.
  if (rows.eof()) return rows.addNew();
  (void)rows.moveFirst();
  return rows.edit();
}

// Closes the recordset whether or not the update or any earlier step failed, so callers must not
// use `rows` afterwards.
void Finish(dao::Resume& r, dao::Recordset& rows, const char* what) {
  r(rows.update());
  if (r.failed()) qCWarning(lcCalendar) << what << "not written:" << r.last().description;
  rows.close();
}

}  // namespace

// Built once on the first call; an entry's index is the number stored in ModuleOfInfoCenter.
const std::array<QString, kModuleCount>& ModuleListEntries() {
  static const std::array<QString, kModuleCount> entries{
      QStringLiteral("Cash & Bank"),      QStringLiteral("Inventory"),
      QStringLiteral("Purchase Order"),   QStringLiteral("Account Payable"),
      QStringLiteral("Sales Call-Cycle"), QStringLiteral("Sales Order/Inv"),
      QStringLiteral("Account Receive"),  QStringLiteral("Sales Analysis"),
      QStringLiteral("Payroll System"),   QStringLiteral("Vehicle Control"),
      QStringLiteral("Asset Depreciate"), QStringLiteral("General Ledger")};
  return entries;
}

SetupEditor::SetupEditor(database::OpenProtocol& protocol, platform::Prompter& prompter,
                         ComputerSetupSettings& settings, bool firstInstallation)
    : protocol_(protocol), prompter_(prompter), settings_(settings), firstInstallation_(firstInstallation) {}

// Out of range gives -1, no entry; a module in range but not kept falls back to Inventory. For
// example, 3 becomes 1, 11 stays 11 and 12 becomes -1.
void SetupEditor::chooseModule(int module) {
  if (module < 0 || module >= kModuleCount) {
    boxes_.module = -1;
    return;
  }
  const bool kept = module == kInventory || module == kThisServer || module == kGeneralLedger;
  boxes_.module = kept ? module : kInventory;
}

void SetupEditor::loadFields() {
  // The settings' module is only a starting value; a readable setup row replaces it below.
  chooseModule(settings_.ModuleOfInfoCenter);
  // The boxes from the local row at a first installation, else from MainSI's.
  {
    std::optional<dao::Recordset> rows;
    dao::Database db;
    // At a first installation the boxes come from the local row, otherwise from MainSI's; either
    // way these handles are separate from the ones opened again below.
    if (firstInstallation_) {
      if (auto local = OpenLocalComputerSetup(protocol_)) {
        db = local->db;
        rows = local->setup;
      }
    } else if (auto handles = OpenMasterComputerSetup(protocol_, prompter_)) {
      db = handles->mainSI;
      // The setup recordset is closed when its table did not open, and then the boxes keep their
      // defaults.
      if (handles->setup.isOpen()) rows = handles->setup;
    }
    if (rows && !rows->eof()) {
      boxes_.address = TextOf(*rows, "MasterCalenderTCPIP").trimmed();
      boxes_.loginPassword = TextOf(*rows, "RemoteTCPIPPassword").trimmed();
      chooseModule(NumberOf(*rows, "ModuleOfInfoCenter"));
      // A row whose LocationName is null shows this default rather than the box's own.
      boxes_.location = QStringLiteral("Vavudev");
      auto location = rows->value(QStringLiteral("LocationName"));
      if (location && !location->isNull()) boxes_.location = location->toTextOr().trimmed();
    }
    if (rows) rows->close();
  }

  // From here the settings follow MainSI's row. Without MainSI or its table nothing below runs, so
  // neither the role nor the check boxes are applied.
  auto handles = OpenMasterComputerSetup(protocol_, prompter_);
  if (!handles || !handles->setup.isOpen()) return;
  dao::Recordset& row = handles->setup;
  dao::Resume r;
  // An existing row is edited, and its address and password come from the boxes just loaded; an
  // empty table gets a new row with zeroed settings and a blank auto-login password.
  if (!row.eof()) {
    // Settings are read back trimmed: a stored trailing blank must not become part of a password.
    settings_.ComputerSetupCalender = NumberOf(row, "ComputerSetupCalender");
    settings_.ClosingCalender = NumberOf(row, "ClosingCalender");
    settings_.ShowMasterServer = NumberOf(row, "ShowMasterServer");
    settings_.AutoLoginPassword = TextOf(row, "AutoLoginPassword").trimmed();
    settings_.MasterCalenderTCPIP = boxes_.address.trimmed();
    settings_.RemoteTCPIPPassword = boxes_.loginPassword.trimmed();
    r(row.edit());
  } else {
    settings_.ComputerSetupCalender = 0;
    settings_.ClosingCalender = 0;
    settings_.ShowMasterServer = 0;
    settings_.MasterCalenderTCPIP.clear();
    settings_.RemoteTCPIPPassword.clear();
    settings_.AutoLoginPassword = QStringLiteral(" ");
    r(row.addNew());
  }
  // A role of 0 is stored as 1, work-station, so a new row always leaves here as a work-station
  // row.
  if (settings_.ComputerSetupCalender == 0) {
    settings_.ComputerSetupCalender = 1;
    Set(r, row, "ComputerSetupCalender", dao::Value(1));
  }
  // A blank address gets the default, and every other field is written with the settings as they
  // stand. For a new row this fills it: role 1, closing 0, empty password, show 0, auto-login " ".
  if (settings_.MasterCalenderTCPIP.trimmed().isEmpty()) {
    settings_.MasterCalenderTCPIP = QStringLiteral("192.168.0.1");
    Set(r, row, "MasterCalenderTCPIP", dao::Value(settings_.MasterCalenderTCPIP));
    Set(r, row, "ClosingCalender", dao::Value(settings_.ClosingCalender));
    Set(r, row, "RemoteTCPIPPassword", dao::Value(settings_.RemoteTCPIPPassword));
    Set(r, row, "ShowMasterServer", dao::Value(settings_.ShowMasterServer));
    Set(r, row, "AutoLoginPassword", dao::Value(settings_.AutoLoginPassword));
  }
  Finish(r, row, "ComputerSetup");

  // Role 1 runs the work-station handler and any other value runs the server handler. Both edit
  // MainSI's row and mirror it into the local row, so loading writes again after Finish.
  runRoleHandler(settings_.ComputerSetupCalender == 1 ? 1 : 2);
  // A check-box handler runs only when its box differs from the setting: weekly closing means
  // ClosingCalender 2 and bypass means ShowMasterServer 1. Each handler writes its field back to
  // MainSI's row.
  if (boxes_.weeklyClosing != (settings_.ClosingCalender == 2))
    setWeeklyClosing(settings_.ClosingCalender == 2);
  if (boxes_.bypassLogin != (settings_.ShowMasterServer == 1))
    setBypassLogin(settings_.ShowMasterServer == 1);
}

void SetupEditor::runRoleHandler(int role) {
  if (role == 1) {
    chooseWorkStationRole();
  } else {
    chooseServerRole();
  }
}

void SetupEditor::chooseServerRole() {
  // The box changes even when MainSI or its row is missing; in that case nothing is written and
  // the settings stay as they were.
  boxes_.role = 2;
  auto handles = OpenMasterComputerSetup(protocol_, prompter_);
  if (!handles || !handles->setup.isOpen() || handles->setup.eof()) return;
  dao::Recordset& row = handles->setup;
  dao::Resume r;
  r(row.edit());
  // Only the role is written; the remaining settings are read back from the same row, and Finish
  // then closes it.
  Set(r, row, "ComputerSetupCalender", dao::Value(2));
  settings_.ComputerSetupCalender = 2;
  settings_.MasterCalenderTCPIP = TextOf(row, "MasterCalenderTCPIP").trimmed();
  settings_.ClosingCalender = NumberOf(row, "ClosingCalender");
  settings_.RemoteTCPIPPassword = TextOf(row, "RemoteTCPIPPassword").trimmed();
  settings_.ModuleOfInfoCenter = NumberOf(row, "ModuleOfInfoCenter");
  settings_.ShowMasterServer = NumberOf(row, "ShowMasterServer");
  settings_.AutoLoginPassword = TextOf(row, "AutoLoginPassword").trimmed();
  Finish(r, row, "the server role");
  // The local row takes the address and login password from the boxes, while the settings took
  // them from MainSI's row; an empty auto-login password is stored as a blank.
  if (auto local = OpenLocalComputerSetup(protocol_)) {
    dao::Resume l;
    l(EditFirstRow(local->setup));
    Set(l, local->setup, "ComputerSetupCalender", dao::Value(settings_.ComputerSetupCalender));
    Set(l, local->setup, "MasterCalenderTCPIP", dao::Value(boxes_.address.trimmed()));
    Set(l, local->setup, "ClosingCalender", dao::Value(settings_.ClosingCalender));
    Set(l, local->setup, "RemoteTCPIPPassword", dao::Value(boxes_.loginPassword.trimmed()));
    Set(l, local->setup, "ShowMasterServer", dao::Value(settings_.ShowMasterServer));
    Set(l, local->setup, "AutoLoginPassword", dao::Value(OrBlank(settings_.AutoLoginPassword)));
    Finish(l, local->setup, "the local role");
  }
}

void SetupEditor::chooseWorkStationRole() {
  // Works like the server role but writes role 1, and leaves the address, login password and
  // module in the settings as they were.
  boxes_.role = 1;
  auto handles = OpenMasterComputerSetup(protocol_, prompter_);
  if (!handles || !handles->setup.isOpen() || handles->setup.eof()) return;
  dao::Recordset& row = handles->setup;
  dao::Resume r;
  r(row.edit());
  Set(r, row, "ComputerSetupCalender", dao::Value(1));
  settings_.ComputerSetupCalender = 1;
  settings_.ClosingCalender = NumberOf(row, "ClosingCalender");
  settings_.ShowMasterServer = NumberOf(row, "ShowMasterServer");
  settings_.AutoLoginPassword = TextOf(row, "AutoLoginPassword").trimmed();
  Finish(r, row, "the work-station role");
  if (auto local = OpenLocalComputerSetup(protocol_)) {
    dao::Resume l;
    l(EditFirstRow(local->setup));
    Set(l, local->setup, "ComputerSetupCalender", dao::Value(1));
    Set(l, local->setup, "MasterCalenderTCPIP", dao::Value(boxes_.address.trimmed()));
    Set(l, local->setup, "ClosingCalender", dao::Value(settings_.ClosingCalender));
    Set(l, local->setup, "RemoteTCPIPPassword", dao::Value(boxes_.loginPassword.trimmed()));
    Set(l, local->setup, "ShowMasterServer", dao::Value(settings_.ShowMasterServer));
    Set(l, local->setup, "AutoLoginPassword", dao::Value(OrBlank(settings_.AutoLoginPassword)));
    Finish(l, local->setup, "the local role");
  }
}

void SetupEditor::setBypassLogin(bool ticked) {
  boxes_.bypassLogin = ticked;
  // The auto-login password is the protocol's current login password, read once here.
  const QString login = protocol_.passwords().loginPassword;
  if (auto handles = OpenMasterComputerSetup(protocol_, prompter_);
      handles && handles->setup.isOpen() && !handles->setup.eof()) {
    dao::Resume r;
    r(handles->setup.edit());
    Set(r, handles->setup, "ShowMasterServer", dao::Value(ticked ? 1 : 0));
    // Unticking sets ShowMasterServer to 0 but leaves MainSI's stored auto-login password alone,
    // while the local row below gets the password either way.
    if (ticked) Set(r, handles->setup, "AutoLoginPassword", dao::Value(OrBlank(login)));
    Finish(r, handles->setup, "the login bypass");
  }
  // Set untrimmed, and whether or not MainSI's row was written.
  settings_.AutoLoginPassword = login;
  if (auto local = OpenLocalComputerSetup(protocol_)) {
    dao::Resume l;
    l(EditFirstRow(local->setup));
    Set(l, local->setup, "ShowMasterServer", dao::Value(ticked ? 1 : 0));
    Set(l, local->setup, "AutoLoginPassword", dao::Value(OrBlank(login)));
    Finish(l, local->setup, "the local login bypass");
  }
}

void SetupEditor::setWeeklyClosing(bool ticked) {
  boxes_.weeklyClosing = ticked;
  auto handles = OpenMasterComputerSetup(protocol_, prompter_);
  if (!handles || !handles->setup.isOpen() || handles->setup.eof()) return;
  dao::Resume r;
  r(handles->setup.edit());
  // Ticked stores ClosingCalender 2 and unticked stores 1; only MainSI's row changes, not the
  // settings or the local row.
  Set(r, handles->setup, "ClosingCalender", dao::Value(ticked ? 2 : 1));
  Finish(r, handles->setup, "the closing mode");
}

void SetupEditor::leaveAddress() {
  auto handles = OpenMasterComputerSetup(protocol_, prompter_);
  if (!handles || !handles->setup.isOpen() || handles->setup.eof()) return;
  // The settings keep the trimmed address, which may be empty, while the row stores a blank for an
  // empty address.
  settings_.MasterCalenderTCPIP = boxes_.address.trimmed();
  dao::Resume r;
  r(handles->setup.edit());
  Set(r, handles->setup, "MasterCalenderTCPIP", dao::Value(OrBlank(boxes_.address.trimmed())));
  Finish(r, handles->setup, "the info-center address");
}

void SetupEditor::leaveLoginPassword() {
  auto handles = OpenMasterComputerSetup(protocol_, prompter_);
  if (!handles || !handles->setup.isOpen() || handles->setup.eof()) return;
  // Refreshes the settings' address from its box; the settings' login password is not changed
  // here.
  settings_.MasterCalenderTCPIP = boxes_.address.trimmed();
  dao::Resume r;
  r(handles->setup.edit());
  Set(r, handles->setup, "RemoteTCPIPPassword",
      dao::Value(boxes_.loginPassword.trimmed() + QLatin1Char(' ')));
  Finish(r, handles->setup, "the login password");
}

void SetupEditor::leaveLocation() {
  auto handles = OpenMasterComputerSetup(protocol_, prompter_);
  if (!handles || !handles->setup.isOpen() || handles->setup.eof()) return;
  // Unlike the address, the settings hold the stored form, a blank for an empty location.
  settings_.LocationName = OrBlank(boxes_.location.trimmed());
  dao::Resume r;
  r(handles->setup.edit());
  Set(r, handles->setup, "LocationName", dao::Value(settings_.LocationName));
  Finish(r, handles->setup, "the location");
}

namespace {

struct Registrations {
  dao::Database db;
  dao::Recordset rows;
};

// Reuses MainSI's database from OpenMasterComputerSetup and closes the setup recordset it does not
// need. It then opens the station registration table, creating it once when missing.
std::optional<Registrations> OpenComputerRegistration(database::OpenProtocol& protocol,
                                                      platform::Prompter& prompter) {
  auto handles = OpenMasterComputerSetup(protocol, prompter);
  if (!handles) return std::nullopt;
  handles->setup.close();
  dao::Database db = handles->mainSI;
  auto rows = OpenOrCreate(db, database::kComputerRegistrationTable,
                           [&db] { return database::CreateStationRegistrationTable(db); });
  if (!rows) return std::nullopt;
  return Registrations{db, *rows};
}

}  // namespace

void SetupEditor::loadRegisteredStations() {
  auto opened = OpenComputerRegistration(protocol_, prompter_);
  // When the table cannot be opened, the boxes keep their old list and choice.
  if (!opened) return;
  boxes_.stations.clear();
  boxes_.stationPasswords.clear();
  boxes_.chosenStation = -1;
  // Rows are read in the order the recordset gives them, so the two lists stay parallel by
  // position.
  for (; !opened->rows.eof(); (void)opened->rows.moveNext()) {
    boxes_.stations << TextOf(opened->rows, "ComputerTCPIP");
    boxes_.stationPasswords << TextOf(opened->rows, "ComputerPassword");
  }
  opened->rows.close();
  // The last row read is chosen: with three stations chooseStation(2) runs and fills the name and
  // password boxes.
  if (!boxes_.stations.isEmpty()) chooseStation(static_cast<int>(boxes_.stations.size()) - 1);
}

void SetupEditor::chooseStation(int index) {
  // An index outside the list is ignored and the current choice stays.
  if (index < 0 || index >= boxes_.stations.size()) return;
  boxes_.chosenStation = index;
  boxes_.stationName = boxes_.stations[index];
  boxes_.stationPassword = boxes_.stationPasswords[index];
}

void SetupEditor::addStation() {
  // The name is trimmed and cut to kStationNameLimit characters, so a 16-character name keeps its
  // first 14; an empty name does nothing.
  const QString name = boxes_.stationName.trimmed().left(kStationNameLimit);
  if (name.isEmpty()) return;
  auto opened = OpenComputerRegistration(protocol_, prompter_);
  if (!opened) return;
  dao::Recordset& rows = opened->rows;
  // Stored names are compared trimmed, so "pc1 " and "pc1" count as duplicates; a duplicate stops
  // before any row is added.
  for (; !rows.eof(); (void)rows.moveNext()) {
    if (TextOf(rows, "ComputerTCPIP").trimmed() == name) {
      rows.close();
      Notify(prompter_, QStringLiteral("Duplicate TCP/IP. Please retry another one."));
      return;
    }
  }
  dao::Resume r;
  r(rows.addNew());
  Set(r, rows, "ComputerTCPIP", dao::Value(database::RegistrationFieldText(name)));
  Set(r, rows, "ComputerPassword", dao::Value(database::RegistrationFieldText(boxes_.stationPassword)));
  Finish(r, rows, "the registration");
  // Reloading chooses whichever row comes last in the recordset.
  loadRegisteredStations();
}

void SetupEditor::removeStation() {
  auto opened = OpenComputerRegistration(protocol_, prompter_);
  if (!opened) return;
  dao::Recordset& rows = opened->rows;
  // An empty table clears the boxes as well, since they no longer match anything stored.
  if (rows.eof()) {
    rows.close();
    boxes_.stations.clear();
    boxes_.stationPasswords.clear();
    boxes_.chosenStation = -1;
    Notify(prompter_, QStringLiteral("No Records to remove."));
    return;
  }
  // With no station chosen the name is empty, so only a row whose trimmed name is empty could
  // match.
  const QString chosen =
      boxes_.chosenStation >= 0 ? boxes_.stations[boxes_.chosenStation].trimmed() : QString();
  // Only the first matching row is deleted, and then the list reloads. When no row matches,
  // nothing is removed, the boxes stay as they are and no notice is shown.
  for (; !rows.eof(); (void)rows.moveNext()) {
    if (TextOf(rows, "ComputerTCPIP").trimmed() != chosen) continue;
    if (dao::Status removed = rows.deleteRow(); !removed) {
      qCWarning(lcCalendar) << "registration not removed:" << removed.error().description;
    }
    rows.close();
    loadRegisteredStations();
    return;
  }
  rows.close();
}

// The table's name depends on the site suffix, and the table is not created here. Row i fills slot
// i for at most kModuleCount rows; slots past the last row keep their texts.
void SetupEditor::loadModuleMap() {
  auto opened = protocol_.Open(database::FileOpeners::MainSI());
  if (!opened) return;
  auto rows = opened->openRecordset(ConnectionMapTableName(protocol_.siteSuffix()));
  if (!rows) return;
  for (int i = 0; i < kModuleCount && !rows->eof(); ++i, (void)rows->moveNext()) {
    boxes_.mapAddress[static_cast<size_t>(i)] = TextOf(*rows, "TCPIP").trimmed();
    boxes_.mapPassword[static_cast<size_t>(i)] = TextOf(*rows, "TCPEncript").trimmed();
  }
  rows->close();
}

void SetupEditor::save() {
  const QString login = protocol_.passwords().loginPassword;
  // No module, -1, is stored as 0.
  const int module = boxes_.module < 0 ? 0 : boxes_.module;
  if (auto opened = protocol_.Open(database::FileOpeners::MainSI())) {
    dao::Database db = *opened;
    const QString table = ConnectionMapTableName(protocol_.siteSuffix());
    if (auto rows = OpenOrCreate(db, table, [&] { return database::CreateConnectionMapTable(db, table); })) {
      dao::Resume r;
      // Existing rows are edited in order, and rows are added once the table runs out. With five
      // stored rows, slots 0 to 4 edit them and slots 5 to 11 are added; rows past the twelfth
      // stay unchanged.
      const bool empty = rows->eof();
      for (int i = 0; i < kModuleCount; ++i) {
        if (empty || rows->eof()) {
          r(rows->addNew());
        } else {
          r(rows->edit());
        }
        Set(r, *rows, "TCPIP", dao::Value(boxes_.mapAddress[static_cast<size_t>(i)].trimmed()));
        Set(r, *rows, "TCPEncript", dao::Value(boxes_.mapPassword[static_cast<size_t>(i)].trimmed()));
        // Stores the slot index, 0 to 11, with each row.
        Set(r, *rows, "LinkNumber", dao::Value(i));
        r(rows->update());
        if (!empty && !rows->eof()) (void)rows->moveNext();
      }
      // One warning covers all twelve rows; each later update still runs after an earlier failure.
      if (r.failed()) qCWarning(lcCalendar) << "module map not written:" << r.last().description;
      rows->close();
    }
  }
  if (auto handles = OpenMasterComputerSetup(protocol_, prompter_); handles && handles->setup.isOpen()) {
    dao::Recordset& row = handles->setup;
    dao::Resume r;
    r(EditFirstRow(row));
    Set(r, row, "MasterCalenderTCPIP", dao::Value(boxes_.address.trimmed()));
    Set(r, row, "RemoteTCPIPPassword", dao::Value(boxes_.loginPassword.trimmed()));
    Set(r, row, "ModuleOfInfoCenter", dao::Value(module));
    // An auto-login password that is empty or only blanks is stored as a single blank; any other
    // is stored untrimmed, so " pw" stays " pw".
    Set(r, row, "AutoLoginPassword", dao::Value(OrBlank(login.trimmed().isEmpty() ? QString() : login)));
    Set(r, row, "LocationName", dao::Value(OrBlank(boxes_.location.trimmed())));
    Finish(r, row, "the computer setup");
  }
  // The settings change even when MainSI could not be written.
  settings_.MasterCalenderTCPIP = boxes_.address.trimmed();
  settings_.RemoteTCPIPPassword = boxes_.loginPassword.trimmed();
  settings_.ModuleOfInfoCenter = module;
  // The local row gets the same address, password, module and auto-login password as MainSI's, but
  // not the location.
  if (auto local = OpenLocalComputerSetup(protocol_)) {
    dao::Resume l;
    l(EditFirstRow(local->setup));
    Set(l, local->setup, "MasterCalenderTCPIP", dao::Value(boxes_.address.trimmed()));
    Set(l, local->setup, "RemoteTCPIPPassword", dao::Value(boxes_.loginPassword.trimmed()));
    Set(l, local->setup, "ModuleOfInfoCenter", dao::Value(module));
    Set(l, local->setup, "AutoLoginPassword",
        dao::Value(OrBlank(login.trimmed().isEmpty() ? QString() : login)));
    Finish(l, local->setup, "the local computer setup");
  }
}

}  // namespace si::calendar
