/*
 * Tells which operation names are start-up upgrades and runs one of them by name on the summary
 * file. An operation counts as a start-up upgrade when it names a staging member, the item-cost
 * member or an AR start-up member. RunStartupUpgrade opens SvrSumSI without creating it, chooses
 * the target table according to the kind of member, runs it and closes the file.
 */
#include "schema/startup_upgrades.h"

#include "database/open_protocol.h"
#include "database/openers.h"
#include "schema/log.h"
#include "schema/members.h"

namespace si::schema {

namespace {

void Run(dao::Database& db, const QString& table, const UpgradeMember& member) {
  dao::Result<UpgradeOutcome> outcome = RunUpgrade(db, table, member);
  if (!outcome) {
    qCWarning(lcSchema).noquote() << member.name << "left" << table
                                  << "as it was:" << outcome.error().description;
  }
}

// The first staging member with that operation name, or nullptr when none has it.
const StagingMember* FindStagingMember(const QString& operation) {
  for (const StagingMember& m : StagingMembers()) {
    if (m.member.name == operation) return &m;
  }
  return nullptr;
}

}  // namespace

bool IsStartupUpgrade(const QString& operation) {
  if (FindStagingMember(operation)) return true;
  if (operation == ItemCostMember().name) return true;
  for (const UpgradeMember& m : ARStartupMembers()) {
    if (m.name == operation) return true;
  }
  return false;
}

// The names come in this order: the AR members, then the staging members, then the item-cost
// member.
QStringList StartupUpgradeNames() {
  QStringList names;
  for (const UpgradeMember& m : ARStartupMembers()) names << m.name;
  for (const StagingMember& m : StagingMembers()) names << m.member.name;
  names << ItemCostMember().name;
  return names;
}

void RunStagingUpgrade(dao::Database& summaryDb, const QString& operation) {
  const StagingMember* staging = FindStagingMember(operation);
  if (!staging) return;
  // With lastTable 20 the walk tries tmpInvoiceHeader0 through tmpInvoiceHeader20, or the matching
  // detail tables.
  for (int n = 0; n <= staging->lastTable; ++n) {
    const QString table = staging->prefix + QString::number(n);
    dao::Result<UpgradeOutcome> outcome = RunUpgrade(summaryDb, table, staging->member);
    if (!outcome) {
      qCWarning(lcSchema).noquote() << operation << "left" << table
                                    << "as it was:" << outcome.error().description;
      // A failed table is logged and the walk goes on to the next number; only a missing table
      // ends it.
      continue;
    }
    // The tables are made anew at every start-up: a missing one ends the walk, the higher numbers wait.
    if (*outcome == UpgradeOutcome::NoTable) return;
  }
}

void RunStartupUpgrade(database::OpenProtocol& protocol, const QString& operation, const QString& table) {
  // An operation that is not a start-up upgrade returns before any file is opened.
  if (!IsStartupUpgrade(operation)) return;
  database::OpenOptions options;
  options.createIfMissing = false;
  dao::Result<dao::Database> summary = protocol.Open(database::FileOpeners::SvrSumSI(), options);
  if (!summary) {
    qCWarning(lcSchema).noquote() << operation
                                  << "not run: SvrSumSI does not open:" << summary.error().description;
    return;
  }
  if (FindStagingMember(operation)) {
    RunStagingUpgrade(*summary, operation);
  } else if (operation == ItemCostMember().name) {
    // The item-cost table is named from the site suffix; the table argument is not used for it.
    Run(*summary, QStringLiteral("ItemHPPRecord") + protocol.siteSuffix(), ItemCostMember());
  } else if (const UpgradeMember* member = FindMember(operation)) {
    Run(*summary, table, *member);
  }
  summary->close();
}

}  // namespace si::schema
