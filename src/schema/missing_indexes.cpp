/*
 * Adds the standard single-column indexes to the tables of one file, with the pass deciding which
 * families apply. Families returns a static list per pass. Each table that is not skipped is
 * matched by name against the families, its definition read for each matching family, and the
 * table left alone when that family's first index exists. Otherwise each wanted index the table
 * lacks is created and appended; a refused index is logged and the rest go on. RunPass opens a
 * file without creating it, runs the pass and closes it, and the three public entry points each
 * pair one file with one pass.
 */
#include "schema/missing_indexes.h"

#include <vector>

#include "dao/tabledef.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "schema/log.h"
#include "schema/upgrade_routine.h"

namespace si::schema {

namespace {

using database::IndexDef;

// A family with no listed indexes gets one per leading field, up to this many; a table of 10
// fields gets Ndex through Ndex9 only.
constexpr int kStatisticsKeyColumns = 15;

struct IndexFamily {
  std::vector<const char*> nameContains;  // case-sensitive pieces of the table name
  const char* probe;                      // the family's first index
  std::vector<IndexDef> indexes;          // empty: "Ndex".."Ndex14" on the first 15 fields
};

const std::vector<IndexFamily>& Families(IndexPass pass) {
  // The calendar family is shared by the summary and main passes and matches any table whose name
  // contains "Year".
  static const IndexFamily calendar{
      {"Year"}, "InternationalWeek", {{"InternationalWeek", "InternationalWeek"}}};
  static const std::vector<IndexFamily> summary = {
      {{"ARSummaryOutlet"},
       "Ndex",
       {{"Ndex", "OutletCode"}, {"Ndex1", "SubRouteCode"}, {"Ndex2", "SalesmanCode"}}},
      {{"DetailARCard"},
       "Ndex",
       {{"Ndex", "ServerConfirmNumber"},
        {"Ndex1", "DateTRN"},
        {"Ndex2", "NumberTRN"},
        {"Ndex3", "CustomerCode"}}},
      {{"ItemHPPRecord"},
       "Ndex",
       {{"Ndex", "InvoiceNumber"}, {"Ndex1", "ItemCode"}, {"Ndex2", "InvoiceDate"}}},
      calendar,
  };
  static const std::vector<IndexFamily> main = {
      calendar,
      {{"ComputerRegistration"}, "Ndex", {{"Ndex", "ComputerTCPIP"}}},
  };
  static const std::vector<IndexFamily> history = {
      {{"ALLSalesDataPeriod", "GeoSalesDataPeriod", "GroupSalesDataPeriod", "MPSalesDataPeriod",
        "OutletTypeSalesDataPeriod"},
       "Ndex",
       {}},
      {{"ARServerLogPayment"}, "Ndex", {{"Ndex", "DateTRN"}, {"Ndex1", "TransactionNumber"}}},
      {{"DetailARCard"},
       "Ndex",
       {{"Ndex", "ServerConfirmNumber"}, {"Ndex1", "ToDayDate"}, {"Ndex2", "CustomerCode"}}},
      {{"InvoiceDetailsLogFilePeriod"}, "Ndex", {{"Ndex", "NoUrut"}, {"Ndex1", "InvoiceNumber"}}},
      {{"InvoiceHeaderLogFilePeriod"},
       "Ndex",
       {{"Ndex", "DateInvoice"}, {"Ndex1", "NumberInvoice"}, {"Ndex2", "NoUrut"}}},
      {{"InvoiceLogFilePeriod"}, "Ndex", {{"Ndex", "ServerConfirmNumber"}, {"Ndex1", "NumberTRN"}}},
  };
  // HistoryFile, and any value the switch does not name, fall through to the history list.
  switch (pass) {
    case IndexPass::SummaryFile:
      return summary;
    case IndexPass::MainFile:
      return main;
    case IndexPass::HistoryFile:
      break;
  }
  return history;
}

// One piece found anywhere in the name is enough; the match respects case, so "year" does not
// match "Year".
bool Belongs(const QString& table, const IndexFamily& family) {
  for (const char* piece : family.nameContains) {
    if (table.contains(QLatin1String(piece), Qt::CaseSensitive)) return true;
  }
  return false;
}

// The family's first index; the statistics layouts name their first one "Ndex0", which counts as "Ndex".
bool HasProbe(const dao::TableDef& def, const IndexFamily& family) {
  const QString probe = QLatin1String(family.probe);
  if (def.index(probe)) return true;
  // Only a family probing "Ndex" accepts "Ndex0" in its place; other probes need their exact name.
  return probe == QLatin1String("Ndex") && def.index(QStringLiteral("Ndex0"));
}

std::vector<IndexDef> IndexesOf(const dao::TableDef& def, const IndexFamily& family) {
  if (!family.indexes.empty()) return family.indexes;
  std::vector<IndexDef> keys;
  // Index i is built on field i in the table's field order: i = 0 gives "Ndex", i = 1 gives
  // "Ndex1", and so on up to i = 14, which gives "Ndex14".
  for (int i = 0; i < kStatisticsKeyColumns && i < static_cast<int>(def.fields().size()); ++i) {
    keys.push_back({i == 0 ? QStringLiteral("Ndex") : QStringLiteral("Ndex") + QString::number(i),
                    def.fields()[i].name});
  }
  return keys;
}

// The first four characters are compared to "msys" ignoring case; a leading "~" is matched
// exactly.
bool Skipped(const QString& table) {
  return table.left(4).compare(QLatin1String("msys"), Qt::CaseInsensitive) == 0 || table.startsWith(u'~');
}

void RunPass(database::OpenProtocol& protocol, const database::DataFile& file, IndexPass pass) {
  database::OpenOptions options;
  options.createIfMissing = false;
  dao::Result<dao::Database> db = protocol.Open(file, options);
  if (!db) {
    // A file the installation has not made yet has no tables to index.
    if (db.error().code == dao::ErrorCode::FileNotFound) {
      qCInfo(lcSchema).noquote() << "nothing to convert yet:" << file.stem << "does not exist";
    } else {
      qCInfo(lcSchema).noquote() << "no index pass over" << file.stem << ":" << db.error().description;
    }
    return;
  }
  // The database handle is closed right after the pass, whether or not any index was added.
  const int added = AddMissingIndexes(*db, pass);
  if (added > 0) qCInfo(lcSchema).noquote() << added << "missing index(es) added to" << file.stem;
  db->close();
}

}  // namespace

int AddMissingIndexes(dao::Database& db, IndexPass pass) {
  dao::Result<QStringList> tables = db.tableNames();
  if (!tables) {
    qCWarning(lcSchema).noquote() << "index pass: the tables cannot be listed:" << tables.error().description;
    return 0;
  }
  int added = 0;
  for (const QString& table : *tables) {
    if (Skipped(table)) continue;
    // A table may match more than one family, but the breaks below also end the family loop, so an
    // unreadable table or a present probe stops later families from being tried for that table.
    for (const IndexFamily& family : Families(pass)) {
      if (!Belongs(table, family)) continue;
      dao::Result<dao::TableDef> def = db.tableDef(table);
      if (!def) {
        qCWarning(lcSchema).noquote()
            << "index pass:" << table << "cannot be read:" << def.error().description;
        break;
      }
      if (HasProbe(*def, family)) break;
      for (const IndexDef& wanted : IndexesOf(*def, family)) {
        // A table missing only some of its family's indexes gets only the missing ones.
        if (HasIndex(def->indexes(), wanted)) continue;
        dao::Index index = def->createIndex(wanted.name);
        index.addField(wanted.column);
        if (dao::Status s = def->appendIndex(index); !s) {
          qCWarning(lcSchema).noquote()
              << "index pass:" << wanted.name << "on" << table << "not added:" << s.error().description;
          // A refused index is not counted, and the loop moves on to the next wanted index.
          continue;
        }
        ++added;
      }
    }
  }
  return added;
}

void AddMissingIndexesToSummaryFile(database::OpenProtocol& protocol) {
  RunPass(protocol, database::FileOpeners::SvrSumSI(), IndexPass::SummaryFile);
}

void AddMissingIndexesToMainFile(database::OpenProtocol& protocol) {
  RunPass(protocol, database::FileOpeners::MainSI(), IndexPass::MainFile);
}

void AddMissingIndexesToHistoryFile(database::OpenProtocol& protocol, const QString& year) {
  // A year that fails FourDigitYear ends the call before any file is opened.
  if (!database::FourDigitYear(year)) return;
  RunPass(protocol, database::FileOpeners::SvTrnSI(year), IndexPass::HistoryFile);
}

}  // namespace si::schema
