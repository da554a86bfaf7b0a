/*
 * Registers, for each aged table kind, a callback that brings that one table to the current layout
 * before a request writes it. HasAll reads the table's definition once and reports whether every
 * column and index of a member list, plus any extra columns named, is already there. RunAll uses
 * HasAll to skip a current table; otherwise it runs each member through RunUpgrade in list order
 * and stops at the first failure. The member lists are filtered out of the start-up and period-log
 * member tables by probe or by header flag. The header log has its own routine so that the
 * gross-sales step falls between the log members and the second date.
 */
#include "schema/layout_upgrades.h"

#include <vector>

#include "dao/tabledef.h"
#include "schema/gross_sales.h"
#include "schema/log.h"
#include "schema/members.h"

namespace si::schema {

namespace {

using database::AgedTable;

const QString kHeaderPrefix = QStringLiteral("InvoiceHeaderLogFilePeriod");
const QString kDetailPrefix = QStringLiteral("InvoiceDetailsLogFilePeriod");

// Whether a table has every column and index of the members (and the further columns named): one read
// of its definition is all a current table costs.
dao::Result<bool> HasAll(dao::Database& db, const QString& table, const std::vector<const UpgradeMember*>& members,
                         const std::vector<QString>& columns = {}) {
  dao::Result<dao::TableDef> def = db.tableDef(table);
  if (!def) {
    // A table that does not exist counts as current, so RunAll runs nothing for it and reports
    // success.
    if (def.error().code == dao::ErrorCode::NoSuchTable) return true;
    return def.error();
  }
  for (const QString& column : columns) {
    if (!def->field(column)) return false;
  }
  for (const UpgradeMember* member : members) {
    for (const MemberColumn& column : member->columns) {
      if (!def->field(column.name)) return false;
    }
    for (const database::IndexDef& index : member->indexes) {
      // Whether an index counts as present is left to HasIndex, the same test the index pass uses.
      if (!HasIndex(def->indexes(), index)) return false;
    }
  }
  return true;
}

dao::Status RunAll(dao::Database& db, const QString& table, const std::vector<const UpgradeMember*>& members) {
  dao::Result<bool> current = HasAll(db, table, members);
  if (!current) return current.error();
  // A current table costs this one read and returns an empty Status without running any member.
  if (*current) return {};
  for (const UpgradeMember* member : members) {
    dao::Result<UpgradeOutcome> outcome = RunUpgrade(db, table, *member);
    if (!outcome) {
      qCWarning(lcSchema).noquote() << member->name << "left" << table
                                    << "as it was:" << outcome.error().description;
      // The members after the failing one are not run; the ones before it have already been run on
      // the table.
      return outcome.error();
    }
  }
  return {};
}

// Every start-up AR member except those probing "outlettype", then the payment columns. The
// pointers point into the vector ARStartupMembers returns and the member PaymentColumnsMember
// returns.
std::vector<const UpgradeMember*> CardMembers() {
  std::vector<const UpgradeMember*> members;
  for (const UpgradeMember& m : ARStartupMembers()) {
    if (m.probe != QLatin1String("outlettype")) members.push_back(&m);
  }
  members.push_back(&PaymentColumnsMember());
  return members;
}

// Only the start-up members whose probe is "outlettype": the summary tables' share of the list
// CardMembers leaves out.
std::vector<const UpgradeMember*> SummaryMembers() {
  std::vector<const UpgradeMember*> members;
  for (const UpgradeMember& m : ARStartupMembers()) {
    if (m.probe == QLatin1String("outlettype")) members.push_back(&m);
  }
  return members;
}

// Picks from the nine period-log members the header ones (true) or the detail ones (false),
// keeping their order.
std::vector<const UpgradeMember*> LogMembers(bool header) {
  std::vector<const UpgradeMember*> members;
  for (const PeriodLogMember& m : PeriodLogMembersBeforeRecalculation()) {
    if (m.header == header) members.push_back(&m.member);
  }
  return members;
}

// UserID and CallsBy where a log lacks them: the handshake fills their empty cells at every run, a writer
// only brings the columns (a re-sent header's CallsBy stays empty, as it is stored).
const UpgradeMember& UserIdCallsByOnce() {
  // The copy is made once, on the first call, and the same object is returned afterwards.
  static const UpgradeMember member = [] {
    UpgradeMember once = UserIdCallsByMember();
    once.fillAlways = false;
    return once;
  }();
  return member;
}

// The header members in the handshake's order: the gross sales come between the ninth member and the
// second date.
dao::Status UpgradeHeaderLog(dao::Database& db, const QString& table) {
  std::vector<const UpgradeMember*> all = LogMembers(true);
  all.push_back(&SecondDateMember().member);
  all.push_back(&UserIdCallsByOnce());
  // GrossSales is checked as well, so a header log that has every member column but lacks
  // GrossSales still goes through the steps below.
  dao::Result<bool> current = HasAll(db, table, all, {QStringLiteral("GrossSales")});
  if (!current) return current.error();
  if (*current) return {};
  // This RunAll checks only the log members, so when only GrossSales, SecondDate, UserID or
  // CallsBy is missing it runs nothing and returns success.
  if (dao::Status s = RunAll(db, table, LogMembers(true)); !s) return s;
  // The matching detail log takes the header's name with the detail prefix in place of the
  // 26-character header prefix: "InvoiceHeaderLogFilePeriodABC" gives
  // "InvoiceDetailsLogFilePeriodABC".
  const QString detail = kDetailPrefix + table.mid(kHeaderPrefix.size());
  if (dao::Status s = AddGrossSalesToHeaderLog(db, table, detail); !s) {
    qCWarning(lcSchema).noquote() << "gross sales not added to" << table << ":" << s.error().description;
    return s;
  }
  // Both remaining members go through one RunAll, so if both are already complete the table is
  // read once and nothing runs.
  return RunAll(db, table, {&SecondDateMember().member, &UserIdCallsByOnce()});
}

}  // namespace

void SetLayoutUpgrades(database::CurrentLayouts& layouts) {
  // Each call wraps a member list in a callback that owns the list, so every table kind keeps its
  // own copy.
  const auto members = [](std::vector<const UpgradeMember*> list) {
    return [list = std::move(list)](dao::Database& db, const QString& table) { return RunAll(db, table, list); };
  };
  layouts.set(AgedTable::ARCard, members(CardMembers()));
  layouts.set(AgedTable::PendingARCard, members(CardMembers()));
  layouts.set(AgedTable::ARSummary, members(SummaryMembers()));
  layouts.set(AgedTable::PendingARSummary, members(SummaryMembers()));
  layouts.set(AgedTable::ARCardArchive, members({&PaymentColumnsMember()}));
  // The header log takes the routine itself instead of a list, because its gross-sales step is not
  // a member.
  layouts.set(AgedTable::InvoiceHeaderLog, &UpgradeHeaderLog);
  layouts.set(AgedTable::InvoiceDetailLog, members(LogMembers(false)));
}

}  // namespace si::schema
