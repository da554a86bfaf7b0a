/*
 * Checks how fixed-width invoice messages become staged header and line rows, and how the staged
 * invoice later reaches the database. The first tests write text into chosen character positions
 * of a blank message, parse it, and read each column back: trimming, padding, number forms, blanks
 * and values the columns refuse. The fixture tests then stage headers and lines into `intake`,
 * post the invoice, and inspect the history and summary databases. Posting an invoice writes its
 * rows into the per-slot staging tables, and `ResetTempInvoiceTables` rebuilds them.
 */
#include <gtest/gtest.h>

#include "invoice/invoice_messages.h"
#include "invoice/staging.h"
#include "invoice_db_fixture.h"
#include "text/day_serial.h"

namespace si::invoice::testing {
namespace {

// Returns "<null>" for a null value, so a missing text is never mistaken for an empty or blank
// one.
QString Text(const LayoutRow& row, const char* column) {
  return row.value(QLatin1String(column)).toTextOr(QStringLiteral("<null>"));
}
// Returns -99999 for a null value, so a missing number never compares equal to 0.
double Number(const LayoutRow& row, const char* column) {
  return row.value(QLatin1String(column)).toDoubleOr(-99999);
}

// Each field is put at its 1-based position and width in a 2238-character message; positions never
// put stay blank.
TEST(HeaderMessageTest, FieldsLandInTheirColumnsByTheirForms) {
  FixedMessage m(2238);
  m.put(1, 20, QStringLiteral("38000.5"))
      .put(21, 20, QStringLiteral("  INV/7  "))
      .put(41, 20, QStringLiteral(" C001"))
      .put(81, 20, QStringLiteral("  30"))
      .put(101, 20, QStringLiteral("  1250.5"))
      .put(121, 20, QStringLiteral("1 2"))   // blanks inside a number are skipped
      .put(201, 20, QStringLiteral("12,5"))  // a comma ends the number
      .put(341, 20, QStringLiteral(" SUB "))
      .put(361, 54, QStringLiteral("H1"))
      .put(415, 46, QStringLiteral("not read, whatever it holds"))
      .put(1531, 20, QStringLiteral(" AB"))
      .put(1551, 20, QStringLiteral("C001"))
      .put(1571, 5, QStringLiteral("3"))
      .put(1576, 5, QStringLiteral("7"))
      .put(1891, 5, QStringLiteral("2"))
      .put(2191, 20, QStringLiteral("38001"))
      .put(2219, 20, QStringLiteral("AGENT"));
  auto row = ParseInvoiceHeaderMessage(m.text());
  ASSERT_TRUE(row.ok()) << row.error().description.toStdString();

  // The day number 38000.5 still falls on 14 January 2004, and the next check shows the column
  // keeps the fraction.
  EXPECT_EQ(text::DateFromDayNumber(Number(*row, "DateInvoice")), QDate(2004, 1, 14));
  EXPECT_DOUBLE_EQ(Number(*row, "DateInvoice"), 38000.5);
  EXPECT_EQ(Text(*row, "NumberInvoice"), "INV/7");
  EXPECT_EQ(Text(*row, "OutletCode"), "C001");
  EXPECT_EQ(Number(*row, "CreditTerm"), 30);
  EXPECT_EQ(Number(*row, "CreditRemain"), 1250.5);
  // The field at 121 holds "1 2" and parses as 12.
  EXPECT_EQ(Number(*row, "TypeOfThisFile"), 12);
  // The field at 201 holds "12,5" and parses as 12.
  EXPECT_EQ(Number(*row, "TotalExtraDiscountAmount"), 12);
  // Some texts keep their blanks and are padded to the full field width instead of being trimmed.
  EXPECT_EQ(Text(*row, "UnderSubRoute"), QStringLiteral(" SUB ").leftJustified(20));
  EXPECT_EQ(Text(*row, "Hierarchie"), QStringLiteral("H1").leftJustified(54));
  // The leading blank of " AB" is dropped and the code is padded to 12 characters.
  EXPECT_EQ(Text(*row, "GroupProduct"), "AB          ");
  // Set to 1 here, where the down-line field holds a code. The short-message test, where that
  // field is blank, expects 0.
  EXPECT_EQ(Number(*row, "HasDownLine"), 1);
  EXPECT_EQ(Text(*row, "DownLineCustomer"), "C001");
  EXPECT_EQ(Number(*row, "Installment"), 3);
  EXPECT_EQ(Number(*row, "InstallmentInterval"), 7);
  EXPECT_EQ(Number(*row, "Status"), 2);
  EXPECT_EQ(Number(*row, "SecondDate"), 38001);
  EXPECT_EQ(Text(*row, "CallsBy"), QStringLiteral("AGENT").leftJustified(20));
  EXPECT_EQ(Text(*row, "UserID"), " ");
  // Empty optional texts are one blank, never an empty text the column would refuse.
  EXPECT_EQ(Text(*row, "ReferenceNumber"), " ");
  EXPECT_EQ(Text(*row, "CustGroupCode"), " ");
  // Left for the posting.
  for (const char* column : {"NoUrut", "ReferenceDate", "DueDate", "DetailRecNoStart", "DetailRecNoEnd",
                             "CNValueRemaining", "ServerConfirmNumber", "GrossSales"}) {
    // These columns stay null after parsing.
    EXPECT_TRUE(row->value(QLatin1String(column)).isNull()) << column;
  }
}

// The message ends after 8 characters, so every later field reads as blank instead of failing the
// parse.
TEST(HeaderMessageTest, AShortMessageGivesEmptyFields) {
  auto row = ParseInvoiceHeaderMessage(QStringLiteral(" 38000  "));
  ASSERT_TRUE(row.ok()) << row.error().description.toStdString();
  EXPECT_EQ(Number(*row, "DateInvoice"), 38000);
  EXPECT_EQ(Number(*row, "SecondDate"), 0);
  EXPECT_EQ(Number(*row, "TotalNetValue"), 0);
  EXPECT_EQ(Text(*row, "NumberInvoice"), " ");
  // Blank padded codes come back as 12 blanks, not as the single blank that other empty texts get.
  EXPECT_EQ(Text(*row, "GroupProduct"), QString(12, QLatin1Char(' ')));
  EXPECT_EQ(Number(*row, "HasDownLine"), 0);
  EXPECT_EQ(Text(*row, "DownLineCustomer"), QString(12, QLatin1Char(' ')));
  EXPECT_EQ(Number(*row, "Installment"), 0);
  EXPECT_EQ(Number(*row, "InstallmentInterval"), 0);
  EXPECT_EQ(Text(*row, "CallsBy"), " ");
}

// An interval of 3 with a blank installment count gives an interval of 0.
TEST(HeaderMessageTest, NoInstallmentsMeansNoInterval) {
  FixedMessage m(2238);
  m.put(1576, 5, QStringLiteral("3"));
  auto row = ParseInvoiceHeaderMessage(m.text());
  ASSERT_TRUE(row.ok());
  EXPECT_EQ(Number(*row, "Installment"), 0);
  EXPECT_EQ(Number(*row, "InstallmentInterval"), 0);
}

TEST(HeaderMessageTest, ValuesTheColumnsCannotHoldRefuseTheHeader) {
  struct Case {
    int position;
    int width;
    const char* value;
    dao::ErrorCode code;
  };
  // Each case fills one field of an otherwise blank message, and the parse must fail with the
  // listed error code.
  const Case cases[] = {
      {41, 20, "OUTLET-CODE-13", dao::ErrorCode::FieldTooSmall},  // 13 characters into Text(12)
      {81, 20, "40000", dao::ErrorCode::NumericOverflow},         // CreditTerm is 16-bit
      {1, 20, "3000000", dao::ErrorCode::NumericOverflow},        // after the year 9999
      {1531, 20, "GROUP-PRODUCT", dao::ErrorCode::FieldTooSmall},
      {1551, 20, "DOWNLINE-CUST", dao::ErrorCode::FieldTooSmall},
  };
  for (const Case& c : cases) {
    FixedMessage m(2238);
    m.put(c.position, c.width, QLatin1String(c.value));
    auto row = ParseInvoiceHeaderMessage(m.text());
    ASSERT_FALSE(row.ok()) << c.value;
    EXPECT_EQ(row.error().code, c.code) << c.value;
  }
}

// A line message is 940 characters long and is read the same way as a header message.
TEST(LineMessageTest, FieldsLandInTheirColumnsByTheirForms) {
  FixedMessage m(940);
  m.put(1, 20, QStringLiteral("38000"))
      .put(21, 20, QStringLiteral(" INV/7"))
      .put(61, 20, QStringLiteral("  IT'EM  "))
      .put(131, 20, QStringLiteral("3"))
      .put(171, 20, QStringLiteral("12"))
      .put(191, 20, QStringLiteral("120"))
      .put(291, 20, QStringLiteral(" B1 "))
      .put(311, 20, QStringLiteral("BOX"))
      .put(471, 20, QStringLiteral("BG"))
      .put(531, 12, QStringLiteral("S1"))
      .put(551, 10, QStringLiteral("123"))
      .put(611, 10, QStringLiteral("5"))
      .put(771, 4, QStringLiteral("1 1 "))
      .put(821, 50, QStringLiteral("Group name"))
      .put(921, 20, QStringLiteral("2.5"));
  auto row = ParseInvoiceDetailMessage(m.text());
  ASSERT_TRUE(row.ok()) << row.error().description.toStdString();
  EXPECT_EQ(Text(*row, "InvoiceNumber"), "INV/7");
  // Surrounding blanks are trimmed, while the quote inside the code is kept.
  EXPECT_EQ(Text(*row, "ItemCode"), "IT'EM");
  EXPECT_EQ(Number(*row, "OrderQty"), 3);
  EXPECT_EQ(Number(*row, "SatuanPembagi"), 12);
  EXPECT_EQ(Text(*row, "BonusCode"), "B1");
  EXPECT_EQ(Text(*row, "BonusPackage"), "BOX");
  EXPECT_EQ(Text(*row, "BonusGroupProduct"), QStringLiteral("BG").leftJustified(20));
  // SubCustomerCode is padded to 12 characters and SIAccessConfirmedNumber to 10, so each field
  // has its own width.
  EXPECT_EQ(Text(*row, "SubCustomerCode"), "S1          ");
  EXPECT_EQ(Text(*row, "SIAccessConfirmedNumber"), "123       ");
  EXPECT_EQ(Number(*row, "Disc1"), 5);
  // Only Disc1 is filled, and Disc2 to Disc16 read as 0, not null.
  for (int k = 2; k <= 16; ++k) EXPECT_EQ(row->value(QStringLiteral("Disc%1").arg(k)).toDoubleOr(-1), 0) << k;
  // The four characters "1 1 " at 771 set four flags in order: a "1" gives 1 and a blank gives 0.
  EXPECT_EQ(Number(*row, "IncrementalMethod"), 1);
  EXPECT_EQ(Number(*row, "ProtectProgram"), 0);
  EXPECT_EQ(Number(*row, "DiscountBeforeTaxMethod"), 1);
  EXPECT_EQ(Number(*row, "InvoiceIncludeBonus"), 0);
  EXPECT_EQ(Text(*row, "GroupProductName"), QStringLiteral("Group name").leftJustified(50));
  for (const char* column : {"NoUrut", "IVAccessConfirmedNumber", "CCAccessConfirmedNumber"}) {
    EXPECT_TRUE(row->value(QLatin1String(column)).isNull()) << column;
  }
  EXPECT_EQ(LineNumberOf(m.text()), 2);  // 2.5 to the even neighbour
}

// The bonus code at 291 is blank, so the four bonus texts are one blank each, even where their own
// fields hold text.
TEST(LineMessageTest, ALineWithoutBonusGoodsCarriesNoBonusTexts) {
  FixedMessage m(940);
  m.put(311, 20, QStringLiteral("BOX")).put(471, 20, QStringLiteral("BG")).put(491, 20, QStringLiteral("BP"));
  auto row = ParseInvoiceDetailMessage(m.text());
  ASSERT_TRUE(row.ok());
  for (const char* column : {"BonusCode", "BonusPackage", "BonusGroupProduct", "BonusPrincipalCode"}) {
    EXPECT_EQ(Text(*row, column), " ") << column;
  }
}

TEST(LineMessageTest, LineNumbers) {
  EXPECT_EQ(LineNumberOf(QString(940, QLatin1Char(' '))), 0);
  FixedMessage letters(940);
  letters.put(921, 20, QStringLiteral("abc"));
  EXPECT_EQ(LineNumberOf(letters.text()), 0);
  // A number no 32-bit line number holds is invalid, not line 0.
  for (const char* beyond : {"99999999999", "2147483648", "-2147483649", "1e300", "1E309"}) {
    // Each value lies outside the 32-bit range or cannot be held as a double, and the test expects
    // nullopt for each one.
    FixedMessage huge(940);
    huge.put(921, 20, QLatin1String(beyond));
    EXPECT_EQ(LineNumberOf(huge.text()), std::nullopt) << beyond;
  }
  FixedMessage largest(940);
  largest.put(921, 20, QStringLiteral("2147483647"));
  // INT32_MAX itself is accepted.
  EXPECT_EQ(LineNumberOf(largest.text()), 2147483647);
}

using StagingTest = InvoiceDbTest;

// Staging a second header drops the lines of the first one and updates `StagedExtraDiscount` from
// the new header.
TEST_F(StagingTest, ASecondHeaderReplacesTheFirstAndItsLines) {
  TestInvoice first = InvoiceWithLines(QStringLiteral("A-1"), 3);
  stage(first);
  ASSERT_EQ(intake.staged.lines.size(), 3u);
  TestInvoice second = InvoiceWithLines(QStringLiteral("A-2"), 0);
  second.extraDiscount = 7;
  ASSERT_TRUE(SaveInvoiceHeaderToTemp(intake, HeaderMessageOf(second)).ok());
  EXPECT_TRUE(intake.staged.lines.empty());
  EXPECT_EQ(intake.staged.header->text(QStringLiteral("NumberInvoice")), "A-2");
  EXPECT_EQ(intake.StagedExtraDiscount, 7);
}

// A line staged before any header survives the header that follows, so the count is 1.
TEST_F(StagingTest, LinesStagedBeforeAnyHeaderStay) {
  const TestInvoice invoice = InvoiceWithLines(QStringLiteral("A-1"), 2);
  ASSERT_TRUE(SaveInvoiceDetailToTemp(intake, LineMessageOf(invoice, 0)).ok());
  ASSERT_TRUE(SaveInvoiceHeaderToTemp(intake, HeaderMessageOf(invoice)).ok());
  EXPECT_EQ(intake.staged.lines.size(), 1u);
}

// A header refused for its 13-character outlet code clears both the staged header and the lines
// staged before it.
TEST_F(StagingTest, ARefusedHeaderLeavesNoHeaderStaged) {
  stage(InvoiceWithLines(QStringLiteral("A-1"), 2));
  TestInvoice bad = InvoiceWithLines(QStringLiteral("A-2"), 0);
  bad.outlet = QStringLiteral("OUTLET-CODE-13");
  EXPECT_FALSE(SaveInvoiceHeaderToTemp(intake, HeaderMessageOf(bad)).ok());
  EXPECT_FALSE(intake.staged.header.has_value());
  EXPECT_TRUE(intake.staged.lines.empty());
  // The end of such an invoice posts nothing.
  const PostingOutcome outcome = post();
  // Posting with no header fails, writes nothing to the header log, and leaves the stored confirm
  // number at 0.
  EXPECT_EQ(outcome.kind, PostingOutcome::Kind::Failed);
  dao::Database db = history();
  EXPECT_TRUE(ReadRows(db, headerLog()).empty());
  EXPECT_EQ(storedConfirmNumber(), 0);
}

// `postInvoice` writes the staged rows into slot 1's staging header and detail tables, with lines
// in staged order.
TEST_F(StagingTest, PostingWritesTheStagedInvoiceIntoTheSlotsStagingTables) {
  const TestInvoice invoice = InvoiceWithLines(QStringLiteral("A-1"), 3);
  postInvoice(invoice);
  dao::Database db = summary();
  const auto header = ReadRows(db, StagingHeaderTable(1));
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(TextIn(header[0], "NumberInvoice"), "A-1");
  const auto lines = ReadRows(db, StagingDetailTable(1));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(TextIn(lines[2], "ItemCode"), "ITEM3");

  // The next invoice of the slot replaces them.
  postInvoice(InvoiceWithLines(QStringLiteral("A-2"), 1));
  // The second posting leaves one detail row, so the earlier three were removed, not kept
  // alongside it.
  EXPECT_EQ(ReadRows(db, StagingDetailTable(1)).size(), 1u);
  EXPECT_EQ(TextIn(ReadRows(db, StagingHeaderTable(1))[0], "NumberInvoice"), "A-2");
}

TEST_F(StagingTest, ResetRemakesTheStagingTablesOfSlots0To30) {
  postInvoice(InvoiceWithLines(QStringLiteral("A-1"), 2));
  // A slot above 30 gets its tables at its first invoice, and keeps them across a reset.
  net::TransactionSlotState high;
  // Slot 31 uses its own slot state, and its posting creates its staging tables.
  stage(high.extension<IntakeSlot>(), InvoiceWithLines(QStringLiteral("A-31"), 1));
  ASSERT_EQ(post(31, high).kind, PostingOutcome::Kind::Posted);

  // After the reset, slots 0 to 30 have empty tables. Slot 31's single line remains, so the reset
  // does not touch it.
  ResetTempInvoiceTables(openers, 1);
  dao::Database db = summary();
  auto names = db.tableNames();
  ASSERT_TRUE(names.ok());
  // Table names are compared without regard to case.
  for (int n = 0; n <= 30; ++n) {
    EXPECT_TRUE(names->contains(StagingHeaderTable(n), Qt::CaseInsensitive)) << n;
    EXPECT_TRUE(names->contains(StagingDetailTable(n), Qt::CaseInsensitive)) << n;
  }
  EXPECT_TRUE(ReadRows(db, StagingHeaderTable(1)).empty());
  EXPECT_TRUE(ReadRows(db, StagingDetailTable(1)).empty());
  EXPECT_EQ(ReadRows(db, StagingDetailTable(31)).size(), 1u);
}

}  // namespace
}  // namespace si::invoice::testing
