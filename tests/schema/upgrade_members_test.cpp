/*
 * Checks each schema upgrade member against a table built in the layout before that member, using
 * the summary or history file that SchemaFiles provides. Cases pairs every member with the current
 * layout it completes and a sample table name. Each test makes the old table with OldLayout, adds
 * rows, runs RunUpgrade and then compares the catalog, the cell values and the outcome: Upgraded,
 * Current or NoTable. The tests cover running an upgrade twice, missing and empty tables, columns
 * spelled in another case, a failure just before commit, the item-cost amount, the discount
 * cascade of a detail log, and the range walked by staging members.
 */
#include <gtest/gtest.h>

#include "database/layouts/ar_layouts.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/statistics_layouts.h"
#include "schema/members.h"
#include "schema/schema_files.h"
#include "schema/startup_upgrades.h"

namespace si::schema::test {
namespace {

using database::TableLayout;

// One check: the member to run, the current layout its table should end up matching, and the table
// name it runs on. Both pointers refer to the objects the accessor functions return.
struct MemberCase {
  const UpgradeMember* member;
  const TableLayout* layout;
  QString table;
};

// AR start-up members go on the AR card, except the outlet-type one, which goes on the AR summary.
// Sales-data members are spread over period and year tables with different name prefixes. Staging
// and period-log members choose the header or detail layout per entry.
std::vector<MemberCase> Cases() {
  std::vector<MemberCase> cases;
  for (const UpgradeMember& m : ARStartupMembers()) {
    const bool summary = m.name == QLatin1String("AddOutletTypeToARSummary");
    cases.push_back({&m, summary ? &database::ARSummaryLayout() : &database::ARCardLayout(),
                     summary ? QStringLiteral("ARSummaryOutletABC") : QStringLiteral("DetailARCardABC")});
  }
  // The payment columns are checked on the live card and again on a year archive of it, so both
  // layouts are covered.
  cases.push_back({&PaymentColumnsMember(), &database::ARCardLayout(), QStringLiteral("DetailARCardABC")});
  cases.push_back(
      {&PaymentColumnsMember(), &database::ARCardArchiveLayout(), QStringLiteral("DetailARCardABCYear2026")});
  cases.push_back({&BonusColumnsPeriodMember(), &database::SalesDataPeriodLayout(),
                   QStringLiteral("GeoSalesDataPeriod20260302")});
  cases.push_back({&OtherFixDiscountColumnsPeriodMember(), &database::SalesDataPeriodLayout(),
                   QStringLiteral("MPSalesDataPeriod20260302")});
  cases.push_back({&BonusColumnsYearMember(), &database::SalesDataYearLayout(),
                   QStringLiteral("GroupSalesDataPeriod2026")});
  cases.push_back({&OtherFixDiscountColumnsYearMember(), &database::SalesDataYearLayout(),
                   QStringLiteral("ALLSalesDataPeriod2026")});
  cases.push_back({&ItemCostMember(), &database::ItemHPPRecordLayout(), QStringLiteral("ItemHPPRecordABC")});
  for (const StagingMember& m : StagingMembers()) {
    // A staging member counts as a header table when its prefix contains "Header". The table name
    // is that prefix with table number 3.
    const bool header = m.prefix.contains(QLatin1String("Header"));
    cases.push_back({&m.member, header ? &database::InvoiceHeaderLayout() : &database::InvoiceDetailLayout(),
                     m.prefix + QStringLiteral("3")});
  }
  for (const PeriodLogMember& m : PeriodLogMembersBeforeRecalculation()) {
    cases.push_back({&m.member,
                     m.header ? &database::InvoiceHeaderLayout() : &database::InvoiceDetailLayout(),
                     m.header ? QStringLiteral("InvoiceHeaderLogFilePeriod20260302ABC")
                              : QStringLiteral("InvoiceDetailsLogFilePeriod20260302ABC")});
  }
  cases.push_back({&SecondDateMember().member, &database::InvoiceHeaderLayout(),
                   QStringLiteral("InvoiceHeaderLogFilePeriod20260302ABC")});
  cases.push_back({&UserIdCallsByMember(), &database::InvoiceHeaderLayout(),
                   QStringLiteral("InvoiceHeaderLogFilePeriod20260302ABC")});
  return cases;
}

// Each test gets a fresh SchemaFiles, so tables made in one test are not there in the next.
class UpgradeMemberTest : public ::testing::Test {
 protected:
  SchemaFiles files;
};

// Each member on a table of the older layout with rows: afterwards the catalog holds its columns, with
// the types of its statements, and its indexes; every row holds its fill; a second run changes nothing.
TEST_F(UpgradeMemberTest, EveryMemberBringsAnOldTableToTheCurrentLayoutOnce) {
  // All cases share one database. Several use the same table name (DetailARCardABC), so each case
  // drops its table at the end.
  dao::Database db = files.summary();
  for (const MemberCase& c : Cases()) {
    SCOPED_TRACE(c.member->name.toStdString() + " on " + c.table.toStdString());
    const TableLayout old = OldLayout(*c.layout, {c.member});
    ASSERT_TRUE(database::CreateTable(db, c.table, old).ok());
    // Three rows, so the fills are checked on rows that existed before the columns did.
    AddRows(db, c.table, 3);

    dao::Result<UpgradeOutcome> first = RunUpgrade(db, c.table, *c.member);
    ASSERT_TRUE(first.ok()) << first.error().description.toStdString();
    EXPECT_EQ(*first, UpgradeOutcome::Upgraded);

    dao::Result<dao::TableDef> def = db.tableDef(c.table);
    ASSERT_TRUE(def.ok());
    for (const MemberColumn& column : c.member->columns) {
      const std::optional<dao::Field> field = def->field(column.name);
      ASSERT_TRUE(field.has_value()) << column.name.toStdString();
      // The column's statement gives the declared type. Size is compared only for text columns.
      const auto [type, size] = DeclaredType(column.statement);
      EXPECT_EQ(field->type, type) << column.name.toStdString();
      if (type == dao::FieldType::Text) { EXPECT_EQ(field->size, size) << column.name.toStdString(); }
      // Only constant fills have a value that can be known here, so other kinds of fill are not
      // checked.
      if (column.fill.kind != Fill::Kind::Constant) continue;
      for (const dao::Value& v : ColumnValues(db, c.table, column.name)) {
        // A Null cell reads as "Null", so an unfilled cell fails unless the constant itself reads
        // that way.
        EXPECT_EQ(v.toTextOr(QStringLiteral("Null")), column.fill.constant.toTextOr())
            << column.name.toStdString();
      }
    }
    for (const database::IndexDef& index : c.member->indexes) {
      const std::optional<dao::Index> found = def->index(index.name);
      ASSERT_TRUE(found.has_value()) << index.name.toStdString();
      // Every index of a member is expected to cover a single column, the one named in its
      // definition.
      ASSERT_EQ(found->fields.size(), 1u);
      EXPECT_EQ(found->fields.front().name, index.column);
    }

    // The shape taken after the first run must survive the second run, which has to report Current
    // and change nothing.
    const TableShape upgraded = ShapeOf(db, c.table);
    dao::Result<UpgradeOutcome> second = RunUpgrade(db, c.table, *c.member);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, UpgradeOutcome::Current);
    EXPECT_EQ(ShapeOf(db, c.table), upgraded);
    ASSERT_TRUE(db.dropTable(c.table).ok());
  }
}

TEST_F(UpgradeMemberTest, AMissingTableIsNotCreatedAndAnEmptyTableGetsColumnsAndIndexesOnly) {
  dao::Database db = files.summary();
  // Entry 1 of the start-up members is the one that adds GiroDueDate with index Ndex10, as the
  // assertions below show.
  const UpgradeMember& giro = ARStartupMembers()[1];
  // With no table at all the result is NoTable, and the next line checks that no table was
  // created.
  dao::Result<UpgradeOutcome> missing = RunUpgrade(db, QStringLiteral("DetailARCardABC"), giro);
  ASSERT_TRUE(missing.ok());
  EXPECT_EQ(*missing, UpgradeOutcome::NoTable);
  EXPECT_FALSE(*db.tableExists(QStringLiteral("DetailARCardABC")));

  // An empty table in the old layout still gets columns and indexes; there are no rows to fill.
  ASSERT_TRUE(database::CreateTable(db, QStringLiteral("DetailARCardABC"),
                                    OldLayout(database::ARCardLayout(), {&giro}))
                  .ok());
  ASSERT_EQ(*RunUpgrade(db, QStringLiteral("DetailARCardABC"), giro), UpgradeOutcome::Upgraded);
  const TableShape shape = ShapeOf(db, QStringLiteral("DetailARCardABC"));
  EXPECT_TRUE(shape.rows.isEmpty());
  EXPECT_TRUE(shape.fields.join(QLatin1Char(',')).contains(QLatin1String("GiroDueDate Date")));
  EXPECT_TRUE(shape.indexes.contains(QStringLiteral("Ndex10 GiroDueDate")));
}

// The columns present under another spelling count; a member adds only what is missing, whether or
// not its probe column is there, and fills only empty cells.
TEST_F(UpgradeMemberTest, PresentColumnsInAnyCaseCountAndStoredValuesStay) {
  dao::Database db = files.history();
  const QString table = QStringLiteral("OutletTypeSalesDataPeriod20260302");
  const UpgradeMember& bonus = BonusColumnsPeriodMember();
  TableLayout old = OldLayout(database::SalesDataPeriodLayout(), {&bonus});
  // Two of the member's columns already exist, spelled BONUSVALUE and percentDISCOUNT. They must
  // count as present, so only the other four are added.
  old.fields.push_back(database::fields::Double(QStringLiteral("BONUSVALUE")));
  old.fields.push_back(database::fields::Double(QStringLiteral("percentDISCOUNT")));
  ASSERT_TRUE(database::CreateTable(db, table, old).ok());
  // The first row holds 7.5 in the existing column and the second row leaves it empty. After the
  // upgrade the 7.5 stays and only the empty cell gets its fill of 0.
  AddRows(db, table, 1, {{QStringLiteral("BONUSVALUE"), dao::Value::dbl(7.5)}});
  AddRows(db, table, 1);

  ASSERT_EQ(*RunUpgrade(db, table, bonus), UpgradeOutcome::Upgraded);
  dao::Result<dao::TableDef> def = db.tableDef(table);
  ASSERT_TRUE(def.ok());
  EXPECT_EQ(def->fields().size(), old.fields.size() + 4);  // the four missing, no second BonusValue
  // The lookup by "BonusValue" finds the column stored as BONUSVALUE.
  const std::vector<dao::Value> bonusValues = ColumnValues(db, table, QStringLiteral("BonusValue"));
  ASSERT_EQ(bonusValues.size(), 2u);
  EXPECT_EQ(bonusValues[0].toDoubleOr(-1), 7.5);
  EXPECT_EQ(bonusValues[1].toDoubleOr(-1), 0);
  for (const dao::Value& v : ColumnValues(db, table, QStringLiteral("FixDiscount")))
    EXPECT_EQ(v.toDoubleOr(-1), 0);

  // All columns present, spelled in capitals: nothing to do.
  const QString current = QStringLiteral("ALLSalesDataPeriod20260302");
  TableLayout capitals = OldLayout(database::SalesDataPeriodLayout(), {&bonus});
  // Every member column is added in capitals, so nothing is missing and the outcome must be
  // Current with the shape unchanged.
  for (const MemberColumn& column : bonus.columns)
    capitals.fields.push_back(database::fields::Double(column.name.toUpper()));
  ASSERT_TRUE(database::CreateTable(db, current, capitals).ok());
  AddRows(db, current, 2);
  const TableShape before = ShapeOf(db, current);
  EXPECT_EQ(*RunUpgrade(db, current, bonus), UpgradeOutcome::Current);
  EXPECT_EQ(ShapeOf(db, current), before);
}

// An upgrade interrupted before its commit leaves the table as it was; the next run does it whole.
TEST_F(UpgradeMemberTest, AFailureBeforeTheEndLeavesTheOldTableAndTheNextRunCompletesIt) {
  dao::Database db = files.summary();
  const UpgradeMember& giro = ARStartupMembers()[1];
  const QString table = QStringLiteral("DetailARCardABC");
  ASSERT_TRUE(database::CreateTable(db, table, OldLayout(database::ARCardLayout(), {&giro})).ok());
  AddRows(db, table, 4);
  const TableShape old = ShapeOf(db, table);

  UpgradeOptions failing;
  // The beforeCommit hook returns an I/O error, so the run fails after its work but before the
  // commit. The shape compared next shows that the work was undone.
  failing.beforeCommit = [] { return dao::Status(dao::makeError(dao::ErrorCode::IoError)); };
  EXPECT_FALSE(RunUpgrade(db, table, giro, failing).ok());
  EXPECT_EQ(ShapeOf(db, table), old);

  // A plain run afterwards does the whole upgrade, and all four rows get a GiroNumber of " ".
  ASSERT_EQ(*RunUpgrade(db, table, giro), UpgradeOutcome::Upgraded);
  for (const dao::Value& v : ColumnValues(db, table, QStringLiteral("GiroNumber")))
    EXPECT_EQ(v.toTextOr(), " ");
}

TEST_F(UpgradeMemberTest, TheItemCostUpgradeComputesThePercentDiscountAmount) {
  struct Row {
    dao::Value price, tax, qty, discount;
    double expected;
  };
  // The expected amounts fit price / (1 + tax/100) * qty * discount / 100. For the first row that
  // is 100 / 1.25 = 80, times 10 is 800, and 5 % of that is 40. The second row comes to 60 in
  // exact arithmetic, but the comparison is exact, so the double result 59.99999999999999 is
  // expected. A tax of -100 makes the divisor 0, which gives 0, and a Null tax counts as 0 %: 110
  // * 1 * 10 % = 11.
  const std::vector<Row> rows = {
      {dao::Value::dbl(100), dao::Value::dbl(25), dao::Value::dbl(10), dao::Value::dbl(5), 40},
      {dao::Value::dbl(110), dao::Value::dbl(10), dao::Value::dbl(12), dao::Value::dbl(5), 59.99999999999999},
      {dao::Value::dbl(110), dao::Value::dbl(10), dao::Value::dbl(12), dao::Value::dbl(0), 0},
      {dao::Value::dbl(110), dao::Value::dbl(-100), dao::Value::dbl(12), dao::Value::dbl(5),
       0},                                                                                // no tax divisor
      {dao::Value(), dao::Value::dbl(10), dao::Value::dbl(12), dao::Value::dbl(5), 0},    // Null price
      {dao::Value::dbl(110), dao::Value(), dao::Value::dbl(1), dao::Value::dbl(10), 11},  // Null tax: 0 %
  };
  dao::Database db = files.summary();
  const QString table = QStringLiteral("ItemHPPRecordABC");
  ASSERT_TRUE(
      database::CreateTable(db, table, OldLayout(database::ItemHPPRecordLayout(), {&ItemCostMember()})).ok());
  for (const Row& r : rows) {
    AddRows(db, table, 1,
            {{QStringLiteral("InvoicePrice"), r.price},
             {QStringLiteral("InvoiceTax"), r.tax},
             {QStringLiteral("InvoiceQty"), r.qty},
             {QStringLiteral("PersenDiscount"), r.discount}});
  }
  // The table argument is empty; the upgrade named here is still expected to reach
  // ItemHPPRecordABC.
  RunStartupUpgrade(*files.protocol, QStringLiteral("AddDiscountColumnsToItemHPPRecord"), QString());
  const std::vector<dao::Value> amounts = ColumnValues(db, table, QStringLiteral("PercentDiscountValue"));
  // Amounts are matched to rows by position, in the order the rows were added.
  ASSERT_EQ(amounts.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(amounts[i].toDoubleOr(-1), rows[i].expected) << "row " << i;
  }
}

TEST_F(UpgradeMemberTest, TheDiscountUpgradeOfADetailLogMakesTheRateTheFirstOfTheCascade) {
  dao::Database db = files.history();
  const QString table = QStringLiteral("InvoiceDetailsLogFilePeriod20260302ABC");
  // The index into the period-log members is guarded by the name check on the next line.
  const UpgradeMember& disc = PeriodLogMembersBeforeRecalculation()[5].member;
  ASSERT_EQ(disc.name, QStringLiteral("AddDiscColumnsToDetailLog"));
  // An older log that already holds the amounts of the line but no cascade.
  TableLayout old = OldLayout(database::InvoiceDetailLayout(), {&disc});
  // The old log already has PersenDiscountValue and TaxValue. The final checks show that their
  // stored 3.25 and 1.5 are kept, not refilled.
  old.fields.push_back(database::fields::Double(QStringLiteral("PersenDiscountValue")));
  old.fields.push_back(database::fields::Double(QStringLiteral("TaxValue")));
  ASSERT_TRUE(database::CreateTable(db, table, old).ok());
  AddRows(db, table, 1,
          {{QStringLiteral("PersenDiscount"), dao::Value::dbl(12.5)},
           {QStringLiteral("PersenDiscountValue"), dao::Value::dbl(3.25)},
           {QStringLiteral("TaxValue"), dao::Value::dbl(1.5)}});

  ASSERT_EQ(*RunUpgrade(db, table, disc), UpgradeOutcome::Upgraded);
  dao::Result<dao::Recordset> rs = db.openRecordset(table);
  ASSERT_TRUE(rs.ok());
  // A Null cell reads as -1, so every comparison below also fails on an unfilled column.
  const auto number = [&](const QString& name) { return rs->value(name)->toDoubleOr(-1); };
  // The old single rate 12.5 becomes Disc1, and Disc2 to Disc16 are 0.
  EXPECT_EQ(number(QStringLiteral("Disc1")), 12.5);
  for (int k = 2; k <= 16; ++k) EXPECT_EQ(number(QStringLiteral("Disc%1").arg(k)), 0) << k;
  EXPECT_EQ(number(QStringLiteral("DiscountBeforeTaxMethod")), 1);
  EXPECT_EQ(number(QStringLiteral("IncrementalMethod")), 0);
  EXPECT_EQ(number(QStringLiteral("ProtectProgram")), 0);
  EXPECT_EQ(number(QStringLiteral("InvoiceIncludeBonus")), 0);
  EXPECT_EQ(number(QStringLiteral("PersenDiscountValue")), 3.25);
  EXPECT_EQ(number(QStringLiteral("TaxValue")), 1.5);
}

// The staging members walk their range of table numbers and stop at the first missing one.
TEST_F(UpgradeMemberTest, StagingUpgradesStopAtTheFirstMissingTable) {
  dao::Database db = files.summary();
  // Both members' columns are left out of the old layout, but only the first member is run.
  // BonusValue belongs to it.
  const StagingMember& bonus = StagingMembers()[0];
  const StagingMember& groupNames = StagingMembers()[4];
  const TableLayout old = OldLayout(database::InvoiceDetailLayout(), {&bonus.member, &groupNames.member});
  // Table 5 is skipped, so tables 0 to 4 form an unbroken run, while 6 and 25 lie beyond the gap.
  for (int n : {0, 1, 2, 3, 4, 6, 25}) {
    ASSERT_TRUE(database::CreateTable(db, QStringLiteral("tmpInvoiceDetail%1").arg(n), old).ok());
  }
  RunStagingUpgrade(db, bonus.member.name);
  for (int n : {0, 1, 2, 3, 4, 6, 25}) {
    // Only the tables before the first missing number are upgraded; 6 and 25 keep the old layout.
    const bool upgraded = n < 5;
    EXPECT_EQ(db.tableDef(QStringLiteral("tmpInvoiceDetail%1").arg(n))
                  ->field(QStringLiteral("BonusValue"))
                  .has_value(),
              upgraded)
        << n;
  }
  // The walk does not create the missing table it stops at.
  EXPECT_FALSE(*db.tableExists(QStringLiteral("tmpInvoiceDetail5")));
}

}  // namespace
}  // namespace si::schema::test
