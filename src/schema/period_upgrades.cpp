/*
 * Finds the current week's year and period code, opens that year's history file through a handle
 * of its own, and builds the two log names from the code and the site suffix. It then runs each
 * log member on the header or the detail log, recalculates the gross sales, adds the second date
 * to the header log, and walks every header log for UserID and CallsBy. Run logs a failed member
 * and returns nothing, so each later step still runs after a failure.
 */
#include "schema/period_upgrades.h"

#include "dao/tabledef.h"
#include "database/current_period.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "platform/business_clock.h"
#include "platform/wait_window.h"
#include "schema/gross_sales.h"
#include "schema/log.h"
#include "schema/members.h"
#include "text/day_serial.h"

namespace si::schema {

namespace {

const QString kHeaderPrefix = QStringLiteral("InvoiceHeaderLogFilePeriod");
const QString kDetailPrefix = QStringLiteral("InvoiceDetailsLogFilePeriod");
// The caption shows this many characters of the name that follow the header prefix.
constexpr int kPeriodCodeLength = 8;

void Run(dao::Database& db, const QString& table, const UpgradeMember& member) {
  dao::Result<UpgradeOutcome> outcome = RunUpgrade(db, table, member);
  if (!outcome) {
    qCWarning(lcSchema).noquote() << member.name << "left" << table
                                  << "as it was:" << outcome.error().description;
  }
}

bool LacksAnyColumn(dao::Database& db, const QString& table, const UpgradeMember& member) {
  dao::Result<dao::TableDef> def = db.tableDef(table);
  // An unreadable definition counts as lacking nothing, so no caption is shown for that table, but
  // Run is still tried on it.
  if (!def) return false;
  for (const MemberColumn& column : member.columns) {
    if (!def->field(column.name)) return true;
  }
  return false;
}

}  // namespace

void AddUserIdCallsByToHeaderLogs(dao::Database& history, platform::WaitWindow* wait) {
  dao::Result<QStringList> tables = history.tableNames();
  if (!tables) {
    qCWarning(lcSchema).noquote() << "UserID and CallsBy not checked:" << tables.error().description;
    return;
  }
  const UpgradeMember& member = UserIdCallsByMember();
  bool shown = false;
  for (const QString& table : *tables) {
    // Every header log of the file is taken, whatever its week; the prefix match respects case.
    if (!table.startsWith(kHeaderPrefix, Qt::CaseSensitive)) continue;
    // The wait window is shown only when one exists and a table actually lacks a column. It is
    // shown once, and after that only its caption changes.
    if (wait && LacksAnyColumn(history, table, member)) {
      if (!shown) wait->show();
      shown = true;
      wait->setCaption(QStringLiteral("Updating UserID : ") +
                       table.mid(kHeaderPrefix.size(), kPeriodCodeLength));
    }
    Run(history, table, member);
  }
  // The window is unloaded only if this walk showed it.
  if (shown) wait->unload();
}

void UpgradePeriodTables(PeriodUpgradeContext& ctx) {
  const std::optional<QString> year = database::CurrentWeekYear(ctx.period);
  const std::optional<QString> code = database::PeriodCode(ctx.period);
  if (!year || !code) {
    qCInfo(lcSchema) << "no current week: the invoice logs are not upgraded";
    return;
  }
  database::OpenOptions options;
  options.createIfMissing = false;
  dao::Result<dao::Database> history = ctx.protocol.Open(database::FileOpeners::SvTrnSI(*year), options);
  if (!history) {
    qCWarning(lcSchema).noquote() << "the invoice logs of" << *code
                                  << "are not upgraded: the history file does not open:"
                                  << history.error().description;
    return;
  }
  const QString site = ctx.protocol.siteSuffix();
  // With period code "P" and site suffix "S", the header log is "InvoiceHeaderLogFilePeriodPS" and
  // the detail log "InvoiceDetailsLogFilePeriodPS".
  const QString header = kHeaderPrefix + *code + site;
  const QString detail = kDetailPrefix + *code + site;
  for (const PeriodLogMember& m : PeriodLogMembersBeforeRecalculation()) {
    Run(*history, m.header ? header : detail, m.member);
  }

  // The time of day is a fraction of a day: at 12:00, 43200000 / 86400000 = 0.5. An invalid
  // working date is passed as day 0.
  RecalculationRun run{ctx.forceRecalculation,
                       ctx.workingDate.isValid() ? text::DayNumber(ctx.workingDate) : 0,
                       ctx.clock.now().time().msecsSinceStartOfDay() / 86400000.0, ctx.wait};
  dao::Result<RecalculationOutcome> recalculated = RecalculateGrossSales(*history, site, run);
  // A failed recalculation is only logged; the second date and UserID/CallsBy steps still run.
  if (!recalculated) {
    qCWarning(lcSchema).noquote() << "gross sales not recalculated:" << recalculated.error().description;
  }

  // The second date is added to the current week's header log only, unlike UserID and CallsBy,
  // which go to every week's header log.
  Run(*history, header, SecondDateMember().member);
  AddUserIdCallsByToHeaderLogs(*history, ctx.wait);
  history->close();
}

}  // namespace si::schema
