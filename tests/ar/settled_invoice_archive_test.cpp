/*
 * Tests the functions that move a settled invoice's rows from an AR card table in the summary
 * database into a per-year archive table in the history database. The fixture fills the card with
 * three rows of invoice INV1 for customer C'1 under confirmation number 100, plus three rows that
 * each differ in one key. Each test passes an ArchiveFiles (summary, history, year, working date,
 * optional layouts) to one archive function and reads both tables back whole. One parameterized
 * test holds all four archive members to the same row mapping; they differ only in the payment
 * left on the invoice row. The other tests cover extra rows, odd amounts, failure, rollback, year
 * choice and layout upgrades.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ar/ar_files.h"
#include "ar/ar_tables.h"
#include "ar/settled_invoice_archive.h"
#include "dao/query.h"
#include "dao/tabledef.h"
#include "database/current_layouts.h"
#include "database/layouts/ar_layouts.h"

namespace si::ar::test {
namespace {

// A default dao::Value: the expected reading of every archive column that a moved row leaves
// unset.
const dao::Value kNull;

// An AR card holding one settled invoice of customer C'1 (confirmation number 100: the invoice row and
// two payments booked against it) and rows of other invoices that must stay.
struct ArchiveFixture : ::testing::Test {
  // Supplies the summary and history databases, site, period, openers and working date that every
  // test uses.
  ARFiles files;
  // Derived from the site when the fixture is built, before SetUp creates the table under this
  // name.
  QString card = ARCardTableName(files.site);

  // After SetUp the card holds six rows. The three of confirmation 100 / INV1 / C'1 are inserted
  // with DateTRN 45020, 45000, 45010. The tests treat the TypeOfTRN 9 row as the invoice and the
  // two TypeOfTRN 13 rows as its payments.
  void SetUp() override {
    // A fatal assertion here ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(database::CreateARCardTable(files.summary, card).ok());
    // Out of date order on purpose: the archive receives them by DateTRN.
    addCardRow({{"NumberTRN", T("INV1")},
                {"TypeOfTRN", I(13)},
                {"DateTRN", dao::Value::date(45020)},
                {"SalesAmount", D(0)},
                {"TaxAmount", D(0)},
                {"PaymentAmount", D(500)},
                {"DocumentName", T("CASH")},
                {"PaymentDate", dao::Value::date(45020)}});
    // The invoice row and the only one with CreditTerm and ReferenceNumber; it becomes the first
    // archived row (date 45000).
    addCardRow({{"NumberTRN", T("INV1")},
                {"TypeOfTRN", I(9)},
                {"DateTRN", dao::Value::date(45000)},
                {"SalesAmount", D(1000)},
                {"TaxAmount", D(100)},
                {"PaymentAmount", D(1100)},
                {"CreditTerm", I(30)},
                {"ReferenceNumber", T("REF1")}});
    // PaymentDate 45011 differs from DateTRN 45010, so the test can tell that DateTRN lands in
    // DateInv and PaymentDate in its own column.
    addCardRow({{"NumberTRN", T("INV1")},
                {"TypeOfTRN", I(13)},
                {"DateTRN", dao::Value::date(45010)},
                {"SalesAmount", D(0)},
                {"TaxAmount", D(0)},
                {"PaymentAmount", D(600)},
                {"DocumentName", T("GIRO1")},
                {"DocumentNote", T("N")},
                {"PaymentDate", dao::Value::date(45011)}});
    // Rows of other invoices: another installment, another number, another customer.
    addCardRow(
        {{"NumberTRN", T("INV1")}, {"ServerConfirmNumber", dao::Value::single(101)}, {"SalesAmount", D(5)}});
    // Differs from the settled invoice only in NumberTRN, so it must stay on the card.
    addCardRow({{"NumberTRN", T("INV2")}, {"SalesAmount", D(6)}});
    // Differs only in CustomerCode; the apostrophe in C'1 also makes the key differ from C2 by
    // quoting alone.
    addCardRow({{"NumberTRN", T("INV1")}, {"CustomerCode", T("C2")}, {"SalesAmount", D(7)}});
  }

  // Opens a fresh recordset for each row and writes the shared keys (confirmation 100, C'1, group
  // GRP) before the given columns, so any column in `columns` overrides a default. A fatal
  // assertion in this void helper returns from the helper only, and the calling test carries on.
  void addCardRow(Columns columns) {
    dao::Result<dao::Recordset> rs = files.summary.openRecordset(card);
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("ServerConfirmNumber"), dao::Value::single(100)).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("CustomerCode"), T("C'1")).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("GroupProduct"), T("GRP")).ok());
    for (const auto& [name, value] : columns)
      ASSERT_TRUE(rs->setValue(QString::fromLatin1(name), value).ok()) << name;
    ASSERT_TRUE(rs->update().ok());
  }

  // Year from the fixture's period, with no layouts, so no table upgrade is attempted unless a
  // test sets target.layouts.
  ArchiveFiles archiveFiles() {
    return {
        files.summary, files.history, ArchiveYearOfPeriod(files.period).value(), ARFiles::kWorkingDate, {}};
  }
  // The default 2026 matches ArchiveYearOfPeriod(files.period), as
  // TheReportMemberArchivesIntoTheWorkingDatesYear asserts.
  QString archiveTable(const QString& year = QStringLiteral("2026")) {
    return ARCardArchiveTableName(card, year);
  }

  // Both readers re-read the whole table on each call, so counts reflect the state after the last
  // archive call.
  std::vector<Row> cardRows() { return ReadRows(files.summary, card); }
  std::vector<Row> archiveRows() { return ReadRows(files.history, archiveTable()); }
};

// One archive member under test. The name becomes the instantiated test's suffix, and the lambda
// hides each member's signature.
struct MemberCase {
  const char* name;
  std::function<dao::Status(ArchiveFiles&, const QString& card)> archive;
  double invoicePayment;  // what the archived invoice row keeps of its payments
};

struct ArchiveMemberTest : ArchiveFixture, ::testing::WithParamInterface<MemberCase> {};

// Checks that one call moves exactly the three rows of the settled invoice in DateTRN order,
// mapping DateTRN→DateInv and NumberTRN→NumberInv and stamping ToDayDate with the working date. A
// second call must then find nothing to move.
TEST_P(ArchiveMemberTest, MovesEveryRowOfTheInvoiceOnceInDateOrder) {
  const MemberCase& c = GetParam();
  const std::size_t cardBefore = cardRows().size();
  ArchiveFiles target = archiveFiles();
  // The same target is reused for the second call below, so both calls see the same year and
  // files.
  dao::Status moved = c.archive(target, card);
  // The error description is printed so a failing member shows the dao message.
  ASSERT_TRUE(moved.ok()) << moved.error().description.toStdString();

  // One expected archive row: its date, five amount columns and the five columns that only some
  // rows carry.
  struct Expected {
    double date;
    double amounts[5];  // sales, tax, payment, credit note, debit note
    dao::Value reference, documentName, documentNote, paymentDate, creditTerm;
  };
  // In ascending date order although the rows were inserted 45020, 45000, 45010. Only the invoice
  // row keeps CreditTerm and the reference; only payment rows keep document name, note and payment
  // date.
  const Expected expected[] = {
      {45000, {1000, 100, c.invoicePayment, 0, 0}, T("REF1"), kNull, kNull, kNull, I(30)},
      {45010, {0, 0, 600, 0, 0}, kNull, T("GIRO1"), T("N"), dao::Value::date(45011), kNull},
      {45020, {0, 0, 500, 0, 0}, kNull, T("CASH"), kNull, dao::Value::date(45020), kNull},
  };
  std::vector<Row> archived = archiveRows();
  // Exactly three: the rows of confirmation 101, INV2 and customer C2 must not be taken.
  ASSERT_EQ(archived.size(), 3u);
  for (std::size_t r = 0; r < archived.size(); ++r) {
    SCOPED_TRACE(r);
    Row& row = archived[r];
    const Expected& e = expected[r];
    EXPECT_EQ(row["ServerConfirmNumber"], dao::Value::single(100));
    // Every row gets the working date, not its own DateTRN.
    EXPECT_EQ(row["ToDayDate"], dao::Value::date(ARFiles::kWorkingDate));
    EXPECT_EQ(row["CustomerCode"], T("C'1"));
    EXPECT_EQ(row["DateInv"], dao::Value::date(e.date));
    EXPECT_EQ(row["NumberInv"], T("INV1"));
    EXPECT_EQ(row["CreditTerm"], e.creditTerm);
    const char* amounts[5] = {"SalesAmount", "TaxAmount", "PaymentAmount", "CreditNoteAmount",
                              "DebetNoteAmount"};
    // The credit and debit note columns are never set on the card, yet they are expected as D(0)
    // rather than kNull.
    for (int a = 0; a < 5; ++a) EXPECT_EQ(row[amounts[a]], D(e.amounts[a])) << amounts[a];
    EXPECT_EQ(row["ReferenceNumber"], e.reference);
    EXPECT_EQ(row["DocumentName"], e.documentName);
    EXPECT_EQ(row["DocumentNote"], e.documentNote);
    EXPECT_EQ(row["PaymentDate"], e.paymentDate);
  }
  // The other invoices stay; a second move finds nothing more.
  EXPECT_EQ(cardRows().size(), cardBefore - 3);
  // Nothing matches any more, yet the call still succeeds, and the archive still holding three
  // rows shows that nothing was copied twice.
  ASSERT_TRUE(c.archive(target, card).ok());
  EXPECT_EQ(archiveRows().size(), 3u);
  EXPECT_EQ(cardRows().size(), cardBefore - 3);
}

// Only ForTRN keeps the invoice's 1100 payment on its archived invoice row; the other three
// members expect 0 there.
INSTANTIATE_TEST_SUITE_P(
    Members, ArchiveMemberTest,
    ::testing::Values(MemberCase{"ForTRN",
                                 [](ArchiveFiles& f, const QString& card) {
                                   return ArchiveSettledInvoiceForTRN(f, card, QStringLiteral("C'1"),
                                                                      QStringLiteral("INV1"), 100);
                                 },
                                 1100},
                      MemberCase{"ForCNToPay",
                                 [](ArchiveFiles& f, const QString& card) {
                                   return ArchiveSettledInvoiceForCNToPay(f, card, QStringLiteral("C'1"),
                                                                          QStringLiteral("INV1"), 100);
                                 },
                                 0},
                      MemberCase{"ForCNUpdate",
                                 [](ArchiveFiles& f, const QString& card) {
                                   return ArchiveSettledInvoiceForCNUpdate(f, card, QStringLiteral("C'1"),
                                                                           QStringLiteral("INV1"), 100);
                                 },
                                 0},
                      MemberCase{"ForReport",
                                 [](ArchiveFiles& f, const QString& card) {
                                   // This member takes the confirmation number as a float.
                                   return ArchiveSettledInvoiceForReport(f, card, QStringLiteral("C'1"),
                                                                         QStringLiteral("INV1"), 100.0f);
                                 },
                                 0}),
    [](const ::testing::TestParamInfo<MemberCase>& info) { return std::string(info.param.name); });

// Adds two TypeOfTRN 12 credit-note rows of the same invoice, one with product group OTHER and one
// with a null group. Both are archived: with dates 45015 and 45016 they fall between the payments
// at 45010 and 45020, hence positions 2 and 3.
TEST_F(ArchiveFixture, RowsOfAnotherProductGroupOrNoneMoveWithTheInvoice) {
  addCardRow({{"NumberTRN", T("INV1")},
              {"TypeOfTRN", I(12)},
              {"DateTRN", dao::Value::date(45015)},
              {"SalesAmount", D(0)},
              {"CreditNoteAmount", D(40)},
              {"GroupProduct", T("OTHER")}});
  addCardRow({{"NumberTRN", T("INV1")},
              {"TypeOfTRN", I(12)},
              {"DateTRN", dao::Value::date(45016)},
              {"SalesAmount", D(0)},
              {"CreditNoteAmount", D(2)},
              {"GroupProduct", kNull}});
  ArchiveFiles target = archiveFiles();
  ASSERT_TRUE(
      ArchiveSettledInvoiceForTRN(target, card, QStringLiteral("C'1"), QStringLiteral("INV1"), 100).ok());
  const std::vector<Row> archived = archiveRows();
  ASSERT_EQ(archived.size(), 5u);
  EXPECT_EQ(archived[2]["CreditNoteAmount"], D(40));
  EXPECT_EQ(archived[3]["CreditNoteAmount"], D(2));
  for (Row row : cardRows())
    EXPECT_NE(row["ServerConfirmNumber"].toDoubleOr(0) == 100 && row["NumberTRN"] == T("INV1") &&
                  row["CustomerCode"] == T("C'1"),
              true);
}

// Runs ForCNToPay on single rows with unusual amounts. Negative sales (-50) keep tax 10 and
// payment 5. Null sales read as 0 but keep tax 3 and payment 7. Zero sales drop tax 3 to 0, and a
// null payment becomes 0.
TEST_F(ArchiveFixture, RowsWithNegativeOrMissingSalesKeepEveryAmountAndZeroSalesKeepNoTax) {
  struct Case {
    dao::Value sales, tax, payment;
    double expected[5];
  };
  const Case cases[] = {
      {D(-50), D(10), D(5), {-50, 10, 5, 0, 0}},
      {kNull, D(3), D(7), {0, 3, 7, 0, 0}},
      {D(0), D(3), kNull, {0, 0, 0, 0, 0}},
  };
  // Each case gets its own confirmation number (500, 501, 502), so each call moves only the row
  // just added.
  int number = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(number);
    addCardRow({{"NumberTRN", T("ODD")},
                {"ServerConfirmNumber", dao::Value::single(number)},
                {"SalesAmount", c.sales},
                {"TaxAmount", c.tax},
                {"PaymentAmount", c.payment}});
    ArchiveFiles target = archiveFiles();
    ASSERT_TRUE(
        ArchiveSettledInvoiceForCNToPay(target, card, QStringLiteral("C'1"), QStringLiteral("ODD"), number)
            .ok());
    // Takes the last archive row, expecting the row moved by this case's call to come after those
    // of earlier cases.
    Row row = archiveRows().back();
    const char* amounts[5] = {"SalesAmount", "TaxAmount", "PaymentAmount", "CreditNoteAmount",
                              "DebetNoteAmount"};
    for (int a = 0; a < 5; ++a) EXPECT_EQ(row[amounts[a]], D(c.expected[a])) << amounts[a];
    ++number;
  }
}

// ForCNUpdate moves a TypeOfTRN 16 invoice row with its credit-note (12) and payment (13) rows.
// The archived invoice row keeps only what its entries do not carry: credit 900 with an 870 entry
// leaves 30. Payment 200 with no payment entry stays 200, and a debit of 50 with no entries stays
// 50.
TEST_F(ArchiveFixture, TheNoteAndReportMembersKeepOnTheInvoiceRowWhatItsEntriesDoNotCarry) {
  struct Case {
    const char* what;
    double onRow[3];                   // the invoice row's payment, credit note, debit note
    std::vector<double> entryCredits;  // its note rows
    std::vector<double> entryPayments;
    double archived[3];
  };
  const Case cases[] = {
      {"its own paid and credited amounts", {200, 900, 0}, {870}, {}, {200, 30, 0}},
      {"a debit note no row carries", {0, 0, 50}, {}, {}, {0, 0, 50}},
      {"the same amounts added in another order", {0.3, 0, 0}, {}, {0.1, 0.2}, {0, 0, 0}},
  };
  // Confirmation numbers 600, 601 and 602 keep each case's rows apart in the shared card and
  // archive tables.
  int number = 600;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const dao::Value confirm = dao::Value::single(number);
    addCardRow({{"NumberTRN", T("AD1")},
                {"ServerConfirmNumber", confirm},
                {"TypeOfTRN", I(16)},
                {"SalesAmount", D(1000)},
                {"TaxAmount", D(100)},
                {"PaymentAmount", D(c.onRow[0])},
                {"CreditNoteAmount", D(c.onRow[1])},
                {"DebetNoteAmount", D(c.onRow[2])}});
    for (double credit : c.entryCredits) {
      addCardRow({{"NumberTRN", T("AD1")},
                  {"ServerConfirmNumber", confirm},
                  {"TypeOfTRN", I(12)},
                  {"SalesAmount", D(0)},
                  {"CreditNoteAmount", D(credit)}});
    }
    for (double payment : c.entryPayments) {
      addCardRow({{"NumberTRN", T("AD1")},
                  {"ServerConfirmNumber", confirm},
                  {"TypeOfTRN", I(13)},
                  {"SalesAmount", D(0)},
                  {"PaymentAmount", D(payment)}});
    }
    ArchiveFiles target = archiveFiles();
    ASSERT_TRUE(
        ArchiveSettledInvoiceForCNUpdate(target, card, QStringLiteral("C'1"), QStringLiteral("AD1"), number).ok());
    // Filters by confirmation because earlier cases' rows are already in the same archive table.
    std::vector<Row> archived;
    for (const Row& row : archiveRows())
      if (row["ServerConfirmNumber"] == confirm) archived.push_back(row);
    // Every entry row is archived along with the invoice row.
    ASSERT_EQ(archived.size(), 1 + c.entryCredits.size() + c.entryPayments.size());
    // The first filtered row is taken as the invoice row, the first of the case's rows added to
    // the card.
    Row& invoice = archived[0];
    EXPECT_EQ(invoice["SalesAmount"], D(1000));
    EXPECT_EQ(invoice["PaymentAmount"], D(c.archived[0]));
    EXPECT_EQ(invoice["CreditNoteAmount"], D(c.archived[1]));
    EXPECT_EQ(invoice["DebetNoteAmount"], D(c.archived[2]));
    ++number;
  }
}

// The archive table exists before the call, so the move writes into its Text(4) DocumentName,
// which cannot hold the five-character GIRO1. The call must fail with FieldTooSmall, the card must
// equal its earlier snapshot, and the archive must be empty, so rows written before the failing
// one are undone too.
TEST_F(ArchiveFixture, AFailedRowLeavesTheCardAndTheArchiveAsTheyWere) {
  // An archive table whose DocumentName cannot hold "GIRO1": the invoice row and the first payment
  // row would fit, the second payment row does not.
  ASSERT_TRUE(
      files.history
          .execute(QStringLiteral("CREATE TABLE ") + archiveTable() +
                   QStringLiteral(" (ServerConfirmNumber Single, ToDayDate DateTime, CustomerCode Text(20), "
                                  "DateInv DateTime, NumberInv Text(20), CreditTerm Integer, "
                                  "SalesAmount Double, TaxAmount Double, PaymentAmount Double, "
                                  "CreditNoteAmount Double, DebetNoteAmount Double, "
                                  "ReferenceNumber Text(20), DocumentName Text(4), DocumentNote Text(20), "
                                  "PaymentDate DateTime)"))
          .ok());
  const std::vector<Row> before = cardRows();
  ArchiveFiles target = archiveFiles();
  dao::Status moved =
      ArchiveSettledInvoiceForTRN(target, card, QStringLiteral("C'1"), QStringLiteral("INV1"), 100);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().code, dao::ErrorCode::FieldTooSmall);
  EXPECT_EQ(cardRows(), before);
  EXPECT_TRUE(archiveRows().empty());
}

// History opened with read-only access: the move fails and no card row is deleted, since rows
// leave the card only together with their archive copy.
TEST_F(ArchiveFixture, AReadOnlyHistoryFileMovesNothing) {
  dao::Result<database::HistoryFile> readOnly =
      files.openers.OpenFilePeriodLogReport(1, database::HistoryAccess::Read);
  ASSERT_TRUE(readOnly.ok());
  const std::vector<Row> before = cardRows();
  ArchiveFiles target{files.summary, readOnly->db, QStringLiteral("2026"), ARFiles::kWorkingDate, {}};
  EXPECT_FALSE(
      ArchiveSettledInvoiceForTRN(target, card, QStringLiteral("C'1"), QStringLiteral("INV1"), 100).ok());
  EXPECT_EQ(cardRows(), before);
}

// Confirmation numbers that match no row: both members succeed and change no card row, and the
// year's archive table is created even though it receives nothing.
TEST_F(ArchiveFixture, ANumberOfNoInvoiceSelectsNothingButTheYearsTableExists) {
  const std::vector<Row> before = cardRows();
  for (double number : {0.0, 99.0, 16777216.0}) {
    ArchiveFiles target = archiveFiles();
    ASSERT_TRUE(
        ArchiveSettledInvoiceForTRN(target, card, QStringLiteral("C'1"), QStringLiteral("INV1"), number).ok())
        << number;
    ASSERT_TRUE(
        ArchiveSettledInvoiceForCNToPay(target, card, QStringLiteral("C'1"), QStringLiteral("INV1"), number)
            .ok());
  }
  EXPECT_EQ(cardRows(), before);
  EXPECT_TRUE(files.history.tableDef(archiveTable()).ok());
  EXPECT_TRUE(archiveRows().empty());
}

// The working date and the period fall in different years; ForReport is handed the 2025 history
// file and year. Its three rows land in that file's 2025 table, and no 2026 table is created in
// files.history.
TEST_F(ArchiveFixture, TheReportMemberArchivesIntoTheWorkingDatesYear) {
  // The working date lies in 2025 while the current week belongs to 2026.
  EXPECT_EQ(ArchiveYearOfWorkingDate(ARFiles::kWorkingDate), QStringLiteral("2025"));
  EXPECT_EQ(ArchiveYearOfPeriod(files.period), QStringLiteral("2026"));
  database::OpenOptions options;
  // The 2025 year file is opened in the history workspace.
  options.workspace = QStringLiteral("DatabaseHistory");
  dao::Result<dao::Database> year2025 =
      files.f.protocol->Open(database::FileOpeners::SvTrnSI(QStringLiteral("2025")), options);
  ASSERT_TRUE(year2025.ok());
  ArchiveFiles target{files.summary,
                      *year2025,
                      ArchiveYearOfWorkingDate(ARFiles::kWorkingDate).value(),
                      ARFiles::kWorkingDate,
                      {}};
  ASSERT_TRUE(
      ArchiveSettledInvoiceForReport(target, card, QStringLiteral("C'1"), QStringLiteral("INV1"), 100.0f)
          .ok());
  EXPECT_EQ(ReadRows(*year2025, archiveTable(QStringLiteral("2025"))).size(), 3u);
  EXPECT_FALSE(files.history.tableDef(archiveTable()).ok());
}

// Creates the year's table without the four document columns and registers an upgrade callback for
// AgedTable::ARCardArchive. The move must call it once, on the history file and the archive table,
// before writing. After that the payment rows keep GIRO1 and CASH.
TEST_F(ArchiveFixture, AYearsTableOfAnOlderLayoutIsBroughtToTheCurrentOneBeforeRowsMove) {
  // An archive made before the payment columns.
  database::TableLayout older;
  for (const database::FieldDef& f : database::ARCardArchiveLayout().fields) {
    if (!QStringList{"ReferenceNumber", "DocumentName", "DocumentNote", "PaymentDate"}.contains(f.name))
      older.fields.push_back(f);
  }
  ASSERT_TRUE(database::CreateTable(files.history, archiveTable(), older).ok());
  std::vector<QString> upgraded;
  database::CurrentLayouts layouts;
  // The callback adds the missing columns one at a time and returns the first failing status, so a
  // failed ALTER would stop the move.
  layouts.set(database::AgedTable::ARCardArchive, [&](dao::Database& db, const QString& table) -> dao::Status {
    EXPECT_EQ(db.path(), files.history.path());
    upgraded.push_back(table);
    for (const char* column : {" ReferenceNumber Text(20)", " DocumentName Text(20)", " DocumentNote Text(20)",
                               " PaymentDate DateTime"}) {
      if (dao::Status s = db.execute(QStringLiteral("Alter Table ") + table + QStringLiteral(" Add Column") +
                                     QLatin1String(column));
          !s)
        return s;
    }
    return {};
  });
  ArchiveFiles target = archiveFiles();
  // Without this pointer (the {} of archiveFiles) no upgrade is attempted.
  target.layouts = &layouts;
  ASSERT_TRUE(
      ArchiveSettledInvoiceForTRN(target, card, QStringLiteral("C'1"), QStringLiteral("INV1"), 100).ok());
  EXPECT_EQ(upgraded, std::vector<QString>{archiveTable()});
  // Every moved row keeps its document columns, none dropped for want of a column.
  std::vector<dao::Value> names;
  for (Row& row : archiveRows()) names.push_back(row["DocumentName"]);
  EXPECT_EQ(names, (std::vector<dao::Value>{kNull, T("GIRO1"), T("CASH")}));
}

// The move runs inside the caller's open transaction: its rows are visible before the rollback,
// and afterwards the card is back to six rows. Even the newly created year table is gone.
TEST_F(ArchiveFixture, InsideTheCallersTransactionTheMoveIsASavepoint) {
  dao::Transaction outer = files.begin();
  ArchiveFiles target = archiveFiles();
  ASSERT_TRUE(
      ArchiveSettledInvoiceForTRN(target, card, QStringLiteral("C'1"), QStringLiteral("INV1"), 100).ok());
  EXPECT_EQ(archiveRows().size(), 3u);
  outer.rollback();  // the caller's failure takes the move back with it
  EXPECT_EQ(cardRows().size(), 6u);
  EXPECT_FALSE(files.history.tableDef(archiveTable()).ok());
}

// Positions a Dynaset on the invoice row (INV1, type 9) and archives just that row. CustomerCode
// is replaced by the passed RECALC, the other columns follow the row, and the card keeps all six
// rows.
TEST_F(ArchiveFixture, RecalculationCopiesOneRowAndLeavesItOnTheCard) {
  dao::Result<dao::Recordset> row = files.summary.openRecordset(
      dao::Query(card).where("NumberTRN = ? And TypeOfTRN = ?", {T("INV1"), I(9)}),
      dao::RecordsetType::Dynaset);
  ASSERT_TRUE(row.ok());
  ArchiveFiles target = archiveFiles();
  ASSERT_TRUE(ArchiveARCardRowForRecalc(target, card, QStringLiteral("RECALC"), *row).ok());
  const std::vector<Row> archived = archiveRows();
  ASSERT_EQ(archived.size(), 1u);
  Row copy = archived[0];
  EXPECT_EQ(copy["CustomerCode"], T("RECALC"));
  EXPECT_EQ(copy["ServerConfirmNumber"], dao::Value::single(100));
  EXPECT_EQ(copy["DateInv"], dao::Value::date(45000));
  EXPECT_EQ(copy["NumberInv"], T("INV1"));
  EXPECT_EQ(copy["CreditTerm"], I(30));
  EXPECT_EQ(copy["ToDayDate"], dao::Value::date(ARFiles::kWorkingDate));
  EXPECT_EQ(copy["SalesAmount"], D(1000));
  EXPECT_EQ(copy["PaymentAmount"], D(1100));
  EXPECT_EQ(copy["ReferenceNumber"], kNull);
  EXPECT_EQ(copy["PaymentDate"], kNull);
  EXPECT_EQ(cardRows().size(), 6u);
}

// A two-digit year is rejected before any card row is removed.
TEST_F(ArchiveFixture, AYearThatIsNotFourDigitsIsRefused) {
  ArchiveFiles target = archiveFiles();
  target.archiveYear = QStringLiteral("26");
  EXPECT_FALSE(
      ArchiveSettledInvoiceForTRN(target, card, QStringLiteral("C'1"), QStringLiteral("INV1"), 100).ok());
  EXPECT_EQ(cardRows().size(), 6u);
}

}  // namespace
}  // namespace si::ar::test
