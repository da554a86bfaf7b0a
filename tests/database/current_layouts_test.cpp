#include <gtest/gtest.h>

#include <vector>

#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "database/current_layouts.h"
#include "database/layouts/ar_layouts.h"
#include "database/openers.h"
#include "support/database_fixture.h"

namespace si::database {
namespace {

using Kind = AgedTable;

// A file with an AR card of an older layout, and layouts whose card upgrade adds the one column it
// lacks and counts its runs.
struct CurrentLayoutsTest : ::testing::Test {
  void SetUp() override {
    db = protocol().Open(FileOpeners::SvrSumSI()).value();
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE ") + card + QStringLiteral(" (NumberTRN Text(20))")).ok());
    layouts.set(Kind::ARCard, [this](dao::Database& on, const QString& table) -> dao::Status {
      runs.push_back(table);
      if (fail) return dao::makeError(dao::ErrorCode::IoError, 3051, QStringLiteral("refused"));
      dao::Result<dao::TableDef> def = on.tableDef(table);
      if (!def) return def.error();
      if (def->field(QStringLiteral("PaymentDate"))) return {};
      return on.execute(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN PaymentDate DateTime"));
    });
  }
  OpenProtocol& protocol() { return *f.protocol; }
  bool hasPaymentDate() { return db.tableDef(card).value().field(QStringLiteral("PaymentDate")).has_value(); }

  test::DatabaseFixture f;
  dao::Database db;
  QString card = ARCardTableName(f.protocol->siteSuffix());
  CurrentLayouts layouts;
  std::vector<QString> runs;
  bool fail = false;
};

TEST_F(CurrentLayoutsTest, TheUpgradeRunsOncePerTableAndAgainOnlyWhenTheTableChanged) {
  ASSERT_TRUE(layouts.keep(db, Kind::ARCard, card).ok());
  EXPECT_TRUE(hasPaymentDate());
  ASSERT_TRUE(layouts.keep(db, Kind::ARCard, card).ok());
  // Another handle of the same file: the same table, already current.
  dao::Database again = protocol().Open(FileOpeners::SvrSumSI()).value();
  ASSERT_TRUE(layouts.keep(again, Kind::ARCard, card.toLower()).ok());
  EXPECT_EQ(runs.size(), 1u);

  // Swapped for a copy of an older layout: met again, brought up again.
  ASSERT_TRUE(db.dropTable(card).ok());
  ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE ") + card + QStringLiteral(" (NumberTRN Text(20))")).ok());
  ASSERT_TRUE(layouts.keep(db, Kind::ARCard, card).ok());
  EXPECT_EQ(runs.size(), 2u);
  EXPECT_TRUE(hasPaymentDate());

  // An upgrade rolled back with the transaction it ran in is not taken for done.
  ASSERT_TRUE(db.dropTable(card).ok());
  ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE ") + card + QStringLiteral(" (NumberTRN Text(20))")).ok());
  {
    dao::Result<dao::Transaction> tx = db.beginTransaction();
    ASSERT_TRUE(tx.ok());
    ASSERT_TRUE(layouts.keep(db, Kind::ARCard, card).ok());
    tx->rollback();
  }
  EXPECT_FALSE(hasPaymentDate());
  ASSERT_TRUE(layouts.keep(db, Kind::ARCard, card).ok());
  EXPECT_EQ(runs.size(), 4u);
  EXPECT_TRUE(hasPaymentDate());
}

TEST_F(CurrentLayoutsTest, AFailedUpgradeIsReturnedAndTriedAgainAtTheNextUse) {
  fail = true;
  dao::Status kept = layouts.keep(db, Kind::ARCard, card);
  ASSERT_FALSE(kept.ok());
  EXPECT_EQ(kept.error().description, QStringLiteral("refused"));
  fail = false;
  ASSERT_TRUE(layouts.keep(db, Kind::ARCard, card).ok());
  EXPECT_EQ(runs.size(), 2u);
  EXPECT_TRUE(hasPaymentDate());
}

TEST_F(CurrentLayoutsTest, WhatNeedsNoUpgradeIsLeftAlone) {
  // A missing table: the writer makes it at the current layout.
  ASSERT_TRUE(layouts.keep(db, Kind::ARCard, card + QStringLiteral("Year2024")).ok());
  // A kind without an upgrade.
  ASSERT_TRUE(layouts.keep(db, Kind::ARCardArchive, card).ok());
  // A read-only handle: readers take missing columns as blank.
  OpenOptions readOnly;
  readOnly.readOnly = true;
  dao::Database reader = protocol().Open(FileOpeners::SvrSumSI(), readOnly).value();
  ASSERT_TRUE(layouts.keep(reader, Kind::ARCard, card).ok());
  EXPECT_TRUE(runs.empty());
  EXPECT_FALSE(hasPaymentDate());
}

// The openers hand out SvrSumSI to the AR requests with its four AR tables at the current layout, and
// hold no handle whose tables could not be brought there.
TEST_F(CurrentLayoutsTest, TheSummaryOpenersKeepTheFourARTables) {
  const QString site = f.protocol->siteSuffix();
  for (const QString& table : {PendingARCardTableName(site)}) {
    ASSERT_TRUE(db.execute(QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (NumberTRN Text(20))")).ok());
  }
  CurrentPeriod period;
  FileOpeners openers(*f.protocol, period);
  std::vector<QString> kept;
  for (Kind kind : {Kind::ARCard, Kind::PendingARCard, Kind::ARSummary, Kind::PendingARSummary}) {
    openers.layouts().set(kind, [&](dao::Database&, const QString& table) -> dao::Status {
      kept.push_back(table);
      if (fail) return dao::makeError(dao::ErrorCode::IoError, 3051, QStringLiteral("refused"));
      return {};
    });
  }
  fail = true;
  EXPECT_FALSE(openers.OpenFileKartuPiutang(1).ok());
  EXPECT_FALSE(openers.trn()[1].TrnCurrentDb.isOpen());
  fail = false;
  kept.clear();
  ASSERT_TRUE(openers.OpenFileKartuPiutang(1).ok());
  EXPECT_TRUE(openers.trn()[1].TrnCurrentDb.isOpen());
  // The tables that exist; the summaries are made by their first writer.
  EXPECT_EQ(kept, (std::vector<QString>{card, PendingARCardTableName(site)}));
  ASSERT_TRUE(openers.OpenFileKartuPiutangInvOnly(1).ok());
  ASSERT_TRUE(openers.OpenFileInvoiceOnline(1).ok());
  EXPECT_EQ(kept.size(), 2u);
}

}  // namespace
}  // namespace si::database
