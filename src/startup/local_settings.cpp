/*
 * Loads the station's own settings from MainLocalSI into ctx.settings. LoadLocalSettings opens the
 * file into MainFileDb and reads both printer tables through tables of member pointers. It then
 * opens ComputerSetup: an empty table gets the default row and fixed in-memory values, and
 * otherwise TakeLocalSettings copies the stored row. The stored AutoLoginPassword then becomes the
 * login password that later steps, such as the server file checks, rely on.
 */
#include "startup/local_settings.h"

#include "dao/database.h"
#include "dao/recordset.h"
#include "platform/prompter.h"
#include "startup/computer_setup.h"
#include "startup/log.h"
#include "startup/startup_context.h"

namespace si::startup {

namespace {

// Pairs a column name with the PrinterNames member it fills, so one loop serves both printer
// tables.
struct PrinterField {
  const char* name;
  QString PrinterNames::*member;
};

// The two printer tables and the names each one's first row gives.
const PrinterField kPrinterFields[] = {
    {"PrinterDeviceName", &PrinterNames::PrinterDeviceName},
    {"SalesInvoiceFormName", &PrinterNames::SalesInvoiceFormName},
    {"TaxInvoiceFormName", &PrinterNames::TaxInvoiceFormName},
    {"SalesReturnFormName", &PrinterNames::SalesReturnFormName},
    {"TaxReturnFormName", &PrinterNames::TaxReturnFormName},
};
// This table is read only after the first printer table was read without error.
const PrinterField kCriticalPrinterFields[] = {
    {"CriticalPrinterDeviceName", &PrinterNames::CriticalPrinterDeviceName},
    {"WriteOffFormName", &PrinterNames::WriteOffFormName},
    {"SampleFormName", &PrinterNames::SampleFormName},
    {"NonHistorySalesReturnFormName", &PrinterNames::NonHistorySalesReturnFormName},
    {"NonHistorySalesReturnTaxFormName", &PrinterNames::NonHistorySalesReturnTaxFormName},
};

// Reads the first row of a printer table; false when the table cannot be read (the rest is skipped).
template <size_t N>
bool ReadPrinterTable(dao::Database& db, const QString& table, const PrinterField (&fields)[N],
                      PrinterNames& names) {
  auto rs = db.openRecordset(table);
  if (!rs.ok()) return false;
  const auto count = rs->recordCount();
  if (!count.ok()) return false;
  // An empty table leaves the names as they were; for the first table that means the values just
  // cleared.
  if (*count != 0) {
    for (const PrinterField& field : fields) {
      const auto value = rs->value(QLatin1String(field.name));
      if (!value.ok()) return false;
      // Names assigned before a failing field keep their new values, so a failed read can leave
      // the names partly filled.
      names.*field.member = value->toTextOr();
    }
  }
  rs->close();
  return true;
}

// The engine's number of a table another user has locked.
constexpr int kTableLockedNumber = 3261;

}  // namespace

dao::Status OpenLocalSettingsFile(StartupContext& ctx) {
  auto opened = ctx.protocol.Open(database::FileOpeners::MainLocalSI());
  if (!opened.ok()) {
    qCWarning(lcStartup) << "cannot open the local settings:" << opened.error().description;
    return opened.error();
  }
  // Later reads in this file and in the login go through MainFileDb, so the opened database
  // replaces whatever it held.
  ctx.openers.MainFileDb() = *opened;
  return {};
}

void LoadLocalSettings(StartupContext& ctx) {
  ServerSettings& settings = ctx.settings;
  if (!OpenLocalSettingsFile(ctx).ok()) return;
  dao::Database& db = ctx.openers.MainFileDb();

  PrinterNames& printers = settings.printers;
  // Only the first table's five names are cleared; the critical printer names keep earlier values
  // when their table has no row.
  printers.PrinterDeviceName.clear();
  printers.SalesInvoiceFormName.clear();
  printers.TaxInvoiceFormName.clear();
  printers.SalesReturnFormName.clear();
  printers.TaxReturnFormName.clear();
  if (ReadPrinterTable(db, QStringLiteral("SIPrinterDeviceName"), kPrinterFields, printers)) {
    (void)ReadPrinterTable(db, QStringLiteral("SICriticalPrinterDeviceName"), kCriticalPrinterFields,
                           printers);
  }

  auto rs = OpenComputerSetup(db, &ctx.flags.LastErrorText);
  if (!rs.ok()) {
    ctx.flags.LastErrorNumber = rs.error().number;
    platform::Prompt prompt;
    prompt.text = rs.error().description;
    prompt.icon = platform::Icon::Critical;
    // Either the engine's number or the mapped error code marks a lock. Only a lock ends the
    // program; any other failure falls through to the warning.
    if (rs.error().number == kTableLockedNumber || rs.error().code == dao::ErrorCode::TableLocked) {
      ctx.prompter.fatal(prompt);
    }
    // Neither the table nor its creation works: the station keeps the settings it has.
    qCWarning(lcStartup) << "cannot open ComputerSetup of the local settings:" << rs.error().description;
    return;
  }
  const auto count = rs->recordCount();
  if (count.ok() && *count == 0) {
    const dao::Status written = WriteRow(*rs, RowWrite::AddNew, LocalDefaultRow());
    if (!written.ok())
      qCWarning(lcStartup) << "cannot write the default settings:" << written.error().description;
    // A default-constructed ServerSettings supplies only the info-center module here; the other
    // fields get fixed values.
    const ServerSettings defaults;
    settings.ComputerSetupCalender = kRoleNotSet;
    settings.MasterCalenderTCPIP.clear();
    settings.ClosingCalender = 0;
    settings.RemoteTCPIPPassword.clear();
    settings.ShowMasterServer = 0;
    settings.ModuleOfInfoCenter = defaults.ModuleOfInfoCenter;
    settings.PasswordWorksheet.clear();
    // These three hold a single blank rather than an empty text.
    settings.AutoLoginPassword = QStringLiteral(" ");
    settings.LocalComputerName = QStringLiteral(" ");
    settings.LocalLoginPassword = QStringLiteral(" ");
  } else {
    TakeLocalSettings(*rs, ctx.identity.ComputerName, settings);
  }
  rs->close();
  // This runs on both branches, so after an empty table the login password is a single blank.
  ctx.passwords().loginPassword = settings.AutoLoginPassword;
}

}  // namespace si::startup
