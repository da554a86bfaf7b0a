/*
 * Tests for invoice recalculation. The first group checks the arithmetic by hand: AddLine sums one
 * InvoiceLine into RecalculatedTotals, HeaderTotalsDiffer decides whether a stored header needs
 * rewriting, and RewrittenTotals applies the extra discount. The second group runs whole
 * recalculations. Recalculation seeds a period's header and detail logs in the history file and AR
 * card and summary rows in the summary file, sends @@RecalculateAR@@ with the padded period on the
 * report socket, and compares columns or whole dumps. RecalculationFailure uses SQLite triggers to
 * refuse one write and checks that only that invoice rolls back.
 */
#include "integrity/invoice_recalculation.h"

#include <gtest/gtest.h>

#include <QDir>

#include "database/layouts/ar_layouts.h"
#include "integrity/ar_correction.h"
#include "database/layouts/invoice_layouts.h"
#include "integrity_world.h"

namespace si::integrity::testing {
namespace {

using reports::testing::CardRow;
using reports::testing::Columns;
using reports::testing::D;
using reports::testing::Pad;
using reports::testing::SummaryRow;

// ---- the arithmetic ------------------------------------------------------------------------------

TEST(RecalculationArithmetic, OneLineByHand) {
  // Worked from the cases: 11000 with a rate of 10 and a quantity of 3 gives 10000 a unit, so
  // 30000 gross and net with 3000 tax. A 5 % rate takes off 1500, giving a net of 28500 and tax of
  // 2850, while gross stays 30000. A bonus value raises gross and discount but not net. Gross
  // rounds half a cent to even: 0.125 gives 0.12 and 0.135 gives 0.14.
  struct Case {
    const char* what;
    InvoiceLine line;
    double net, tax, discount, gross, cogs;
  } cases[] = {
      {"plain", {11000, 10, 3}, 30000, 3000, 0, 30000, 0},
      {"rate without stored amount", {11000, 10, 3, 0, 5, 0}, 28500, 2850, 1500, 30000, 0},
      {"stored discount amount used unchanged", {11000, 10, 3, 0, 5, 1000}, 29000, 2900, 1000, 30000, 0},
      {"stored amount ignored without a rate", {11000, 10, 3, 0, 0, 1000}, 30000, 3000, 0, 30000, 0},
      {"bonus value: gross and discount, not net", {11000, 10, 3, 250}, 30000, 3000, 250, 30250, 0},
      {"fixed discount", {11000, 10, 3, 0, 0, 0, 500}, 29500, 2950, 500, 30000, 0},
      {"costs summed as stored", {11000, 10, 3, 0, 0, 0, 0, 700, 50}, 30000, 3000, 0, 30000, 750},
      {"gross half a cent to even (down)", {0.125, 0, 1}, 0.12, 0, 0, 0.12, 0},
      {"gross half a cent to even (up)", {0.135, 0, 1}, 0.14, 0, 0, 0.14, 0},
      {"tax rate -100: unit price 0", {11000, -100, 3}, 0, 0, 0, 0, 0},
      {"missing amounts are 0", {0, 0, 0}, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    RecalculatedTotals t;
    AddLine(t, c.line);
    EXPECT_DOUBLE_EQ(t.lineNetSum, c.net) << c.what;
    EXPECT_DOUBLE_EQ(t.lineTaxSum, c.tax) << c.what;
    EXPECT_DOUBLE_EQ(t.lineDiscountSum, c.discount) << c.what;
    EXPECT_DOUBLE_EQ(t.lineGrossSum, c.gross) << c.what;
    EXPECT_DOUBLE_EQ(t.lineCOGSSum, c.cogs) << c.what;
  }
}

// Subtotal and cost are compared in whole units: 29000.4 against 28999.6 is 29000 on both sides
// and passes, while 29000.6 rounds to 29001 and differs. The item discount is compared to the
// cent. A stored subtotal with an extra discount of 1000 is compared against the recalculated
// 30000 less 1000.
TEST(RecalculationArithmetic, WhichHeadersDiffer) {
  struct Case {
    const char* what;
    StoredTotals stored;
    RecalculatedTotals totals;
    bool differs;
  } cases[] = {
      {"subtotal within a unit", {29000.4, 0, 0}, {28999.6}, false},
      {"subtotal a unit apart", {29000.4, 0, 0}, {29000.6}, true},
      {"recomputed subtotal rounding to 0", {500, 0, 0}, {0.4}, false},
      {"no stored subtotal", {std::nullopt, 0, 0}, {30000}, false},
      {"extra discount taken off", {29000, 0, 0, 1000}, {30000}, false},
      {"cost", {30000, 100, 0}, {30000, 0, 101}, true},
      {"cost within a unit", {30000, 100.4, 0}, {30000, 0, 99.6}, false},
      {"no stored cost", {30000, std::nullopt, 0}, {30000, 0, 101}, false},
      {"item discount a cent apart", {30000, 0, 10.00}, {30000, 0, 0, 10.01}, true},
      {"item discount within half a cent", {30000, 0, 10.004}, {30000, 0, 0, 10.001}, false},
      {"tax, net and gross take no part", {30000, 0, 0}, {30000, 999, 0, 0, 99999}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(HeaderTotalsDiffer(c.stored, c.totals), c.differs) << c.what;
}

// From a 30000 subtotal and 3000 tax, an extra discount of 1000 leaves a subtotal of 29000. The
// tax drops by a tenth of the discount, to 2900, and the net value is their sum, 31900.
TEST(RecalculationArithmetic, ExtraDiscountIsTaxedAtOneTenth) {
  RecalculatedTotals t;
  AddLine(t, {11000, 10, 3});
  const HeaderTotals h = RewrittenTotals(1000, t);
  EXPECT_DOUBLE_EQ(h.subTotalAmount, 29000);
  EXPECT_DOUBLE_EQ(h.totalTaxAmount, 2900);
  EXPECT_DOUBLE_EQ(h.totalNetValue, 31900);
}

// ---- the run ---------------------------------------------------------------------------------------

constexpr double kDate = 45355;  // 4 March 2024
// The period code appended, before the site, to the header and detail table names.
const QString kPeriod = QStringLiteral("20240302");

// Header values in the positional order used by addDifferingInvoice and the tests.
struct Invoice {
  QString number;
  QString outlet;
  QString group = QStringLiteral("G1");
  double subTotal = 0;
  double tax = 0;
  double net = 0;
  double extra = 0;
};

class Recalculation : public IntegrityWorld {
 protected:
  // Built as prefix, period and site, for example InvoiceHeaderLogFilePeriod20240302ABC.
  QString headerTable() const { return QStringLiteral("InvoiceHeaderLogFilePeriod") + kPeriod + site(); }
  QString detailTable() const { return QStringLiteral("InvoiceDetailsLogFilePeriod") + kPeriod + site(); }
  // The yearly archive of the AR card, DetailARCardABCYear2024, which is the table the archive
  // trigger below names.
  QString archiveTable() const { return cardTable() + QStringLiteral("Year2024"); }

  void addHeader(const Invoice& i) {
    addRow(headerTable(),
           {{"DateInvoice", dao::Value::date(kDate)},
            {"NumberInvoice", dao::Value::text(i.number)},
            {"OutletCode", dao::Value::text(i.outlet)},
            {"GroupProduct", dao::Value::text(Pad(i.group, 12))},
            {"SubTotalAmount", D(i.subTotal)},
            {"TotalTaxAmount", D(i.tax)},
            {"TotalNetValue", D(i.net)},
            {"TotalExtraDiscountAmount", D(i.extra)},
            {"TotalCOGS", D(0)},
            {"TotalItemDiscountAmount", D(0)}},
           &database::CreateInvoiceHeaderLogTable);
  }
  // A line of qty at a price including 10 % tax.
  void addLine(const QString& number, double qty, double priceSet) {
    addRow(detailTable(),
           {{"InvoiceDate", dao::Value::date(kDate)},
            {"InvoiceNumber", dao::Value::text(number)},
            {"OrderQty", D(qty)},
            {"PriceSet", D(priceSet)},
            {"PriceTax", D(10)},
            {"PersenDiscount", D(0)},
            {"FixDiscount", D(0)},
            {"COGS", D(0)},
            {"BonusCOGS", D(0)}},
           &database::CreateInvoiceDetailLogTable);
  }
  // An invoice stored at 29000 + 2900 whose one line now gives 30000 + 3000, with its card row (and
  // the payments given) and its outlet's summary row.
  void addDifferingInvoice(const QString& number, const QString& outlet, double payments = 0) {
    // The header is stored at 29000 + 2900, while its line gives 30000 + 3000. The correction
    // should therefore move the card row and the summary row (50000 and 5000) by 1000 and 100.
    addHeader({number, outlet, QStringLiteral("G1"), 29000, 2900, 31900});
    addLine(number, 3, 11000);
    CardRow card{outlet, number, QStringLiteral("G1"), 9, kDate};
    card.sales = 29000;
    card.tax = 2900;
    card.payments = payments;
    addCard(card);
    SummaryRow row{outlet, QStringLiteral("R1"), QStringLiteral("S1"), QStringLiteral("G1")};
    row.sales = 50000;
    row.tax = 5000;
    addSummary(row);
  }

  // Sets the ReferenceNumber of the card's row at `index` (stored order).
  void setReference(int index, const QString& reference) {
    auto rs = summary().openRecordset(cardTable());
    ASSERT_TRUE(rs.ok());
    for (int k = 0; k < index; ++k) ASSERT_TRUE(rs->moveNext().ok());
    ASSERT_TRUE(rs->edit().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("ReferenceNumber"), dao::Value::text(reference)).ok());
    ASSERT_TRUE(rs->update().ok());
  }

  // An empty reply means no report connection; "<no reply>" means the server sent nothing back.
  QByteArray recalculate(const QString& period = kPeriod) {
    auto client = reportClient();
    if (!client) return {};
    client->send("@@RecalculateAR@@" + Pad(period).toLatin1());
    return client->nextReply().value_or("<no reply>");
  }

  QStringList headerColumn(const char* name) { return column(history(), headerTable(), QString::fromLatin1(name)); }
  QStringList cardColumn(const char* name) { return column(summary(), cardTable(), QString::fromLatin1(name)); }
  QStringList summaryColumn(const char* name) {
    return column(summary(), summaryTable(), QString::fromLatin1(name));
  }
  // All three files' tables the run writes.
  QStringList everything() {
    QStringList all = dump(history(), headerTable());
    all << dump(summary(), cardTable()) << dump(summary(), summaryTable());
    if (*history().tableExists(archiveTable())) all << dump(history(), archiveTable());
    return all;
  }
};

// The outlet code and number hold an apostrophe, which exercises quoting in every table written.
// The summary becomes 50000 + 1000 and 5000 + 100. Nothing is paid, so nothing is archived.
TEST_F(Recalculation, ADifferingSalesInvoiceIsRewrittenAndItsCardAndSummaryCorrected) {
  addDifferingInvoice(QStringLiteral("O'1/S1"), QStringLiteral("O'1"));
  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  EXPECT_EQ(headerColumn("SubTotalAmount"), QStringList{"30000"});
  EXPECT_EQ(headerColumn("TotalTaxAmount"), QStringList{"3000"});
  EXPECT_EQ(headerColumn("TotalNetValue"), QStringList{"33000"});
  EXPECT_EQ(headerColumn("GrossSales"), QStringList{"30000"});
  EXPECT_EQ(cardColumn("SalesAmount"), QStringList{"30000"});
  EXPECT_EQ(cardColumn("TaxAmount"), QStringList{"3000"});
  EXPECT_EQ(summaryColumn("SalesAmount"), QStringList{"51000"});
  EXPECT_EQ(summaryColumn("TaxAmount"), QStringList{"5100"});
  EXPECT_FALSE(*history().tableExists(archiveTable()));

  // Everything agrees now: a second run changes nothing.
  const QStringList before = everything();
  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  EXPECT_EQ(everything(), before);
}

// The card row's 32000.4 + 1000 is 33000.4, which agrees in whole units with the recalculated
// 30000 + 3000. The card and summary stay as they are, while the header is still rewritten.
TEST_F(Recalculation, ACardRowThatAgreesInWholeUnitsIsLeftAlone) {
  addHeader({QStringLiteral("I1/S"), QStringLiteral("O1"), QStringLiteral("G1"), 29000, 2900, 31900});
  addLine(QStringLiteral("I1/S"), 3, 11000);
  CardRow card{QStringLiteral("O1"), QStringLiteral("I1/S"), QStringLiteral("G1"), 9, kDate};
  card.sales = 32000.4;  // the split differs, the total rounds to 33000
  card.tax = 1000;
  addCard(card);
  addSummary({QStringLiteral("O1"), QStringLiteral("R1"), QStringLiteral("S1"), QStringLiteral("G1")});
  const QStringList summaryBefore = dump(summary(), summaryTable());
  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  EXPECT_EQ(headerColumn("SubTotalAmount"), QStringList{"30000"});
  EXPECT_EQ(cardColumn("SalesAmount"), QStringList{"32000.4"});
  EXPECT_EQ(dump(summary(), summaryTable()), summaryBefore);
}

// The note's header of 4545 + 455 = 5000 becomes 5500 from its line. The invoice row's credit, the
// note row linked through ReferenceNumber, and the summary's credit notes all move from 5000 to
// 5500.
TEST_F(Recalculation, ACreditNoteCorrectsItsRowTheSummaryAndTheInvoiceRow) {
  addHeader({QStringLiteral("C1/C"), QStringLiteral("O1"), QStringLiteral("G1"), 4545, 455, 5000});
  addLine(QStringLiteral("C1/C"), 1, 5500);  // 5000 + 500
  CardRow invoice{QStringLiteral("O1"), QStringLiteral("I9/S"), QStringLiteral("G1"), 9, kDate - 3};
  invoice.sales = 100000;
  invoice.creditNotes = 5000;
  addCard(invoice);
  CardRow note{QStringLiteral("O1"), QStringLiteral("I9/S"), QStringLiteral("G1"), 12, kDate - 3};
  note.creditNotes = 5000;
  addCard(note);
  setReference(1, QStringLiteral("C1/C"));
  SummaryRow row{QStringLiteral("O1"), QStringLiteral("R1"), QStringLiteral("S1"), QStringLiteral("G1")};
  row.creditNotes = 5000;
  addSummary(row);

  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  EXPECT_EQ(headerColumn("TotalNetValue"), QStringList{"5500"});
  EXPECT_EQ(cardColumn("CreditNoteAmount"), (QStringList{"5500", "5500"}));
  EXPECT_EQ(summaryColumn("CreditNoteAmount"), QStringList{"5500"});
}

// A note's row whose invoice row is not on the card (only its credit-note rows are) is corrected alone:
// no summary row takes the difference, since none was credited with an invoice row's.
TEST_F(Recalculation, ANoteWhoseInvoiceRowIsNotFoundShiftsNoSummaryRow) {
  addHeader({QStringLiteral("C1/C"), QStringLiteral("O1"), QStringLiteral("G1"), 4545, 455, 5000});
  addLine(QStringLiteral("C1/C"), 1, 5500);
  CardRow note{QStringLiteral("O1"), QStringLiteral("I9/S"), QStringLiteral("G1"), 12, kDate - 3};
  note.creditNotes = 5000;
  note.reference = QStringLiteral("C1/C");
  addCard(note);
  SummaryRow row{QStringLiteral("O1"), QStringLiteral("R1"), QStringLiteral("S1"), QStringLiteral("G1")};
  row.sales = 100000;
  row.creditNotes = 5000;
  addSummary(row);
  const QStringList summaryBefore = dump(summary(), summaryTable());

  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  EXPECT_EQ(cardColumn("CreditNoteAmount"), QStringList{"5500"});
  EXPECT_EQ(dump(summary(), summaryTable()), summaryBefore);
}

// Marks are case-sensitive: a lowercase /c or /s is Other. A number carrying /S counts as a sales
// invoice even when /C follows it.
TEST_F(Recalculation, DocumentKindsByTheirMarks) {
  EXPECT_EQ(KindOf(QStringLiteral("A/S1/C2")), DocumentKind::SalesInvoice);
  EXPECT_EQ(KindOf(QStringLiteral("A/C2")), DocumentKind::CreditNote);
  EXPECT_EQ(KindOf(QStringLiteral("A/c2")), DocumentKind::Other);
  EXPECT_EQ(KindOf(QStringLiteral("A/s2")), DocumentKind::Other);
}

// The 33000 paid equals the corrected 30000 + 3000, so all three card rows move to the archive
// stamped with the working date, and the card is left empty. The summary shows only the
// correction's shift of 1000, and its invoice count is unchanged.
TEST_F(Recalculation, ASettledInvoiceMovesToTheArchiveWholeAndTheSummaryStays) {
  addDifferingInvoice(QStringLiteral("I1/S"), QStringLiteral("O1"), 33000);
  CardRow payment{QStringLiteral("O1"), QStringLiteral("I1/S"), QStringLiteral("G1"), 13, kDate};
  payment.payments = 33000;
  addCard(payment);  // not an invoice row: the invoice row carries its payment
  // A credit-note row takes no part in the settlement, whatever amounts it holds, but moves with the
  // invoice.
  CardRow note{QStringLiteral("O1"), QStringLiteral("I1/S"), QStringLiteral("G1"), 12, kDate};
  note.sales = 5000;
  addCard(note);
  setReference(2, QStringLiteral("N1/c"));
  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  EXPECT_EQ(rowCount(summary(), cardTable()), 0);
  EXPECT_EQ(column(history(), archiveTable(), QStringLiteral("NumberInv")), (QStringList{"I1/S", "I1/S", "I1/S"}));
  EXPECT_EQ(column(history(), archiveTable(), QStringLiteral("SalesAmount")), (QStringList{"30000", "0", "5000"}));
  const QString day = QString::number(workingDate);
  EXPECT_EQ(column(history(), archiveTable(), QStringLiteral("ToDayDate")), (QStringList{day, day, day}));
  // The correction's own shift, nothing of the settlement.
  EXPECT_EQ(summaryColumn("SalesAmount"), QStringList{"51000"});
  EXPECT_EQ(summaryColumn("NumberOfInvoice"), QStringList{"1"});
}

// One cent still owed against the corrected 33000 keeps the invoice on the card, and no archive
// table is made.
TEST_F(Recalculation, ACentOwedIsNotSettled) {
  addDifferingInvoice(QStringLiteral("I1/S"), QStringLiteral("O1"), 32999.99);
  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  EXPECT_EQ(rowCount(summary(), cardTable()), 1);
  EXPECT_FALSE(*history().tableExists(archiveTable()));
}

// A period whose tables exist but are empty finishes. A period without tables, a code of the wrong
// length, a year without a history file, and a code with an apostrophe all answer the error. The
// missing year's file is not created.
TEST_F(Recalculation, AnEmptyPeriodFinishesAndAMissingOneAnswersTheError) {
  dao::Database db = history();
  ASSERT_TRUE(database::CreateInvoiceHeaderLogTable(db, headerTable()).ok());
  ASSERT_TRUE(database::CreateInvoiceDetailLogTable(db, detailTable()).ok());
  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  EXPECT_EQ(recalculate(QStringLiteral("20240303")), kRecalculatedARIsError);  // no tables
  EXPECT_EQ(recalculate(QStringLiteral("2024")), kRecalculatedARIsError);
  EXPECT_EQ(recalculate(QStringLiteral("20231202")), kRecalculatedARIsError);  // no file either
  EXPECT_FALSE(QDir(f.folder.path() + QStringLiteral("/SvrSI")).entryList().join(' ').contains(QLatin1String("2023")));
  EXPECT_EQ(recalculate(QStringLiteral("2024'x")), kRecalculatedARIsError);
}

// Three differing invoices; the second's correction is refused: the first stays corrected, the second
// and third are as before in all three files, and a rerun without the fault finishes the rest.
class RecalculationFailure : public Recalculation {
 protected:
  // Each invoice is paid 33000, so a successful correction also settles and archives it. The
  // archive table is created beforehand because SQLite cannot create a trigger on a table that
  // does not exist.
  void SetUp() override {
    Recalculation::SetUp();
    addDifferingInvoice(QStringLiteral("I1/S"), QStringLiteral("O1"), 33000);
    addDifferingInvoice(QStringLiteral("I2/S"), QStringLiteral("O2"), 33000);
    addDifferingInvoice(QStringLiteral("I3/S"), QStringLiteral("O3"), 33000);
    dao::Database db = history();
    ASSERT_TRUE(database::CreateARCardArchiveTable(db, archiveTable()).ok());
  }
  // The first run answers the error. I1 is corrected and archived, while I2 and I3 keep 29000 in
  // the header, card and summary, so the run does not go past the refused invoice. Both triggers
  // are then dropped (IF EXISTS, since only one file has one), a rerun settles the rest, and a
  // third run changes nothing.
  void expectRerunFinishes() {
    ASSERT_EQ(recalculate(), kRecalculatedARIsError);
    EXPECT_EQ(headerColumn("SubTotalAmount"), (QStringList{"30000", "29000", "29000"}));
    EXPECT_EQ(cardColumn("NumberTRN"), (QStringList{"I2/S", "I3/S"}));
    EXPECT_EQ(cardColumn("SalesAmount"), (QStringList{"29000", "29000"}));
    EXPECT_EQ(summaryColumn("SalesAmount"), (QStringList{"51000", "50000", "50000"}));
    EXPECT_EQ(column(history(), archiveTable(), QStringLiteral("NumberInv")), QStringList{"I1/S"});

    rawSql(summary().path(), "DROP TRIGGER IF EXISTS refuse");
    rawSql(history().path(), "DROP TRIGGER IF EXISTS refuse");
    EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
    EXPECT_EQ(headerColumn("SubTotalAmount"), (QStringList{"30000", "30000", "30000"}));
    EXPECT_EQ(summaryColumn("SalesAmount"), (QStringList{"51000", "51000", "51000"}));
    EXPECT_EQ(rowCount(summary(), cardTable()), 0);
    EXPECT_EQ(column(history(), archiveTable(), QStringLiteral("NumberInv")), (QStringList{"I1/S", "I2/S", "I3/S"}));
    const QStringList done = everything();
    EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
    EXPECT_EQ(everything(), done);
  }
};

// Refuses the update of O2's summary row, the last write of I2's correction.
TEST_F(RecalculationFailure, ARefusedSummaryUpdateRollsTheInvoiceBackWhole) {
  rawSql(summary().path(),
         "CREATE TRIGGER refuse BEFORE UPDATE ON ARSummaryOutletABC WHEN OLD.OutletCode = 'O2' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  expectRerunFinishes();
}

// Refuses the archive insert of I2's rows during its settlement.
TEST_F(RecalculationFailure, ARefusedArchiveInsertRollsTheInvoiceBackWhole) {
  rawSql(history().path(),
         "CREATE TRIGGER refuse BEFORE INSERT ON DetailARCardABCYear2024 WHEN NEW.NumberInv = 'I2/S' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  expectRerunFinishes();
}

}  // namespace
}  // namespace si::integrity::testing
