/*
 * Tests FindGLAccountMapping, which picks the mapping row that applies to a transaction type,
 * warehouse, principal, group and item. The rows and the chart accounts are loaded into a GLChart
 * first. The cases cover the order of levels, rows without accounts that either fall to the next
 * level or end the search, rows for every warehouse, per-type start levels and chart checks, and a
 * principal written as "$General$". A last test checks that each slot's values are trimmed and
 * that chart lookups use only the last eight characters of an account.
 */
#include <gtest/gtest.h>

#include "gl/account_mapping.h"

namespace si::gl {
namespace {

// A mapping row whose slot 1 (and, for the key-slot checks, every slot) names the given account.
MappingRow Row(qint16 type, const QString& warehouse, MappingLevel level, const QString& code,
               const QString& account, const QString& journal = QStringLiteral("J")) {
  // Every slot gets the same account and journal. The department is "D" only when there is an
  // account, so a row without accounts is blank in every slot.
  MappingRow row;
  row.type = type;
  row.warehouse = warehouse;
  row.level = static_cast<qint16>(level);
  row.code = code;
  for (int i = 0; i < kMappingSlots; ++i) {
    row.account[i] = account;
    row.dept[i] = account.isEmpty() ? QString() : QStringLiteral("D");
    row.journal[i] = journal;
  }
  return row;
}

// 20 blanks: the warehouse code of rows that apply to every warehouse.
const QString kAll(20, QLatin1Char(' '));

struct Call {
  qint16 type;
  QString warehouse, principal, group, item;
};

// Which account slot 1 of the result holds ("" for nothing found).
QString Found(const GLChart& chart, const Call& c) {
  // Compares only slot 1; an empty string means no row was found.
  return FindGLAccountMapping(chart, c.type, c.warehouse, c.principal, c.group, c.item).account[0];
}

TEST(FindGLAccountMapping, LevelsStartLevelsAndStopRules) {
  struct Case {
    const char* name;
    std::vector<MappingRow> rows;
    std::vector<std::pair<QString, QString>> chart;
    Call call;
    const char* expected;
  };
  const Call line13{13, QStringLiteral("G1"), QStringLiteral("R"), QStringLiteral("P"), QStringLiteral("I")};
  // Traced rules: item code "i" matches item "I", so item codes ignore case. A row without
  // accounts at group or principal level ends the search with "", but at item level the search
  // moves on to the group. For type 24 the chart must hold the slot-7 account. Types 5 and 6 take
  // a general row without any chart check.
  const Case cases[] = {
      {"item level first", {Row(13, "G1", MappingLevel::Group, "P", "GRP"), Row(13, "G1", MappingLevel::Item, "i", "ITM")}, {}, line13, "ITM"},
      {"an item row without accounts falls to the group", {Row(13, "G1", MappingLevel::Item, "I", ""), Row(13, "G1", MappingLevel::Group, "P", "GRP")}, {}, line13, "GRP"},
      {"a group row without accounts ends the look-up", {Row(13, "G1", MappingLevel::Group, "P", ""), Row(13, "G1", MappingLevel::Principal, "R", "PRN"), Row(13, kAll, MappingLevel::Item, "I", "ALL")}, {}, line13, ""},
      {"a principal row without accounts ends the look-up", {Row(13, "G1", MappingLevel::Principal, "R", ""), Row(13, "G1", MappingLevel::General, "", "GEN")}, {{"GEN", "D"}}, line13, ""},
      {"principal, then general with its chart check", {Row(13, "G1", MappingLevel::General, "", "GEN")}, {{"GEN", "D"}}, line13, "GEN"},
      {"a general row whose key account is not in the chart: every warehouse's rows", {Row(13, "G1", MappingLevel::General, "", "GEN"), Row(13, kAll, MappingLevel::Item, "I", "ALL")}, {}, line13, "ALL"},
      {"a general key slot without journal is not used", {Row(13, "G1", MappingLevel::General, "", "GEN", "")}, {{"GEN", "D"}}, line13, ""},
      {"$General$ counts as no principal: type 13 retries the warehouse", {Row(13, "G1", MappingLevel::General, "", "GEN"), Row(13, kAll, MappingLevel::Item, "I", "ALL")}, {{"GEN", "D"}}, {13, "G1", " $General$ ", "", "I"}, "ALL"},
      {"$General$ counts as no principal: type 8 goes to the general level", {Row(8, kAll, MappingLevel::General, "", "GEN")}, {{"GEN", "D"}}, {8, "G1", "$general$", "", "I"}, "GEN"},
      {"type 22 without item finds nothing", {Row(22, kAll, MappingLevel::General, "", "GEN")}, {{"GEN", "D"}}, {22, "G1", "R", "P", ""}, ""},
      {"type 13 without item and warehouse takes the general row", {Row(13, kAll, MappingLevel::General, "", "GEN")}, {{"GEN", "D"}}, {13, "", "R", "P", ""}, "GEN"},
      {"type 24 needs slot 7 in the chart", {Row(24, kAll, MappingLevel::General, "", "GEN")}, {}, {24, "", "R", "P", "X"}, ""},
      {"type 24 with slot 7 in the chart", {Row(24, kAll, MappingLevel::General, "", "GEN")}, {{"GEN", "D"}}, {24, "", "R", "P", "X"}, "GEN"},
      {"types 5 and 6 take a general row unchecked", {Row(5, "G1", MappingLevel::General, "", "GEN")}, {}, {5, "G1", "R", "P", "X"}, "GEN"},
      {"the first of two general rows", {Row(6, "G1", MappingLevel::General, "", "ONE"), Row(6, "G1", MappingLevel::General, "", "TWO")}, {}, {6, "G1", "R", "P", "X"}, "ONE"},
      {"types 2 and 3 start at the group level for every warehouse", {Row(2, "G1", MappingLevel::Group, "P", "OWN"), Row(2, kAll, MappingLevel::Group, "P", "ALL")}, {}, {2, "G1", "", "P", "I"}, "ALL"},
      {"apostrophes are codes like any other", {Row(13, "G'1", MappingLevel::Item, "I'1", "QUOTE")}, {}, {13, "G'1", "R", "P", "I'1"}, "QUOTE"},
  };
  for (const Case& c : cases) {
    GLChart chart;
    // Rows are added in case order, and when two rows fit, the first one added wins.
    for (const MappingRow& row : c.rows) chart.addMapping(row);
    for (const auto& [account, dept] : c.chart) chart.addChartAccount(account, dept);
    EXPECT_EQ(Found(chart, c.call), QLatin1String(c.expected)) << c.name;
  }
}

TEST(FindGLAccountMapping, TakesEverySlotTrimmedAndChecksTheChartByLastEightCharacters) {
  GLChart chart;
  // A general row for every warehouse whose slots start empty, so only slots 1 and 8 are set
  // below.
  MappingRow row = Row(13, kAll, MappingLevel::General, "", "");
  row.account[0] = QStringLiteral(" 1234567890 ");
  row.dept[0] = QStringLiteral(" 01 ");
  row.journal[0] = QStringLiteral("J");
  row.account[7] = QStringLiteral("5101");
  chart.addMapping(row);
  // "34567890" is the last eight characters of "1234567890", so the chart check passes.
  chart.addChartAccount(QStringLiteral("34567890"), QStringLiteral("01"));
  // Type 13 with no item and no warehouse goes straight to the general row.
  const AccountMappingSlots slots = FindGLAccountMapping(chart, 13, QString(), QString(), QString(), QString());
  EXPECT_EQ(slots.account[0], QStringLiteral("1234567890"));
  EXPECT_EQ(slots.dept[0], QStringLiteral("01"));
  EXPECT_EQ(slots.account[7], QStringLiteral("5101"));
  EXPECT_TRUE(slots.account[1].isEmpty());
}

}  // namespace
}  // namespace si::gl
