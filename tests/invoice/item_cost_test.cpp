/*
 * Checks the item cost rows kept in the summary database, under the per-site itemHPP table name.
 * Posting an invoice writes these rows in smallest units, and ExtraDiscountShare splits an extra
 * discount by each line's share of the invoice. The tests also cover the date-based purge, booking
 * returns against rows, applying a new cost to sales-order rows, and adding the date index to a
 * table of an older layout. Most tests post through the fixture or write rows directly, then read
 * the table back in stored order.
 */
#include <gtest/gtest.h>

#include "dao/open_or_create.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "database/layouts/statistics_layouts.h"
#include "invoice/item_cost_records.h"
#include "invoice_db_fixture.h"
#include "text/day_serial.h"

namespace si::invoice::testing {
namespace {

using ItemCostTest = InvoiceDbTest;

TEST_F(ItemCostTest, RowsInSmallestUnits) {
  TestInvoice invoice = InvoiceWithLines(QStringLiteral("INV/1"), 3);
  // 3 packages of 12 give 36 units; price 120 / 12 = 10 per unit; cost 360 / 36 = 10 per unit.
  TestLine& packed = invoice.lines[0];  // 3 packages of 12 at 120, cost 360
  packed.quantity = 3;
  packed.unitsPerPackage = 12;
  packed.price = 120;
  packed.cogs = 360;
  packed.tax = 10;
  packed.bonusCode = QStringLiteral("B1");
  packed.bonusQuantity = 4;
  // The bonus cost is per bonus unit: 10 / 4 = 2.5, which BonusHPP must show.
  packed.bonusCogs = 10;
  TestLine& nothing = invoice.lines[1];  // no quantity, no bonus goods
  nothing.quantity = 0;
  // With no quantity, the cost of 50 cannot be divided per unit, so ItemHPP must come out 0.
  nothing.cogs = 50;
  TestLine& noDivisor = invoice.lines[2];
  // A divisor of 0 gives a unit price of 0.
  noDivisor.unitsPerPackage = 0;
  noDivisor.price = 10;
  postInvoice(invoice);

  dao::Database db = summary();
  const auto rows = ReadRows(db, itemHPP());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(NumberIn(rows[0], "InvoiceQty"), 36);
  EXPECT_EQ(NumberIn(rows[0], "InvoicePrice"), 10);
  EXPECT_EQ(NumberIn(rows[0], "ItemHPP"), 10);
  EXPECT_EQ(NumberIn(rows[0], "InvoiceTax"), 10);
  EXPECT_EQ(NumberIn(rows[0], "BonusHPP"), 2.5);
  EXPECT_EQ(TextIn(rows[0], "BonusCode"), "B1");
  EXPECT_EQ(TextIn(rows[0], "BonusSmallestUnit"), "BOX");
  EXPECT_EQ(TextIn(rows[0], "SmallestUnit"), "PCS");
  EXPECT_EQ(TextIn(rows[0], "OutletCode"), "OUT1");
  EXPECT_EQ(NumberIn(rows[0], "ReturnQty"), 0);
  EXPECT_EQ(NumberIn(rows[1], "InvoiceQty"), 0);
  EXPECT_EQ(NumberIn(rows[1], "ItemHPP"), 0);
  EXPECT_EQ(NumberIn(rows[1], "BonusHPP"), 0);
  // A line without bonus goods stores two blanks as its bonus code and unit, not empty text.
  EXPECT_EQ(TextIn(rows[1], "BonusCode"), "  ");
  EXPECT_EQ(TextIn(rows[1], "BonusSmallestUnit"), "  ");
  EXPECT_EQ(NumberIn(rows[2], "InvoicePrice"), 0);
}

TEST(ExtraDiscountShareTest, Table) {
  struct Case {
    double line, invoice, extra, expected;
  };
  // The share is extra * line / invoice to 4 decimals: 100 / 400 * 10 = 2.5, and 1 / 3 * 1 =
  // 0.3333.
  const Case cases[] = {
      {100, 400, 10, 2.5}, {300, 400, 10, 7.5},
      {100, 400, 0, 0},    {0, 0, 10, 0},           // an invoice without gross shares nothing
      {1, 3, 1, 0.3333},   {1, 16, 0.001, 0.0001},  // 0.0000625 to 4 decimals
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ExtraDiscountShare(c.line, c.invoice, c.extra), c.expected)
        << c.line << "/" << c.invoice;
  }
}

TEST_F(ItemCostTest, ThePurgeKeeps240DaysBackOfTheComputersDate) {
  // The limit is counted from the fixture clock's date (5 March), not from the working date of the
  // invoices.
  const double today = text::DayNumber(now.date());
  struct Case {
    const char* number;
    double date;
    bool kept;
  };
  // Day 240 back is kept at any time of day, while day 241 is purged even at 0.99 of the day, so
  // the cut falls on whole days.
  const Case cases[] = {
      {"D-240", today - 240, true},  {"D-240-NOON", today - 240 + 0.5, true},
      {"D-241", today - 241, false}, {"D-241-LATE", today - 241 + 0.99, false},
      {"TODAY", today, true},
  };
  for (const Case& c : cases) {
    TestInvoice invoice = InvoiceWithLines(QLatin1String(c.number), 1);
    invoice.date = c.date;
    postInvoice(invoice);
  }
  // A row without a date is never purged.
  {
    dao::Database db = summary();
    auto rs = db.openRecordset(itemHPP());
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(
        rs->setValue(QStringLiteral("InvoiceNumber"), dao::Value::text(QStringLiteral("NO-DATE"))).ok());
    ASSERT_TRUE(rs->update().ok());
  }
  // Posting this invoice triggers the purge, which acts on the rows the earlier postings left.
  postInvoice(InvoiceWithLines(QStringLiteral("LAST"), 1));

  dao::Database db = summary();
  QStringList stored;
  for (const StoredRow& row : ReadRows(db, itemHPP())) stored << TextIn(row, "InvoiceNumber");
  for (const Case& c : cases) EXPECT_EQ(stored.contains(QLatin1String(c.number)), c.kept) << c.number;
  EXPECT_TRUE(stored.contains(QStringLiteral("NO-DATE")));
}

// Cost rows made directly, for the return and new-cost operations.
class CostRowsTest : public InvoiceDbTest {
 protected:
  void addRow(const QString& number, const QString& item, double quantity,
              const QString& bonusCode = QStringLiteral("  "), double hpp = 1) {
    dao::Database db = summary();
    auto rs =
        dao::openOrCreate(db, itemHPP(), [&] { return database::CreateItemHPPRecordTable(db, itemHPP()); });
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("InvoiceDate"), dao::Value::date(kWorkingDate)).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("InvoiceNumber"), dao::Value::text(number)).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("ItemCode"), dao::Value::text(item)).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("InvoiceQty"), dao::Value::dbl(quantity)).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("ReturnQty"), dao::Value::dbl(0)).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("FixDiscount"), dao::Value::dbl(8)).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("BonusCode"), dao::Value::text(bonusCode)).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("ItemHPP"), dao::Value::dbl(hpp)).ok());
    ASSERT_TRUE(rs->update().ok());
  }
  // The returned bool reports whether a row matched and was booked; false with an ok result means
  // nothing changed.
  dao::Result<bool> bookReturn(const QString& number, const QString& item, double quantity,
                               const QString& bonusCode = {}, double bonusQuantity = 0,
                               double fixDiscount = 0) {
    InvoiceReturnRecord record;
    record.invoiceNumber = number;
    record.itemCode = item;
    record.quantity = quantity;
    record.bonusCode = bonusCode;
    record.bonusQuantity = bonusQuantity;
    record.fixDiscount = fixDiscount;
    dao::Database db = summary();
    return SaveInvoiceReturn(db, siteCode.trimmed(), record);
  }
  std::vector<StoredRow> rows() {
    dao::Database db = summary();
    return ReadRows(db, itemHPP());
  }
};

TEST_F(CostRowsTest, ReturnsAgainstOneRow) {
  struct Case {
    std::vector<double> returns;
    bool deleted;
    double returned;
  };
  // Each row holds 10; what is left is rounded half to even, so 0.5 gives 0 and 1.5 gives 2, and a
  // row left at 0 is deleted.
  const Case cases[] = {
      {{5}, false, 5},
      {{5, 5}, true, 0},
      {{9.6}, true, 0},     // 0.4 left rounds to 0
      {{9.5}, true, 0},     // 0.5 rounds to 0
      {{8.5}, false, 8.5},  // 1.5 rounds to 2
      // The test is on the quantities as summed (0.5000001 left rounds to 1); only the stored sum
      // keeps 6 places.
      {{9.4999999}, false, 9.5},
      {{5, 4.4999999}, false, 9.5},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString number = QStringLiteral("R-%1").arg(++n);
    addRow(number, QStringLiteral("IT"), 10);
    for (double q : c.returns) {
      // Each return passes a fixed discount of 1, which is subtracted from the row's 8, so the
      // expected value is 8 minus the number of returns.
      auto booked = bookReturn(number, QStringLiteral("IT"), q, {}, 0, 1);
      ASSERT_TRUE(booked.ok());
      EXPECT_TRUE(*booked);
    }
    bool found = false;
    for (const StoredRow& row : rows()) {
      if (TextIn(row, "InvoiceNumber") != number) continue;
      found = true;
      EXPECT_EQ(NumberIn(row, "ReturnQty"), c.returned) << number.toStdString();
      EXPECT_EQ(NumberIn(row, "FixDiscount"), 8 - static_cast<double>(c.returns.size()))
          << number.toStdString();
    }
    EXPECT_EQ(found, !c.deleted) << number.toStdString();
  }
}

TEST_F(CostRowsTest, TheBonusCodeTellsRowsApartAndARowWithoutQuantityIsNeverBooked) {
  addRow(QStringLiteral("R'1"), QStringLiteral("IT"), 10, QStringLiteral("B1"));
  addRow(QStringLiteral("R'1"), QStringLiteral("IT"), 10);
  addRow(QStringLiteral("R'1"), QStringLiteral("BONUSONLY"), 0);

  // A blank bonus code matches the row stored with two blanks, not the B1 row.
  auto booked =
      bookReturn(QStringLiteral("R'1"), QStringLiteral("IT"), 2, QString(), 1);  // blank matches "  "
  ASSERT_TRUE(booked.ok());
  EXPECT_TRUE(*booked);
  // Lower case and the quote in the number still find "R'1", so the number is matched without
  // regard to case.
  booked = bookReturn(QStringLiteral("r'1"), QStringLiteral("IT"), 3, QStringLiteral("B1"), 1);
  ASSERT_TRUE(booked.ok());
  EXPECT_TRUE(*booked);
  // The row holds no quantity, so the return is refused even though the item and number match.
  booked = bookReturn(QStringLiteral("R'1"), QStringLiteral("BONUSONLY"), 1, QString(), 5);
  ASSERT_TRUE(booked.ok());
  EXPECT_FALSE(*booked);
  booked = bookReturn(QStringLiteral("R'1"), QStringLiteral("IT"), 1, QStringLiteral("B9"));
  ASSERT_TRUE(booked.ok());
  EXPECT_FALSE(*booked);

  const auto stored = rows();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(NumberIn(stored[0], "ReturnQty"), 3);
  EXPECT_EQ(NumberIn(stored[0], "BonusReturnQty"), 1);
  EXPECT_EQ(NumberIn(stored[1], "ReturnQty"), 2);
  EXPECT_EQ(NumberIn(stored[2], "ReturnQty"), 0);
  // Neither refused return wrote to the row, so its BonusReturnQty is still Null.
  EXPECT_EQ(NumberIn(stored[2], "BonusReturnQty"), -99999);  // Null: never written
}

TEST_F(CostRowsTest, ANewCostReachesTheItemsRowsOfSalesOrders) {
  addRow(QStringLiteral("SI/SO/1"), QStringLiteral("IT"), 1);
  addRow(QStringLiteral("si/so/2"), QStringLiteral("it"), 1);
  addRow(QStringLiteral("SI/1"), QStringLiteral("IT"), 1);
  addRow(QStringLiteral("SI/SO/3"), QStringLiteral("OTHER"), 1);
  // The new cost is stored to two places: 12.3456 becomes 12.35 and 2.125 becomes 2.12.
  for (auto [cost, stored] : {std::pair{12.3456, 12.35}, std::pair{2.125, 2.12}}) {
    dao::Database db = summary();
    auto changed = ApplyNewCOGSForItem(db, siteCode.trimmed(), QStringLiteral("IT"), cost);
    ASSERT_TRUE(changed.ok());
    // Only the two sales-order rows for this item change, matched regardless of case; "SI/1" and
    // the other item keep their cost of 1.
    EXPECT_EQ(*changed, 2);
    const auto r = rows();
    EXPECT_EQ(NumberIn(r[0], "ItemHPP"), stored);
    EXPECT_EQ(NumberIn(r[1], "ItemHPP"), stored);
    EXPECT_EQ(NumberIn(r[2], "ItemHPP"), 1);
    EXPECT_EQ(NumberIn(r[3], "ItemHPP"), 1);
  }
  dao::Database db = summary();
  // A quote in the item code must not break the update; no row matches, so the count is 0.
  auto quoted = ApplyNewCOGSForItem(db, siteCode.trimmed(), QStringLiteral("I'T"), 5);
  ASSERT_TRUE(quoted.ok());
  EXPECT_EQ(*quoted, 0);
}

TEST_F(CostRowsTest, TheDateIndexIsAddedToAnOlderTableOnce) {
  dao::Database db = summary();
  database::TableLayout older = database::ItemHPPRecordLayout();
  // Drops the last index of the current layout to build the older table without the date index.
  older.indexes.pop_back();
  ASSERT_TRUE(database::CreateTable(db, itemHPP(), older).ok());
  EnsureItemHPPDateIndex(db, siteCode.trimmed());
  // The second call finds the index already present and must leave it as it is.
  EnsureItemHPPDateIndex(db, siteCode.trimmed());
  auto def = db.tableDef(itemHPP());
  ASSERT_TRUE(def.ok());
  ASSERT_TRUE(def->index(QStringLiteral("Ndex2")).has_value());
  EXPECT_EQ(def->index(QStringLiteral("Ndex2"))->fields.at(0).name, "InvoiceDate");
}

}  // namespace
}  // namespace si::invoice::testing
