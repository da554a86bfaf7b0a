/*
 * Tests of two start-up conversions of a site's AR data. ConvertOutletARCardTables moves every
 * per-outlet old card table, named with a customer code between a fixed prefix and the site code,
 * into the one card table, and drops each table once it has moved. ConvertARSummaryToGroupProduct
 * turns the summary's primary outlet index into a plain one, adds a salesman index, and fills
 * blank product groups with "$General$" in the summary, card and pending tables. It does this only
 * while no "$General$" row exists yet. The fixtures build the old tables through IntegrityWorld's
 * summary database and read the results back through its column and rowCount helpers.
 */
#include "integrity/ar_card_conversion.h"

#include <gtest/gtest.h>

#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "database/layouts/ar_layouts.h"
#include "integrity_world.h"

namespace si::integrity::testing {
namespace {

class ARCardConversion : public IntegrityWorld {
 protected:
  // An old per-outlet table with the copied columns and `rows` rows numbered I1, I2, ...
  void addOldTable(const QString& name, int rows) {
    // Each row gets NumberTRN "I" + k, type 9, a SalesAmount of 100 × k and a date one day later
    // than the row before, so the rows can be told apart on the card.
    dao::Database db = summary();
    dao::TableDef def = db.createTableDef(name);
    def.createField(QStringLiteral("ServerConfirmNumber"), dao::FieldType::Single);
    def.createField(QStringLiteral("DateTRN"), dao::FieldType::Date);
    def.createField(QStringLiteral("NumberTRN"), dao::FieldType::Text, 20);
    def.createField(QStringLiteral("TypeOfTRN"), dao::FieldType::Integer);
    def.createField(QStringLiteral("ReferenceNumber"), dao::FieldType::Text, 20);
    for (const char* amount : {"SalesAmount", "PaymentAmount", "CreditNoteAmount", "DebetNoteAmount", "TaxAmount"})
      def.createField(QString::fromLatin1(amount), dao::FieldType::Double);
    def.createField(QStringLiteral("CreditTerm"), dao::FieldType::Integer);
    ASSERT_TRUE(def.append().ok());
    auto rs = db.openRecordset(name);
    ASSERT_TRUE(rs.ok());
    for (int k = 1; k <= rows; ++k) {
      ASSERT_TRUE(rs->addNew().ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("NumberTRN"), dao::Value::text(QStringLiteral("I%1").arg(k))).ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("TypeOfTRN"), dao::Value::integer(9)).ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("SalesAmount"), dao::Value::dbl(100 * k)).ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("DateTRN"), dao::Value::date(45300 + k)).ok());
      ASSERT_TRUE(rs->update().ok());
    }
  }
};

// The customer code is what follows the prefix, minus the site code when the name ends with it, or
// else minus the last three characters.
TEST(OldCardTableName, CustomerCodeStripsTheSiteCodeOrThreeCharacters) {
  struct Case {
    const char* name;
    const char* site;
    const char* code;
  } cases[] = {
      {"DetailARCardOutletC0012ABC", "ABC", "C0012"},
      {"DetailARCardOutletC0012ABCD", "ABCD", "C0012"},  // a four-character site code
      {"DetailARCardOutletC0012XYZ", "ABCD", "C0012"},   // not ending with it: the last three go
      {"DetailARCardOutletAB", "ABC", ""},               // nothing left: no customer
      {"OldDetailARCardOutletK9ABC", "ABC", "K9"},       // the prefix anywhere in the name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CustomerCodeOfOldCardTable(QString::fromLatin1(c.name), QString::fromLatin1(c.site)),
              QString::fromLatin1(c.code))
        << c.name;
  }
}

// The table with no rows is dropped like the others. The card lists A1's rows before B22's, in
// each table's own order.
TEST_F(ARCardConversion, OldTablesMoveOntoTheCardAndAreDropped) {
  addOldTable(QStringLiteral("DetailARCardOutletA1ABC"), 3);
  addOldTable(QStringLiteral("DetailARCardOutletB22ABC"), 2);
  addOldTable(QStringLiteral("DetailARCardOutletE5ABC"), 0);
  dao::Database db = summary();
  ASSERT_TRUE(ConvertOutletARCardTables(db, site(), wait).ok());

  EXPECT_EQ(column(db, cardTable(), QStringLiteral("CustomerCode")),
            (QStringList{"A1", "A1", "A1", "B22", "B22"}));
  EXPECT_EQ(column(db, cardTable(), QStringLiteral("NumberTRN")), (QStringList{"I1", "I2", "I3", "I1", "I2"}));
  EXPECT_EQ(column(db, cardTable(), QStringLiteral("SalesAmount")),
            (QStringList{"100", "200", "300", "100", "200"}));
  EXPECT_FALSE(*db.tableExists(QStringLiteral("DetailARCardOutletA1ABC")));
  EXPECT_FALSE(*db.tableExists(QStringLiteral("DetailARCardOutletB22ABC")));
  EXPECT_FALSE(*db.tableExists(QStringLiteral("DetailARCardOutletE5ABC")));
  EXPECT_EQ(wait.caption(), QStringLiteral("Wait a momment, establish NetWork..."));

  // A second start-up finds nothing more to move.
  ASSERT_TRUE(ConvertOutletARCardTables(db, site(), wait).ok());
  EXPECT_EQ(rowCount(db, cardTable()), 5);
}

TEST_F(ARCardConversion, WithoutCardTheCardIsMade) {
  // Opening the card file this way leaves it without a card table, so the conversion has to create
  // one.
  auto opened = openers.OpenFileKartuPiutang(1);
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE(ConvertOutletARCardTables(*opened, site(), wait).ok());
  EXPECT_TRUE(*opened->tableExists(cardTable()));
  EXPECT_EQ(wait.caption(), QStringLiteral("Wait a momment, establish NetWork..."));
}

// Tables are handled one at a time. A1 moves and is dropped before B22 fails, and B22's first row,
// which would fit, does not reach the card either.
TEST_F(ARCardConversion, ATableThatFailsStaysWholeAndNothingOfItReachesTheCard) {
  addOldTable(QStringLiteral("DetailARCardOutletA1ABC"), 2);
  addOldTable(QStringLiteral("DetailARCardOutletB22ABC"), 2);
  dao::Database db = summary();
  // The second table's second row holds a NumberTRN that the card below cannot take.
  auto rs = db.openRecordset(QStringLiteral("DetailARCardOutletB22ABC"));
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->moveNext().ok());
  ASSERT_TRUE(rs->edit().ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("NumberTRN"), dao::Value::text(QString(20, QLatin1Char('N')))).ok());
  ASSERT_TRUE(rs->update().ok());
  rs->close();
  // A card whose NumberTRN holds 10 characters.
  ASSERT_TRUE(db.dropTable(cardTable()).ok());
  dao::TableDef narrow = db.createTableDef(cardTable());
  for (const auto& field : database::ARCardLayout().fields) {
    // Every field is copied from ARCardLayout except NumberTRN, which is narrowed to 10 characters
    // so the 20 'N's cannot be stored.
    narrow.createField(field.name, field.type, field.name == QLatin1String("NumberTRN") ? 10 : field.size);
  }
  ASSERT_TRUE(narrow.append().ok());

  // The call reports failure as a whole, even though one table was moved.
  EXPECT_FALSE(ConvertOutletARCardTables(db, site(), wait).ok());
  EXPECT_EQ(column(db, cardTable(), QStringLiteral("CustomerCode")), (QStringList{"A1", "A1"}));
  EXPECT_FALSE(*db.tableExists(QStringLiteral("DetailARCardOutletA1ABC")));
  EXPECT_EQ(rowCount(db, QStringLiteral("DetailARCardOutletB22ABC")), 2);
}

class SummaryConversion : public IntegrityWorld {
 protected:
  // The summary is rebuilt with Ndex as a primary, unique index on OutletCode alone, so before
  // conversion each outlet can have only one row.
  void addPrimarySummary() {
    dao::Database db = summary();
    ASSERT_TRUE(db.dropTable(summaryTable()).ok());
    dao::TableDef def = db.createTableDef(summaryTable());
    for (const auto& field : database::ARSummaryLayout().fields) def.createField(field.name, field.type, field.size);
    ASSERT_TRUE(def.append().ok());
    dao::Index primary = def.createIndex(QStringLiteral("Ndex"));
    primary.primary = true;
    primary.unique = true;
    primary.addField(QStringLiteral("OutletCode"));
    ASSERT_TRUE(def.appendIndex(primary).ok());
  }
  QString pendingSummaryTable() const { return QStringLiteral("PendingARSummaryOutlet") + site(); }
  QString pendingCardTable() const { return QStringLiteral("PendingDetailARCard") + site(); }
  // A pending summary row of an outlet and group (the table made on first use).
  void addPendingSummary(const QString& outlet, const QString& group) {
    dao::Database db = summary();
    (void)database::CreateARSummaryTable(db, pendingSummaryTable());
    auto rs = db.openRecordset(pendingSummaryTable());
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("OutletCode"), dao::Value::text(outlet)).ok());
    // An empty group is left unset, so the row holds a null rather than a blank.
    if (!group.isEmpty()) {
      ASSERT_TRUE(rs->setValue(QStringLiteral("GroupProductCode"), dao::Value::text(group)).ok());
    }
    ASSERT_TRUE(rs->setValue(QStringLiteral("CreditNoteAmount"), dao::Value::dbl(40)).ok());
    ASSERT_TRUE(rs->update().ok());
  }
};

TEST_F(SummaryConversion, PrimaryIndexBecomesPlainGroupsFilledAndSalesmanIndexAdded) {
  addPrimarySummary();
  // A blank " " and an empty group are both filled with "$General$", while G1 is left as it is.
  // This holds in all four tables.
  addSummary({QStringLiteral("O1"), {}, QStringLiteral("S1"), QStringLiteral(" ")});
  addSummary({QStringLiteral("O2"), {}, QStringLiteral("S1"), QStringLiteral("G1")});
  addCard({QStringLiteral("O1"), QStringLiteral("I1"), QString()});
  addCard({QStringLiteral("O2"), QStringLiteral("I2"), QStringLiteral("G1")});
  // Credit notes held as pending before the site had product groups, and one since.
  addPending({QStringLiteral("O1"), QStringLiteral("PCN1"), QString(), 12});
  addPending({QStringLiteral("O2"), QStringLiteral("PCN2"), QStringLiteral("G1"), 12});
  addPendingSummary(QStringLiteral("O1"), QString());
  addPendingSummary(QStringLiteral("O2"), QStringLiteral("G1"));
  dao::Database db = summary();
  ASSERT_TRUE(ConvertARSummaryToGroupProduct(db, site()).ok());

  auto def = db.tableDef(summaryTable());
  ASSERT_TRUE(def.ok());
  ASSERT_TRUE(def->index(QStringLiteral("Ndex")));
  EXPECT_FALSE(def->index(QStringLiteral("Ndex"))->primary);
  ASSERT_TRUE(def->index(QStringLiteral("Ndex2")));
  EXPECT_EQ(def->index(QStringLiteral("Ndex2"))->fields.at(0).name, QStringLiteral("SalesmanCode"));
  EXPECT_EQ(column(db, summaryTable(), QStringLiteral("GroupProductCode")), (QStringList{"$General$", "G1"}));
  EXPECT_EQ(column(db, cardTable(), QStringLiteral("GroupProduct")), (QStringList{"$General$", "G1"}));
  EXPECT_EQ(column(db, pendingSummaryTable(), QStringLiteral("GroupProductCode")),
            (QStringList{"$General$", "G1"}));
  EXPECT_EQ(column(db, pendingCardTable(), QStringLiteral("GroupProduct")), (QStringList{"$General$", "G1"}));
  // An outlet may now have a row per product group.
  addSummary({QStringLiteral("O1"), {}, QStringLiteral("S1"), QStringLiteral("G2")});
  EXPECT_EQ(rowCount(db, summaryTable()), 3);
}

// An existing "$General$" row means the conversion has already run, so the blank " " values stay
// as they were.
TEST_F(SummaryConversion, OnceAGeneralRowExistsNothingIsFilled) {
  addSummary({QStringLiteral("O1"), {}, QStringLiteral("S1"), QStringLiteral("$General$")});
  addSummary({QStringLiteral("O2"), {}, QStringLiteral("S1"), QString()});
  addCard({QStringLiteral("O2"), QStringLiteral("I2"), QString()});
  addPending({QStringLiteral("O2"), QStringLiteral("PCN2"), QString(), 12});
  addPendingSummary(QStringLiteral("O2"), QString());
  dao::Database db = summary();
  ASSERT_TRUE(ConvertARSummaryToGroupProduct(db, site()).ok());
  EXPECT_EQ(column(db, summaryTable(), QStringLiteral("GroupProductCode")), (QStringList{"$General$", " "}));
  EXPECT_EQ(column(db, cardTable(), QStringLiteral("GroupProduct")), (QStringList{" "}));
  EXPECT_EQ(column(db, pendingCardTable(), QStringLiteral("GroupProduct")), (QStringList{" "}));
  // The pending summary row was written with no group and stays null, which column shows as
  // "<null>".
  EXPECT_EQ(column(db, pendingSummaryTable(), QStringLiteral("GroupProductCode")), (QStringList{"<null>"}));
}

// A site that never held a credit note as pending has no pending tables: the rest is converted and
// none is made.
TEST_F(SummaryConversion, ASiteWithoutPendingTablesIsConvertedAndGetsNone) {
  addSummary({QStringLiteral("O1"), {}, QStringLiteral("S1"), QString()});
  addCard({QStringLiteral("O1"), QStringLiteral("I1"), QString()});
  dao::Database db = summary();
  ASSERT_TRUE(ConvertARSummaryToGroupProduct(db, site()).ok());
  EXPECT_EQ(column(db, summaryTable(), QStringLiteral("GroupProductCode")), (QStringList{"$General$"}));
  EXPECT_EQ(column(db, cardTable(), QStringLiteral("GroupProduct")), (QStringList{"$General$"}));
  // Neither pending table is created just to be filled.
  EXPECT_FALSE(*db.tableExists(pendingCardTable()));
  EXPECT_FALSE(*db.tableExists(pendingSummaryTable()));
}

// A first installation has no AR summary yet: nothing to convert, which is no failure.
TEST_F(SummaryConversion, WithoutSummaryThereIsNothingToConvertAndNothingIsMade) {
  // The freshly opened file has no summary table, so the call succeeds and still makes none.
  auto opened = openers.OpenFileKartuPiutang(1);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(ConvertARSummaryToGroupProduct(*opened, site()).ok());
  EXPECT_FALSE(*opened->tableExists(summaryTable()));
}

}  // namespace
}  // namespace si::integrity::testing
