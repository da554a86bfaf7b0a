#include "schema/layout_upgrades.h"

#include <vector>

#include "schema/gross_sales.h"
#include "schema/log.h"
#include "schema/members.h"

namespace si::schema {

namespace {

using database::AgedTable;

const QString kHeaderPrefix = QStringLiteral("InvoiceHeaderLogFilePeriod");
const QString kDetailPrefix = QStringLiteral("InvoiceDetailsLogFilePeriod");

dao::Status RunAll(dao::Database& db, const QString& table, const std::vector<const UpgradeMember*>& members) {
  for (const UpgradeMember* member : members) {
    dao::Result<UpgradeOutcome> outcome = RunUpgrade(db, table, *member);
    if (!outcome) {
      qCWarning(lcSchema).noquote() << member->name << "left" << table
                                    << "as it was:" << outcome.error().description;
      return outcome.error();
    }
  }
  return {};
}

std::vector<const UpgradeMember*> CardMembers() {
  std::vector<const UpgradeMember*> members;
  for (const UpgradeMember& m : ARStartupMembers()) {
    if (m.probe != QLatin1String("outlettype")) members.push_back(&m);
  }
  members.push_back(&PaymentColumnsMember());
  return members;
}

std::vector<const UpgradeMember*> SummaryMembers() {
  std::vector<const UpgradeMember*> members;
  for (const UpgradeMember& m : ARStartupMembers()) {
    if (m.probe == QLatin1String("outlettype")) members.push_back(&m);
  }
  return members;
}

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
  if (dao::Status s = RunAll(db, table, LogMembers(true)); !s) return s;
  const QString detail = kDetailPrefix + table.mid(kHeaderPrefix.size());
  if (dao::Status s = AddGrossSalesToHeaderLog(db, table, detail); !s) {
    qCWarning(lcSchema).noquote() << "gross sales not added to" << table << ":" << s.error().description;
    return s;
  }
  return RunAll(db, table, {&SecondDateMember().member, &UserIdCallsByOnce()});
}

}  // namespace

void SetLayoutUpgrades(database::CurrentLayouts& layouts) {
  const auto members = [](std::vector<const UpgradeMember*> list) {
    return [list = std::move(list)](dao::Database& db, const QString& table) { return RunAll(db, table, list); };
  };
  layouts.set(AgedTable::ARCard, members(CardMembers()));
  layouts.set(AgedTable::PendingARCard, members(CardMembers()));
  layouts.set(AgedTable::ARSummary, members(SummaryMembers()));
  layouts.set(AgedTable::PendingARSummary, members(SummaryMembers()));
  layouts.set(AgedTable::ARCardArchive, members({&PaymentColumnsMember()}));
  layouts.set(AgedTable::InvoiceHeaderLog, &UpgradeHeaderLog);
  layouts.set(AgedTable::InvoiceDetailLog, members(LogMembers(false)));
}

}  // namespace si::schema
