/*
 * Tests the import-file parser on byte strings built in memory, and ReadImportFile on paths. The
 * tests cover which records count, how fields join across lines, how values turn into grid cells,
 * and how a bad value marks its row. They also cover code page 1252 bytes and the outcomes that
 * refuse a whole file. kHeading and Line build the usual content, and each test reads the parsed
 * rows and outcomes.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tools/import_file.h"
#include "utf16_text.h"

namespace si::tools {
namespace {

using testing::Utf16;

// The heading's first field is not a sequence number, so its record is skipped, as the "heading
// skipped" and "only skipped records" cases show.
const QByteArray kHeading =
    "Seq #, Customer,  date               ,   # Trans   ,     Ref #     , Sales Amount  ,     Payment     , "
    "Credit Note    , Tax Amount  ,   Term, Division\r\n";

// Gives eleven fields, like the heading: sequence, customer, date, invoice, reference, then six
// more from `rest` (sales, payment, credit note, tax, term and division).
QByteArray Line(const QByteArray& seq, const QByteArray& invoice,
                const QByteArray& rest = "100.5,10,0,10,30,CF") {
  return seq + ",C1,05/01/2004," + invoice + ",R1," + rest + "\r\n";
}

TEST(ImportFileTest, RecordsAreCountedInFieldsAndOnlySequencesFrom1To65000Count) {
  struct Case {
    const char* what;
    QByteArray content;
    std::vector<QString> invoices;
  };
  // Records are counted in fields rather than lines. A record's eleven fields may span two lines
  // or share one with the next record, and trailing commas or a line of commas do not shift later
  // records.
  const Case cases[] = {
      {"heading skipped", kHeading + Line("1", "I1"), {"I1"}},
      {"record over two lines", "1,C1,05/01/2004,I1,R1\n100,0,0,10,30,CF\n", {"I1"}},
      {"two records on one line",
       "1,C1,05/01/2004,I1,R1,1,0,0,0,30,CF,2,C1,05/01/2004,I2,R1,1,0,0,0,30,CF\n",
       {"I1", "I2"}},
      {"sequence 0, 65001, letters skipped; 65000 and 1.5 count",
       Line("0", "A") + Line("65001", "B") + Line("x", "C") + Line("65000", "D") + Line("1.5", "E"),
       {"D", "E"}},
      {"a blank line is no field", Line("1", "I1") + "\r\n   \r\n" + Line("2", "I2"), {"I1", "I2"}},
      {"a record cut short is dropped", Line("1", "I1") + "2,C1,05/01/2004", {"I1"}},
      {"only skipped records", kHeading, {}},
      {"a comma at every line's end",
       Line("1", "I1").replace("\r\n", ",\r\n") + Line("2", "I2").replace("\r\n", ",\n") +
           Line("3", "I3").replace("\r\n", ",\n"),
       {"I1", "I2", "I3"}},
      {"two commas at a line's end, a line of commas alone",
       Line("1", "I1").replace("\r\n", ",,\n") + ",,,\n" + Line("2", "I2"),
       {"I1", "I2"}},
      {"a row whose sequence cell alone is empty is skipped whole",
       Line("1", "I1").replace("\r\n", ",\n") + Line("", "X") + Line("2", "I2"), {"I1", "I2"}},
  };
  for (const Case& c : cases) {
    const ImportFileRead read = ParseImportFile(c.content);
    // Every case loads, even one whose records are all skipped.
    ASSERT_EQ(read.outcome, ImportFileRead::Outcome::Loaded) << c.what;
    std::vector<QString> invoices;
    for (const ImportRow& row : read.rows) invoices.push_back(row.invoice);
    EXPECT_EQ(invoices, c.invoices) << c.what;
  }
}

TEST(ImportFileTest, ValuesAndTheirGridCells) {
  const ImportFileRead read =
      ParseImportFile("1, \"C,1\" ,05/01/2004,INV/1,,1234567.5,-3,0,12.345,30.9,general\n");
  ASSERT_EQ(read.rows.size(), 1u);
  const ImportRow& row = read.rows[0];
  EXPECT_TRUE(row.usable()) << row.defect.toStdString();
  EXPECT_EQ(row.customer, "C,1");
  EXPECT_EQ(row.reference, "") << "an empty optional field keeps its place";
  EXPECT_EQ(row.creditTerm, 30);
  EXPECT_DOUBLE_EQ(row.sales, 1234567.5);
  // The number passed with the row shows as "1.234" in the first cell. Amounts use dots for
  // thousands and a comma for decimals, and the negative payment is shown in parentheses.
  const auto cells = ImportGridCells(row, 1234);
  const std::array<QString, kImportColumns> expected = {
      "1.234",        "Not Verified", "C,1",  "INV/1", "05 Jan 2004", "",
      "1.234.567,50", "(3,00)",       "0,00", "12,34", "31",          "general"};
  EXPECT_EQ(cells, expected);
  // The tax to the cent as it is read, halves to even.
  EXPECT_DOUBLE_EQ(row.tax, 12.34);
  // Here the balance is the sales, plus 3 for the payment of −3, plus the rounded tax of 12.34.
  EXPECT_DOUBLE_EQ(ShownBalance(row), 1234567.5 + 3 + 12.34);
  // Blanks around the division are dropped, and "general" comes back upper-cased between dollar
  // signs, while "CF" is returned as it was.
  EXPECT_EQ(FramedDivision(QStringLiteral(" GENERAL ")), "$GENERAL$");
  EXPECT_EQ(FramedDivision(QStringLiteral("CF")), "CF");
  // Blanks only: a tab or a non-breaking space at an edge is part of the division, as of every key.
  EXPECT_EQ(FramedDivision(QString::fromLatin1("general\xA0")), QString::fromLatin1("general\xA0"));
  EXPECT_EQ(FramedDivision(QStringLiteral("\tCF")), "\tCF");
}

TEST(ImportFileTest, BadValuesMarkTheirRowWithAStatusAndAReason) {
  struct Case {
    const char* what;
    QByteArray record;  // after the sequence number
    QString status;
  };
  const Case cases[] = {
      {"no date", "C1,31/02/2004,I1,R1,1,0,0,0,30,CF", status::Date},
      {"letters in an amount", "C1,05/01/2004,I1,R1,12a,0,0,0,30,CF", status::Amount},
      {"a quoted thousands separator", "C1,05/01/2004,I1,R1,\"1,000.00\",0,0,0,30,CF", status::Amount},
      {"an invoice number of 21", "C1,05/01/2004,I23456789012345678901,R1,1,0,0,0,30,CF",
       status::InvoiceLength},
      {"a customer code of 13", "C234567890123,05/01/2004,I1,R1,1,0,0,0,30,CF", status::NotVerified},
      {"a reference of 21", "C1,05/01/2004,I1,R23456789012345678901,1,0,0,0,30,CF", status::NotVerified},
      {"a division of 13", "C1,05/01/2004,I1,R1,1,0,0,0,30,D234567890123", status::NotVerified},
      {"a stray quote", "C1,05/01/2004,I\"1,R1,1,0,0,0,30,CF", status::NotVerified},
      {"text after a closing quote", "C1,05/01/2004,\"I1\"x,R1,1,0,0,0,30,CF", status::NotVerified},
      {"an empty customer", ",05/01/2004,I1,R1,1,0,0,0,30,CF", status::NotVerified},
      {"a term of letters", "C1,05/01/2004,I1,R1,1,0,0,0,abc,CF", status::NotVerified},
  };
  for (const Case& c : cases) {
    const ImportFileRead read = ParseImportFile("1," + c.record + "\n2," + c.record + "\n");
    ASSERT_EQ(read.rows.size(), 2u) << c.what;
    EXPECT_EQ(read.rows[1].status, c.status) << c.what;
    EXPECT_TRUE(read.rows[1].defect.startsWith("Row 2 (line 2): "))
        << c.what << read.rows[1].defect.toStdString();
  }
  // An unclosed quote runs to the line's end: the record loses its place in the count.
  const ImportFileRead open =
      ParseImportFile("1,C1,05/01/2004,\"I1,R1,1,0,0,0,30,CF\n2,C1,05/01/2004,I2,R1,1,0,0,0,30,CF\n");
  ASSERT_FALSE(open.rows.empty());
  // The record swallowed by the open quote is marked and cannot be used.
  EXPECT_EQ(open.rows[0].status, status::NotVerified);
  EXPECT_FALSE(open.rows[0].usable());
}

TEST(ImportFileTest, CodePage1252BytesStayAsTheyAre) {
  const ImportFileRead read = ParseImportFile(
      "1,Caf\xe9,05/01/2004,N\x80"
      "1,R,1,0,0,0,30,CF\n");
  ASSERT_EQ(read.rows.size(), 1u);
  EXPECT_EQ(read.rows[0].customer, QString::fromUtf8("Café"));
  EXPECT_EQ(read.rows[0].invoice, QString::fromUtf8("N€1"));
}

// Saved in another encoding than the code page the file is read in: refused, never read as rows.
TEST(ImportFileTest, AFileSavedAsUnicodeIsRefused) {
  // Each case below is refused whole, with kInvalidFileFormat and no rows, including UTF-16
  // without a mark and UTF-16 whose first line is empty.
  const QByteArray lines = kHeading + Line("1", "I1") + Line("2", "I2");
  const struct {
    const char* what;
    QByteArray content;
  } cases[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + lines},
      {"UTF-16 low byte first, with its mark", Utf16(lines, true, true)},
      {"UTF-16 high byte first, with its mark", Utf16(lines, false, true)},
      {"UTF-16 low byte first, no mark", Utf16(lines, true, false)},
      {"UTF-16 high byte first, no mark", Utf16(lines, false, false)},
      {"UTF-16 without a mark, led by an empty line", Utf16("\r\n" + lines, true, false)},
  };
  for (const auto& c : cases) {
    const ImportFileRead read = ParseImportFile(c.content);
    EXPECT_EQ(read.outcome, ImportFileRead::Outcome::InvalidFormat) << c.what;
    EXPECT_EQ(read.message, kInvalidFileFormat) << c.what;
    EXPECT_TRUE(read.rows.empty()) << c.what;
  }
}

TEST(ImportFileTest, FileLevelOutcomes) {
  // A term of 40000 refuses the whole file, whereas a term of letters only marks its row.
  EXPECT_EQ(ParseImportFile("1,C1,05/01/2004,I1,R1,1,0,0,0,40000,CF\n").message, kInvalidFileFormat);
  EXPECT_EQ(ParseImportFile("1,C1,05/01/2004,I1,R1,1,0,0,0,40000,CF\n").outcome,
            ImportFileRead::Outcome::InvalidFormat);
  // Content made only of blanks and a line end is Empty.
  EXPECT_EQ(ParseImportFile("  \r\n").outcome, ImportFileRead::Outcome::Empty);
  QTemporaryDir dir;
  const QString missing = dir.filePath("none.csv");
  // The blanks around the path are trimmed, and the message names the trimmed path.
  const ImportFileRead read = ReadImportFile(" " + missing + " ");
  EXPECT_EQ(read.outcome, ImportFileRead::Outcome::Missing);
  EXPECT_EQ(read.message, "Unable to find file " + missing + ".");
  EXPECT_EQ(ReadImportFile(dir.path()).outcome, ImportFileRead::Outcome::Missing) << "a folder is no file";
}

}  // namespace
}  // namespace si::tools
