/*
 * Reads this station's ComputerSetup row of MainSI into ComputerSetupSettings and loads the module
 * map from the ConnectionMap table. ReadMasterSetup and OpenFileMaster both go through
 * OpenAndRead, which opens MainSI in the given workspace and opens the setup table. When asked, it
 * widens an older table with LocationName. It then fills the settings from the first row and
 * returns the database handle. A MainSI that does not open is shown and returned; a setup table
 * that does not open goes to the prompter's fatal call.
 */
#include "calendar/computer_setup.h"

#include "calendar/log.h"
#include "dao/recordset.h"
#include "dao/resume.h"
#include "database/layouts/settings_tables.h"
#include "database/openers.h"
#include "platform/prompter.h"

namespace si::calendar {

namespace {

// ComputerSetup tables of older versions end before LocationName.
constexpr int kColumnsBeforeLocationName = 11;

void ShowIllegalProcedure(platform::Prompter& prompter) {
  platform::Prompt prompt;
  prompt.text = QStringLiteral("Illegal procedure encountered !");
  prompt.icon = platform::Icon::Critical;
  prompter.notify(prompt);
}

void EndWithoutSetup(platform::Prompter& prompter) {
  platform::Prompt prompt;
  prompt.text = QStringLiteral("Unable to run Inventory Package.\nPlease contact your software vendor.");
  prompt.icon = platform::Icon::Critical;
  prompter.fatal(prompt);
}

dao::Result<dao::Recordset> OpenSetupTable(dao::Database& db, platform::Prompter& prompter) {
  auto table = db.openRecordset(database::kComputerSetupTable);
  if (!table) {
    qCCritical(lcCalendar) << "ComputerSetup does not open:" << table.error().description;
    EndWithoutSetup(prompter);  // ends the process
  }
  // A failed result is returned as it is, so callers test it like any other result.
  return table;
}

void ReadSettingsRow(dao::Recordset& table, ComputerSetupSettings& s) {
  // Nothing is written back to an empty table; the defaults exist only in the settings.
  if (table.eof()) {
    s.ComputerSetupCalender = 2;
    s.MasterCalenderTCPIP.clear();
    s.ClosingCalender = 0;
    s.RemoteTCPIPPassword = QStringLiteral("kwq");
    s.LocationName = QStringLiteral(" ");
    return;
  }
  // A missing field reads as empty text, and every text read is trimmed.
  const auto text = [&table](const char* field) {
    auto v = table.value(QString::fromLatin1(field));
    return v ? v->toTextOr().trimmed() : QString();
  };
  // A missing field reads as 0.
  const auto number = [&table](const char* field) {
    auto v = table.value(QString::fromLatin1(field));
    return v ? v->toLongOr(0) : 0;
  };
  s.ComputerSetupCalender = number("ComputerSetupCalender");
  s.MasterCalenderTCPIP = text("MasterCalenderTCPIP");
  s.ClosingCalender = number("ClosingCalender");
  s.RemoteTCPIPPassword = text("RemoteTCPIPPassword");
  s.ShowMasterServer = number("ShowMasterServer");
  s.AutoLoginPassword = text("AutoLoginPassword");
  s.LocationName = text("LocationName");
}

// One upgrade of an older table: the LocationName column, one blank in the first row when there is one.
void AddLocationName(dao::Database& db) {
  dao::Status altered =
      db.execute(QStringLiteral("Alter Table ComputerSetup Add Column LocationName Text(20);"));
  // When the column cannot be added, the upgrade stops with a warning and the caller reads the
  // table as it is.
  if (!altered) {
    qCWarning(lcCalendar) << "ComputerSetup gains no LocationName:" << altered.error().description;
    return;
  }
  auto table = db.openRecordset(database::kComputerSetupTable);
  if (!table || table->eof()) return;
  // Each of the three steps runs even when an earlier one failed; r records whether any failed and
  // keeps the last error for the log.
  dao::Resume r;
  r(table->edit());
  r(table->setValue(QStringLiteral("LocationName"), dao::Value(QStringLiteral(" "))));
  r(table->update());
  if (r.failed()) qCWarning(lcCalendar) << "LocationName not set:" << r.last().description;
  table->close();
}

dao::Result<dao::Database> OpenAndRead(database::OpenProtocol& protocol, platform::Prompter& prompter,
                                       ComputerSetupSettings& settings, const QString& workspace,
                                       bool upgrade) {
  database::OpenOptions options;
  options.workspace = workspace;
  auto opened = protocol.Open(database::FileOpeners::MainSI(), options);
  if (!opened) {
    ShowIllegalProcedure(prompter);
    return opened;
  }
  dao::Database db = *opened;
  auto table = OpenSetupTable(db, prompter);
  if (!table) return table.error();
  // A table of 11 columns or fewer is upgraded, one of 12 is not; only ReadMasterSetup asks for
  // this. The table is closed first and reopened after, so the read sees the new column.
  if (upgrade && table->fieldCount() <= kColumnsBeforeLocationName) {
    table->close();
    AddLocationName(db);
    table = OpenSetupTable(db, prompter);
    if (!table) return table.error();
  }
  ReadSettingsRow(*table, settings);
  table->close();
  return db;
}

}  // namespace

QString ConnectionMapTableName(const QString& siteSuffix) {
  return QStringLiteral("ConnectionMap") + siteSuffix;
}

dao::Result<dao::Database> ReadMasterSetup(database::OpenProtocol& protocol, platform::Prompter& prompter,
                                           ComputerSetupSettings& settings) {
  return OpenAndRead(protocol, prompter, settings, QString(), true);
}

dao::Result<dao::Database> OpenFileMaster(database::OpenProtocol& protocol, platform::Prompter& prompter,
                                          ComputerSetupSettings& settings) {
  return OpenAndRead(protocol, prompter, settings, QStringLiteral("MainSI"), false);
}

void LoadMasterModuleMap(database::OpenProtocol& protocol, net::ModuleMap& map) {
  // Every entry is reset first, so entries past the table's last row stay empty.
  map.fill(net::ModuleMapEntry{});
  database::OpenOptions options;
  // With createIfMissing off, a missing MainSI is not created and the map stays cleared.
  options.createIfMissing = false;
  auto opened = protocol.Open(database::FileOpeners::MainSI(), options);
  if (!opened) return;
  auto rows = opened->openRecordset(ConnectionMapTableName(protocol.siteSuffix()));
  if (!rows) return;
  // Rows fill entries from index 0 in recordset order; reading stops when either the map or the
  // rows run out, so extra rows are ignored.
  for (std::size_t i = 0; i < map.size() && !rows->eof(); ++i, (void)rows->moveNext()) {
    const auto address = rows->value(QStringLiteral("TCPIP"));
    const auto password = rows->value(QStringLiteral("TCPEncript"));
    map[i].Address = address ? address->toTextOr().trimmed() : QString();
    map[i].Password = password ? password->toTextOr().trimmed() : QString();
  }
  rows->close();
}

}  // namespace si::calendar
