/*
 * Provides the unattended start-up steps that make this computer its own info center and ensure a
 * default closing calendar exists. MakeOwnInfoCenter opens MainSI, writes the own-center fields
 * into its first setup row and fills the site's connection map. It then opens the local settings
 * file and writes the same fields there. Only after every write succeeds does it copy the values
 * into ctx.settings. HasCalendar tests whether one year's table has rows. EnsureDefaultCalendar
 * writes default calendars for the look-up years and logs failures instead of returning them.
 */
#include "startup/unattended.h"

#include "calendar/calendar_tables.h"
#include "calendar/computer_setup.h"
#include "calendar/current_week.h"
#include "calendar/default_calendar.h"
#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/value.h"
#include "database/layouts/registration_tables.h"
#include "platform/business_clock.h"
#include "startup/computer_setup.h"
#include "startup/local_settings.h"
#include "startup/log.h"
#include "startup/startup_context.h"

namespace si::startup {

namespace {

using database::FileOpeners;

// The connection map is padded to at least this many rows before the own entry is written.
constexpr int kConnectionMapRows = 12;

// The same five fields go into both the MainSI setup row and the local settings file.
FieldValues OwnInfoCenterFields(const QString& password) {
  return {{QStringLiteral("ModuleOfInfoCenter"), dao::Value::lng(kOwnInfoCenterModule)},
          {QStringLiteral("MasterCalenderTCPIP"), dao::Value::text(kLoopbackAddress)},
          {QStringLiteral("RemoteTCPIPPassword"), dao::Value::text(password)},
          {QStringLiteral("ShowMasterServer"), dao::Value::lng(1)},
          {QStringLiteral("AutoLoginPassword"), dao::Value::text(password)}};
}

// Only the first row is edited. If moveFirst fails, no write happens and that error is returned.
// Once the recordset has opened, it is closed on both paths.
dao::Status EditFirstSetupRow(dao::Database& db, const FieldValues& fields) {
  auto rs = OpenComputerSetup(db);
  if (!rs.ok()) return rs.error();
  dao::Status written = rs->moveFirst();
  if (written.ok()) written = WriteRow(*rs, RowWrite::Edit, fields);
  rs->close();
  return written;
}

dao::Status WriteConnectionMap(dao::Database& db, const QString& table, const QString& password) {
  auto rs = db.openRecordset(table);
  // Only a missing table causes it to be created and reopened. Any other open error is returned as
  // it is.
  if (!rs.ok() && rs.error().code == dao::ErrorCode::NoSuchTable) {
    if (dao::Status created = database::CreateConnectionMapTable(db, table); !created.ok()) return created;
    rs = db.openRecordset(table);
  }
  if (!rs.ok()) return rs.error();
  const auto count = rs->recordCount();
  if (!count.ok()) return count.error();
  // Adds rows until there are 12, each with a LinkNumber equal to its position. For example, 5
  // existing rows gain rows 5 to 11, and a table that already has 12 or more rows gains none.
  for (qint64 row = *count; row < kConnectionMapRows; ++row) {
    const FieldValues empty{{QStringLiteral("TCPIP"), dao::Value::text(QString())},
                            {QStringLiteral("TCPEncript"), dao::Value::text(QString())},
                            {QStringLiteral("LinkNumber"), dao::Value::lng(row)}};
    if (dao::Status added = WriteRow(*rs, RowWrite::AddNew, empty); !added.ok()) return added;
  }
  // Entry k of the map is the k-th row in stored order.
  dao::Status moved = rs->moveFirst();
  // Steps from the first row kOwnInfoCenterModule times and stops at the first failed move.
  for (int k = 0; moved.ok() && k < kOwnInfoCenterModule; ++k) moved = rs->moveNext();
  if (!moved.ok()) return moved;
  dao::Status written = WriteRow(*rs, RowWrite::Edit,
                                 {{QStringLiteral("TCPIP"), dao::Value::text(kLoopbackAddress)},
                                  {QStringLiteral("TCPEncript"), dao::Value::text(password)}});
  rs->close();
  return written;
}

}  // namespace

dao::Status MakeOwnInfoCenter(StartupContext& ctx, const QString& password) {
  auto main = ctx.protocol.Open(FileOpeners::MainSI());
  if (!main.ok()) return main.error();
  // Records the opened MainSI as the main file database before writing to it.
  ctx.openers.MainFileDb() = *main;
  const FieldValues fields = OwnInfoCenterFields(password);
  if (dao::Status edited = EditFirstSetupRow(*main, fields); !edited.ok()) return edited;
  if (dao::Status map =
          WriteConnectionMap(*main, calendar::ConnectionMapTableName(ctx.siteSuffix()), password);
      !map.ok()) {
    return map;
  }
  if (dao::Status opened = OpenLocalSettingsFile(ctx); !opened.ok()) return opened;
  // This second edit goes through ctx.openers.MainFileDb() as it stands after
  // OpenLocalSettingsFile(ctx), not through main.
  if (dao::Status edited = EditFirstSetupRow(ctx.openers.MainFileDb(), fields); !edited.ok()) return edited;

  // These assignments run only after every write has succeeded. An early error return leaves
  // ctx.settings unchanged, even if some files were already written.
  ServerSettings& s = ctx.settings;
  s.ModuleOfInfoCenter = kOwnInfoCenterModule;
  s.MasterCalenderTCPIP = kLoopbackAddress;
  s.RemoteTCPIPPassword = password;
  s.ShowMasterServer = 1;
  s.AutoLoginPassword = password;
  return {};
}

// Returns false when the year's table cannot be opened, its count fails or it has no rows.
bool HasCalendar(dao::Database& mainDb, int year) {
  auto rs = mainDb.openRecordset(calendar::YearTableName(year));
  if (!rs.ok()) return false;
  const auto count = rs->recordCount();
  rs->close();
  return count.ok() && *count > 0;
}

void EnsureDefaultCalendar(StartupContext& ctx) {
  // Proceeds only when this computer is its own info center and the module map's address for that
  // module equals the trimmed MasterCalenderTCPIP.
  if (ctx.settings.ModuleOfInfoCenter != kOwnInfoCenterModule) return;
  if (ctx.moduleMap[kOwnInfoCenterModule].Address != ctx.settings.MasterCalenderTCPIP.trimmed()) return;
  auto main = ctx.protocol.Open(FileOpeners::MainSI());
  if (!main.ok()) {
    qCWarning(lcStartup) << "cannot open MainSI for the default calendar:" << main.error().description;
    return;
  }
  // Every table the server master's look-up reads for this day: at the turn of the year that is both
  // years, whichever of them the calendar check then looks for.
  for (const int year : calendar::LookupYears(ctx.workingDay())) {
    // A failure is logged and the loop moves on to the next year. A true result means a calendar
    // was written, and a false result is not logged.
    const auto written = calendar::WriteDefaultCalendar(*main, year);
    if (!written.ok()) {
      qCWarning(lcStartup) << "cannot write the default calendar of" << year << ":"
                           << written.error().description;
    } else if (*written) {
      qCInfo(lcStartup) << "wrote the default closing calendar of" << year;
    }
  }
  // Closed once, after every look-up year has been handled.
  main->close();
}

}  // namespace si::startup
