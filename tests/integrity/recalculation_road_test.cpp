#include <gtest/gtest.h>

#include <QDir>

#include <optional>
#include <vector>

#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dispatch/invoice_route.h"
#include "integrity/invoice_recalculation.h"
#include "integrity_world.h"
#include "invoice/invoice_messages_builder.h"
#include "invoice/wire_fixture.h"
#include "text/cp1252.h"
#include "text/money.h"

// The recalculation over invoices as the server stores them: posted by the intake's four steps on the
// transaction socket (the period logs, the AR card and the AR summary written by the posting route),
// paid on that socket (a settled installment moves to the yearly archive), recalculated on the report
// socket.
namespace si::integrity::testing {
namespace {

using invoice::testing::Exchange;
using invoice::testing::FixedMessage;
using invoice::testing::TestInvoice;
using invoice::testing::TestLine;
using reports::testing::Digits;
using reports::testing::Pad;

const QString kPeriod = QStringLiteral("20240302");
constexpr double kMarch6 = 45357;      // in the current week, the working date
constexpr double kDecember20 = 45280;  // 2023
constexpr double kJanuary2Of2024 = 45293;
constexpr double kJanuary2 = 45659;  // 2025

// One AR card row of an invoice, as the card posting wrote it.
struct CardEntry {
  QString confirmNumber;
  double date = 0;
  double sales = 0;
  double tax = 0;
};

class RecalculationRoad : public IntegrityWorld {
 protected:
  RecalculationRoad() { invoiceCtx.route = dispatch::InvoicePostingRoute(f.folder.path()); }

  static QString Number(int n) { return QStringLiteral("I%1/S").arg(n); }
  static QString Outlet(int n) { return QStringLiteral("O%1").arg(n); }

  // A sale whose header says 300 + 30 while its one line sells 6 at 110, 10 % tax included: 600 + 60.
  static TestInvoice Differing(int n, int paymentMethod, int installments, int term, double date = kMarch6) {
    TestInvoice invoice;
    invoice.number = Number(n);
    invoice.outlet = Outlet(n);
    invoice.date = date;
    invoice.paymentMethod = paymentMethod;
    invoice.installments = installments;
    invoice.termOfPayment = term;
    invoice.totalNetValue = 330;
    invoice.totalTax = 30;
    invoice.subTotal = 300;
    TestLine line;
    line.quantity = 6;
    line.price = 110;
    line.tax = 10;
    invoice.lines = {line};
    return invoice;
  }

  // A sale of `outlet` whose header says `net`, `tax` of it, of one line of `quantity` at 110 with 10 %
  // tax included.
  static TestInvoice Sale(const QString& outlet, const QString& number, const QString& group, double quantity,
                          int paymentMethod, double net, double tax) {
    TestInvoice invoice = Differing(0, paymentMethod, 0, 30);
    invoice.number = number;
    invoice.outlet = outlet;
    invoice.group = group;
    invoice.lines[0].quantity = quantity;
    invoice.totalNetValue = net;
    invoice.totalTax = tax;
    invoice.subTotal = net - tax;
    return invoice;
  }

  void post(const TestInvoice& invoice) {
    auto client = transactionClient();
    ASSERT_TRUE(client);
    const QByteArray reply = invoice::testing::PostOver(*client, invoice);
    ASSERT_TRUE(reply.startsWith("@@SendingAllInvoice-Completed@@")) << reply.toStdString();
  }

  // A return document of `outlet` in G1 whose header says `net`, `tax` of it, of one line returning
  // `quantity` at 110 (10 % tax included) at a cost the header leaves out.
  void postReturn(const QString& outlet, const QString& document, double quantity, double net, double tax,
                  double date = kMarch6) {
    TestInvoice doc = Sale(outlet, document, QStringLiteral("G1"), quantity, 2, net, tax);
    doc.date = date;
    doc.lines[0].bonusCogs = 6;
    post(doc);
  }
  // `amount` of return document `document` credited to invoice `number` of `outlet`, in G1.
  void creditTo(const QString& outlet, const QString& document, const QString& number, double amount) {
    const QByteArray reply = onInvoice(invoice::testing::CreditNoteToInvoiceCommand(
        {workingDate, document, outlet, number, confirmNumberOf(number), amount, QStringLiteral("G1")}));
    EXPECT_TRUE(reply.startsWith("@@CNToPayInvoiceNumber-Accepted@@")) << reply.toStdString();
  }
  // Pays invoice `number` of `outlet` `amount` in G1, with the station's reference for the payment.
  void payInvoice(const QString& outlet, const QString& number, double amount,
                  const QString& reference = {}) {
    const QByteArray reply = payRow(outlet, number, amount, QStringLiteral("G1"), confirmNumberOf(number),
                                    invoiceDateOf(number), reference);
    EXPECT_TRUE(reply.startsWith(kPaid)) << reply.toStdString();
  }

  // The invoice's card rows in stored order.
  std::vector<CardEntry> cardRows(const QString& number) {
    std::vector<CardEntry> rows;
    auto rs =
        summary().openRecordset(dao::Query(cardTable()).where("NumberTRN = ?", {dao::Value::text(number)}),
                                dao::RecordsetType::Snapshot);
    if (!rs) {
      ADD_FAILURE() << rs.error().description.toStdString();
      return rows;
    }
    for (; !rs->eof(); (void)rs->moveNext()) {
      rows.push_back({rs->value(QStringLiteral("ServerConfirmNumber"))->toTextOr(),
                      rs->value(QStringLiteral("DateTRN"))->toDoubleOr(-1),
                      rs->value(QStringLiteral("SalesAmount"))->toDoubleOr(-1),
                      rs->value(QStringLiteral("TaxAmount"))->toDoubleOr(-1)});
    }
    return rows;
  }

  // Pays an installment of the invoice in full (its sales and tax) on the working date.
  QByteArray pay(int n, const CardEntry& installment) {
    FixedMessage record(480);
    record.put(1, 20, QStringLiteral("PAY-") + Number(n))
        .put(21, 20, workingDate)
        .put(41, 20, workingDate)
        .put(201, 20, Outlet(n))
        .put(241, 20, Number(n))
        .put(301, 20, installment.sales + installment.tax)
        .put(321, 20, installment.confirmNumber)
        .put(441, 20, installment.date)
        .put(461, 20, QStringLiteral("G1"));
    auto client = transactionClient();
    if (!client) return "<no connection>";
    return Exchange(*client, "@@SendingARPayment@@xxxxx" + text::ToWire(record.text()));
  }

  // The current week: week `week` of the period month `month` ("yyyymm"), on the working date `day`.
  void currentWeek(const QString& month, int week, double day) {
    period.LocalPeriodMonth = month.right(2).toInt();
    period.LocalPeriodWeek = week;
    for (int k = 0; k < 4; ++k) period.ClosingGroupPeriodCodes[k] = month + QStringLiteral("0%1").arg(k + 1);
    workingDate = day;
  }

  QByteArray recalculate(const QString& periodCode = kPeriod) {
    auto client = reportClient();
    if (!client) return {};
    client->send("@@RecalculateAR@@" + Pad(periodCode).toLatin1());
    return client->nextReply().value_or("<no reply>");
  }
  QString lastErrorText() { return reportService.slots().state(1).LastErrorText; }

  QString headerTable(const QString& periodCode = kPeriod) const {
    return QStringLiteral("InvoiceHeaderLogFilePeriod") + periodCode + site();
  }
  QString archiveTable(const QString& year) const { return ar::ARCardArchiveTableName(cardTable(), year); }
  // A year's history file as it stands, nothing made where it is missing.
  std::optional<dao::Database> existingHistory(const QString& year) {
    auto file = openers.OpenFileHistoryOfYear(year, database::YearFilePurpose::Read);
    EXPECT_TRUE(file.ok());
    return file.ok() ? *file : std::nullopt;
  }
  // What the run of a period may write: its header log, the card, the summary, the archives of its year
  // and the years after it up to 2024; a row a line.
  std::string everything(const QString& periodCode = kPeriod) {
    QStringList all = dump(history(periodCode.left(4)), headerTable(periodCode));
    all << dump(summary(), cardTable()) << dump(summary(), summaryTable());
    for (int year = periodCode.left(4).toInt(); year <= 2024; ++year) {
      const QString name = QString::number(year);
      std::optional<dao::Database> file = existingHistory(name);
      if (file && *file->tableExists(archiveTable(name))) all << dump(*file, archiveTable(name));
    }
    return all.join(QLatin1Char('\n')).toStdString();
  }
  // Everything agrees once a run has corrected it: the next run changes nothing.
  void expectASecondRunChangesNothing(const QString& periodCode = kPeriod) {
    const std::string before = everything(periodCode);
    EXPECT_EQ(recalculate(periodCode), kRecalculatedARIsFinished);
    EXPECT_EQ(everything(periodCode), before) << "the second run";
  }

  static constexpr char kPaid[] = "(ARPaymentTransactionAccepted)";
};

// Each installment is a card row of its own, paid and archived on its own: however many are left on
// the card, and whatever their dates, the invoice is left whole and named, and a second run finds the
// same.
TEST_F(RecalculationRoad, AnInvoiceInInstallmentsIsLeftWholeAndNamed) {
  struct Case {
    const char* what;
    int term;
    std::vector<int> paid;
  } cases[] = {
      {"nothing paid", 30, {}},
      {"the later installments paid", 30, {2, 3}},
      {"a term of 0 days", 0, {}},
      {"a term of 0 days, the later installments paid", 0, {2, 3}},
  };
  int n = 0;
  for (const Case& c : cases) {
    post(Differing(++n, 1, 3, c.term));
    const std::vector<CardEntry> rows = cardRows(Number(n));
    ASSERT_EQ(rows.size(), 3u) << c.what;
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(rows[k].date, kMarch6 + k * c.term) << c.what;
      EXPECT_EQ(rows[k].sales + rows[k].tax, 110) << c.what;
    }
    for (int installment : c.paid) {
      EXPECT_TRUE(pay(n, rows[installment - 1]).startsWith(kPaid)) << c.what;
    }
    EXPECT_EQ(cardRows(Number(n)).size(), 3 - c.paid.size()) << c.what;
  }

  const std::string before = everything();
  for (int run = 1; run <= 2; ++run) {
    EXPECT_EQ(recalculate(), kRecalculatedARIsFinished) << "run " << run;
    EXPECT_EQ(everything(), before) << "run " << run;
    for (int k = 1; k <= n; ++k) {
      EXPECT_TRUE(lastErrorText().contains(Number(k)))
          << cases[k - 1].what << ", run " << run << ": " << lastErrorText().toStdString();
    }
  }
}

// A settlement archives into the year of its own week: an installment paid in the invoice's year and
// one paid in the current year both count. A one-row sale of that period is still corrected, after the
// look-ups have read the archive file its correction writes to.
TEST_F(RecalculationRoad, AnInstallmentArchivedInAnotherYearCounts) {
  currentWeek(QStringLiteral("202312"), 4, kDecember20);
  post(Differing(1, 1, 2, 30, kDecember20));
  post(Differing(2, 1, 2, 30, kDecember20));
  post(Differing(3, 1, 0, 30, kDecember20));
  EXPECT_TRUE(pay(1, cardRows(Number(1)).at(1)).startsWith(kPaid));
  currentWeek(QStringLiteral("202403"), 2, kMarch6);
  EXPECT_TRUE(pay(2, cardRows(Number(2)).at(1)).startsWith(kPaid));
  const QString archive2023 = archiveTable(QStringLiteral("2023"));
  const QString archive2024 = archiveTable(QStringLiteral("2024"));
  EXPECT_EQ(column(history(QStringLiteral("2023")), archive2023, QStringLiteral("NumberInv")),
            (QStringList{Number(1), Number(1)}));
  EXPECT_EQ(column(history(QStringLiteral("2024")), archive2024, QStringLiteral("NumberInv")),
            (QStringList{Number(2), Number(2)}));
  const QStringList archived2023 = dump(history(QStringLiteral("2023")), archive2023);
  const QStringList archived2024 = dump(history(QStringLiteral("2024")), archive2024);

  const QString december = QStringLiteral("20231204");
  EXPECT_EQ(recalculate(december), kRecalculatedARIsFinished);
  EXPECT_TRUE(lastErrorText().contains(Number(1))) << lastErrorText().toStdString();
  EXPECT_TRUE(lastErrorText().contains(Number(2))) << lastErrorText().toStdString();
  EXPECT_FALSE(lastErrorText().contains(Number(3))) << lastErrorText().toStdString();
  EXPECT_EQ(column(history(QStringLiteral("2023")), headerTable(december), QStringLiteral("SubTotalAmount")),
            (QStringList{"300", "300", "600"}));
  for (int n : {1, 2}) {
    const std::vector<CardEntry> rows = cardRows(Number(n));
    ASSERT_EQ(rows.size(), 1u) << n;
    EXPECT_EQ(rows[0].sales, 150) << n;
    EXPECT_EQ(rows[0].tax, 15) << n;
  }
  const std::vector<CardEntry> corrected = cardRows(Number(3));
  ASSERT_EQ(corrected.size(), 1u);
  EXPECT_EQ(corrected[0].sales, 600);
  EXPECT_EQ(corrected[0].tax, 60);
  EXPECT_EQ(dump(history(QStringLiteral("2023")), archive2023), archived2023);
  EXPECT_EQ(dump(history(QStringLiteral("2024")), archive2024), archived2024);
}

// A sale booked as one card row (or, not a credit sale, as none) is corrected: its header, its card row
// and its outlet's summary row take the lines' totals, and the next payment settles it at them. A sale
// already settled is one installment in the archive, however many rows its payments added there.
TEST_F(RecalculationRoad, ASaleOfOneRowIsCorrected) {
  struct Case {
    const char* what;
    int paymentMethod;
    int installments;
    bool paidFirst;
  } cases[] = {
      {"a credit sale without a schedule", 1, 0, false},
      {"a credit sale of one installment", 1, 1, false},
      {"a cash sale with an installment count", 2, 3, false},
      {"a credit sale paid in full", 1, 0, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    post(Differing(++n, c.paymentMethod, c.installments, 30));
    if (c.paidFirst) {
      EXPECT_TRUE(pay(n, cardRows(Number(n)).at(0)).startsWith(kPaid)) << c.what;
    }
  }
  const QString year = QStringLiteral("2024");
  EXPECT_EQ(column(history(), archiveTable(year), QStringLiteral("NumberInv")),
            (QStringList{Number(4), Number(4)}));

  // A working date already in the next year: that year's archive is looked in, its file not made.
  workingDate = kJanuary2;
  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  EXPECT_FALSE(
      QDir(f.folder.path() + QStringLiteral("/SvrSI")).entryList().join(' ').contains(QLatin1String("2025")));
  EXPECT_EQ(column(history(), headerTable(), QStringLiteral("SubTotalAmount")),
            QStringList(n, QStringLiteral("600")));
  EXPECT_EQ(column(history(), headerTable(), QStringLiteral("TotalNetValue")),
            QStringList(n, QStringLiteral("660")));
  for (int k = 1; k <= n; ++k) {
    const Case& c = cases[k - 1];
    const std::vector<CardEntry> rows = cardRows(Number(k));
    const bool onCard = c.paymentMethod == 1 && !c.paidFirst;
    ASSERT_EQ(rows.size(), onCard ? 1u : 0u) << c.what;
    if (onCard) {
      EXPECT_EQ(rows[0].sales, 600) << c.what;
      EXPECT_EQ(rows[0].tax, 60) << c.what;
    }
    EXPECT_FALSE(lastErrorText().contains(Number(k))) << c.what;
  }
  // The settled sale's outlet owes nothing: its summary row is gone.
  EXPECT_EQ(column(summary(), summaryTable(), QStringLiteral("OutletCode")),
            (QStringList{Outlet(1), Outlet(2)}));
  EXPECT_EQ(column(summary(), summaryTable(), QStringLiteral("SalesAmount")), (QStringList{"600", "600"}));
  EXPECT_EQ(column(summary(), summaryTable(), QStringLiteral("TaxAmount")), (QStringList{"60", "60"}));
  EXPECT_EQ(column(history(), archiveTable(year), QStringLiteral("SalesAmount")), (QStringList{"300", "0"}));

  EXPECT_TRUE(pay(1, cardRows(Number(1)).at(0)).startsWith(kPaid));
  EXPECT_TRUE(cardRows(Number(1)).empty());
  EXPECT_EQ(column(history(), archiveTable(year), QStringLiteral("SalesAmount")),
            (QStringList{"300", "0", "600", "0"}));
}

// Lines whose totals carry a third decimal (a rate of 3.333 %, an extra discount of 0.05): the card row
// and the summary row take the rewritten totals as one amount to the cent, and a payment of what the
// card shows settles the invoice exactly.
TEST_F(RecalculationRoad, RewrittenTotalsReachTheCardAndTheSummaryToTheCent) {
  TestInvoice invoice = Differing(1, 1, 0, 30);
  invoice.lines[0].quantity = 3;
  invoice.lines[0].percentDiscount = 3.333;
  invoice.extraDiscount = 0.05;
  post(invoice);
  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  // The log keeps the totals to five places.
  EXPECT_EQ(column(history(), headerTable(), QStringLiteral("SubTotalAmount")), (QStringList{"289.951"}));
  EXPECT_EQ(column(history(), headerTable(), QStringLiteral("TotalTaxAmount")), (QStringList{"28.995"}));

  const std::vector<CardEntry> rows = cardRows(Number(1));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].sales, 289.95);
  EXPECT_EQ(rows[0].tax, 29);
  EXPECT_EQ(column(summary(), summaryTable(), QStringLiteral("SalesAmount")), (QStringList{"289.95"}));
  EXPECT_EQ(column(summary(), summaryTable(), QStringLiteral("TaxAmount")), (QStringList{"29"}));

  CardEntry shown = rows[0];
  EXPECT_TRUE(pay(1, shown).startsWith(kPaid));
  EXPECT_TRUE(cardRows(Number(1)).empty());
  const QString year = QStringLiteral("2024");
  EXPECT_EQ(column(history(), archiveTable(year), QStringLiteral("SalesAmount")),
            (QStringList{"289.95", "0"}));
  EXPECT_EQ(column(history(), archiveTable(year), QStringLiteral("PaymentAmount")),
            (QStringList{"318.95", "318.95"}));
  EXPECT_TRUE(column(summary(), summaryTable(), QStringLiteral("OutletCode")).isEmpty())
      << "the outlet owes nothing";
}

// Rewritten totals whose subtotal and tax each carry a half cent reach the card and the summary by the
// posting's own rule: the tax to the cent, the sales the net value to the cent less that tax. The outlet
// owes the net value to the cent on the card, in the summary and in the module test, a second run finds
// nothing to change, and a payment of the net value settles the invoice.
TEST_F(RecalculationRoad, ARecalculatedInvoiceOwesItsNetValueToTheCent) {
  struct Case {
    const char* what;
    double quantity;
    double rate;
    double extraDiscount;
    const char* logged;  // subtotal, tax and net value as the header log keeps them
    QString sales;       // the card row's
    QString tax;
    QString owed;
  } cases[] = {
      {"5 x 110, 3.333 %, extra 0.05", 5, 3.333, 0.05, "483.285 48.325 531.61", "483.29", "48.32", "531.61"},
      {"1 x 110, extra 0.05", 1, 0, 0.05, "99.95 9.995 109.945", "99.94", "10", "109.94"},
      {"1 x 110, extra 0.15", 1, 0, 0.15, "99.85 9.985 109.835", "99.86", "9.98", "109.84"},
  };
  int n = 0;
  for (const Case& c : cases) {
    TestInvoice invoice = Differing(++n, 1, 0, 30);
    invoice.lines[0].quantity = c.quantity;
    invoice.lines[0].percentDiscount = c.rate;
    invoice.extraDiscount = c.extraDiscount;
    post(invoice);
  }
  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  const QString group = QStringLiteral("G1");
  QStringList numbers, sales, tax, paid;
  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    QStringList logged;
    for (const char* name : {"SubTotalAmount", "TotalTaxAmount", "TotalNetValue"})
      logged << column(history(), headerTable(), QString::fromLatin1(name)).value(n - 1);
    EXPECT_EQ(logged.join(' ').toStdString(), c.logged);
    const std::vector<CardEntry> rows = cardRows(Number(n));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sales, c.sales.toDouble());
    EXPECT_EQ(rows[0].tax, c.tax.toDouble());
    expectOwes(Outlet(n), group, c.owed.toDouble());
    numbers << Number(n) << Number(n);
    sales << c.sales << QStringLiteral("0");
    tax << c.tax << QStringLiteral("0");
    paid << c.owed << c.owed;
  }

  expectASecondRunChangesNothing();

  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    const CardEntry shown = cardRows(Number(n)).at(0);
    EXPECT_TRUE(payRow(Outlet(n), Number(n), c.owed.toDouble(), group, shown.confirmNumber, shown.date)
                    .startsWith(kPaid));
    EXPECT_TRUE(cardRows(Number(n)).empty());
    expectOwes(Outlet(n), group, 0);
  }
  const QString archive = archiveTable(QStringLiteral("2024"));
  const auto archived = [&](const char* name) {
    return column(history(), archive, QString::fromLatin1(name)).join(' ').toStdString();
  };
  EXPECT_EQ(archived("NumberInv"), numbers.join(' ').toStdString());
  EXPECT_EQ(archived("SalesAmount"), sales.join(' ').toStdString());
  EXPECT_EQ(archived("TaxAmount"), tax.join(' ').toStdString());
  EXPECT_EQ(archived("PaymentAmount"), paid.join(' ').toStdString());
  EXPECT_TRUE(column(summary(), summaryTable(), QStringLiteral("OutletCode")).isEmpty())
      << "the outlets owe nothing";
}

// A group's return document, whose note credits another group's invoice: the note is booked to the
// invoice's group, and when the recalculation finds the document's lines giving more, it shifts that
// group's summary row with the invoice row, whichever group the document names and whether or not the
// outlet has a row of it. Each group's card, summary and module test agree after the note, after the
// recalculation and once both invoices are settled, when no summary row is left owing anything.
TEST_F(RecalculationRoad, ARecalculatedNoteCreditsItsInvoicesGroup) {
  struct Case {
    const char* what;
    const char* documentGroup;
    double rate;  // the document's line: 3 x 110, 10 % tax included, less this rate and an extra discount
    double extraDiscount;
    double credited;  // the note once its document is recalculated
  } cases[] = {
      {"a document of the other invoice's group", "G2", 0, 0, 330},
      {"a document of a group the outlet has no row of", "G3", 0, 0, 330},
      {"a document whose lines give a third decimal", "G2", 3.333, 0.05, 318.95},
  };
  const QString g1 = QStringLiteral("G1");
  const QString g2 = QStringLiteral("G2");
  const auto note = [&](const QString& outlet, const QString& reference, const QString& number,
                        const QString& group, double amount) {
    return onInvoice(invoice::testing::CreditNoteToInvoiceCommand(
        {workingDate, reference, outlet, number, confirmNumberOf(number), amount, group}));
  };
  const auto outlet = [](int n) { return QStringLiteral("RN%1").arg(n); };
  const auto credited = [](int n) { return QStringLiteral("RN%1A/S").arg(n); };
  const auto other = [](int n) { return QStringLiteral("RN%1B/S").arg(n); };
  const auto document = [](int n) { return QStringLiteral("RN%1/C").arg(n); };

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    post(Sale(outlet(n), credited(n), g1, 10, 1, 1100, 100));
    post(Sale(outlet(n), other(n), g2, 5, 1, 550, 50));
    // The return is a cash document whose header says 200 + 20 where its line gives more.
    TestInvoice returned = Sale(outlet(n), document(n), QString::fromLatin1(c.documentGroup), 3, 2, 220, 20);
    returned.lines[0].percentDiscount = c.rate;
    returned.extraDiscount = c.extraDiscount;
    post(returned);
    const QByteArray reply =
        note(outlet(n), document(n), credited(n), QString::fromLatin1(c.documentGroup), 220);
    ASSERT_TRUE(reply.startsWith("@@CNToPayInvoiceNumber-Accepted@@")) << reply.toStdString();
    expectGroupsOwe(outlet(n), {{g1, 880}, {g2, 550}});
  }

  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    const double owed = text::Cents(1100 - c.credited);
    expectGroupsOwe(outlet(n), {{g1, owed}, {g2, 550}});

    ASSERT_TRUE(payRow(outlet(n), other(n), 550, g2, confirmNumberOf(other(n)), invoiceDateOf(other(n)))
                    .startsWith(kPaid));
    expectGroupsOwe(outlet(n), {{g1, owed}, {g2, 0}});
    const QByteArray settled = note(outlet(n), QStringLiteral("RN%1S/C").arg(n), credited(n), g1, owed);
    ASSERT_TRUE(settled.startsWith("@@CNToPayInvoiceNumber-Accepted@@")) << settled.toStdString();
    expectGroupsOwe(outlet(n), {{g1, 0}, {g2, 0}});
    // A group settled by a note keeps its row, at 0 invoices.
    for (const reports::testing::CardLine& row : summaryRows(outlet(n)))
      EXPECT_EQ(Digits(text::Cents(row.owes())), Digits(0))
          << "the summary row of " << row.group.toStdString();
  }
}

// A station's reference is its own text: an invoice keeps its order number there, which may hold a
// return document's mark in either letter case, and a payment may carry a return document's number. The
// recalculation tells the card's rows by their kind: an invoice row is summed and credited whatever its
// reference or size, and a payment is never a note. After the run each outlet owes on its card, in its
// summary and in the module test what its invoices say, nothing of it is archived, a second run changes
// nothing, and a payment of what the card shows is taken and settles the invoice.
TEST_F(RecalculationRoad, RowsAreToldByTheirKindWhateverAStationsReference) {
  enum class Return {
    None,
    Noted,    // a note of 220 to the invoice from a G2 return document whose line gives 330
    Unnamed,  // a G2 return document, header 220 and line 330, that only the payment's reference names
  };
  // What the header says beside its lines, each of which has the recalculation rewrite it.
  enum class Header {
    AsItsLines,
    SubTotalBlank,     // its subtotal differs from the lines'
    BonusCostLeftOut,  // its TotalCOGS leaves the bonus goods' cost out
  };
  struct Case {
    const char* what;
    QString reference;
    double quantity;  // of one line at this price, tax included at this rate
    double price;
    double rate;
    double returned;  // a second line returning one at this price
    double net;
    double tax;
    Header header;
    double paid;
    Return road;
    double owed;  // after the run
  } cases[] = {
      {"an order number with the return mark, the header's tax not in its line", "ORD/C7", 1, 1000, 0, 0,
       1100, 100, Header::SubTotalBlank, 100, Return::None, 900},
      {"the same in small letters", "ord/c7", 1, 1000, 0, 0, 1100, 100, Header::SubTotalBlank, 100,
       Return::None, 900},
      {"an order number with the return mark, credited by a recalculated note", "ORD/C8", 10, 110, 10, 0,
       1100, 100, Header::AsItsLines, 100, Return::Noted, 670},
      {"a payment whose reference is a return document's number", "", 10, 110, 10, 0, 1100, 100,
       Header::AsItsLines, 220, Return::Unnamed, 880},
      {"an invoice of 0.40", "", 1, 0.40, 0, 0, 0.40, 0, Header::BonusCostLeftOut, 0, Return::None, 0.40},
      {"an invoice of 0.49", "", 1, 0.49, 0, 0, 0.49, 0, Header::BonusCostLeftOut, 0, Return::None, 0.49},
      {"an invoice of 0.50", "", 1, 0.50, 0, 0, 0.50, 0, Header::BonusCostLeftOut, 0, Return::None, 0.50},
      {"an invoice of 0.40 and 0.04 tax", "", 1, 0.44, 10, 0, 0.44, 0.04, Header::BonusCostLeftOut, 0,
       Return::None, 0.44},
      {"a sale of 10.00 less a return of 9.60", "", 1, 10, 0, 9.60, 0.40, 0, Header::BonusCostLeftOut, 0,
       Return::None, 0.40},
  };
  const QString g1 = QStringLiteral("G1");
  const QString g2 = QStringLiteral("G2");
  const auto outlet = [](int n) { return QStringLiteral("RK%1").arg(n); };
  const auto number = [](int n) { return QStringLiteral("RK%1/S").arg(n); };
  const auto document = [](int n) { return QStringLiteral("SI/RK/%1/C").arg(n, 4, 10, QLatin1Char('0')); };
  const auto payWhatTheCardShows = [&](int n) {
    const QString confirm = confirmNumberOf(number(n));
    return payRow(outlet(n), number(n), cardOwes(outlet(n), g1), g1, confirm, invoiceDateOf(number(n)));
  };

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    TestInvoice invoice = Sale(outlet(n), number(n), g1, 1, 1, c.net, c.tax);
    invoice.reference = c.reference;
    invoice.lines[0].quantity = c.quantity;
    invoice.lines[0].price = c.price;
    invoice.lines[0].tax = c.rate;
    if (c.returned != 0) {
      TestLine returned;
      returned.quantity = -1;
      returned.price = c.returned;
      invoice.lines.push_back(returned);
    }
    if (c.header == Header::BonusCostLeftOut) invoice.lines[0].bonusCogs = 5;
    if (c.header == Header::SubTotalBlank) invoice.subTotal.reset();
    post(invoice);
    if (c.road != Return::None) {
      post(Sale(outlet(n), document(n), g2, 3, 2, 220, 20));
    }
    if (c.paid != 0) {
      const QString reference = c.road == Return::Unnamed ? document(n) : QString();
      ASSERT_TRUE(payRow(outlet(n), number(n), c.paid, g1, confirmNumberOf(number(n)),
                         invoiceDateOf(number(n)), reference)
                      .startsWith(kPaid));
    }
    if (c.road == Return::Noted) {
      const QByteArray reply = onInvoice(invoice::testing::CreditNoteToInvoiceCommand(
          {workingDate, document(n), outlet(n), number(n), confirmNumberOf(number(n)), 220, g2}));
      ASSERT_TRUE(reply.startsWith("@@CNToPayInvoiceNumber-Accepted@@")) << reply.toStdString();
    }
  }

  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  const QString archive = archiveTable(QStringLiteral("2024"));
  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    expectGroupsOwe(outlet(n), {{g1, c.owed}});
    EXPECT_TRUE(read(history(), archive, QStringLiteral("CustomerCode"), {}, outlet(n)).empty())
        << "nothing archived while it owes";
  }
  expectASecondRunChangesNothing();

  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    const QByteArray paid = payWhatTheCardShows(n);
    EXPECT_TRUE(paid.startsWith(kPaid)) << paid.toStdString();
    expectGroupsOwe(outlet(n), {{g1, 0}});
    EXPECT_TRUE(card(outlet(n)).empty()) << "settled";
  }
}

// A return document of 440 (header 400 + 40) whose line gives 440 (4 x 110, 10 % tax included) with a
// bonus cost the header's TotalCOGS left out, or 550 (5 x 110), credited to an outlet's two invoices of
// 1100 by every road a station takes: notes, pending notes applied whole or in parts, direct notes naming
// the document. Where the run leaves the value as it was, it changes nothing on the books; where the
// value changes, it corrects the document only where its credit is one note entry on the card and
// nothing else, and otherwise leaves it whole, header included, and names it. Each outlet then owes its
// invoices less each document's value once, on its card, in its summary and in the module test; the
// rest of a pending note applied afterwards still credits once, and a second run changes nothing.
TEST_F(RecalculationRoad, AReturnDocumentIsCreditedOnceHoweverItWasBooked) {
  enum class Booked {
    OneNote,               // a note of the whole value to the first invoice
    TwoNotes,              // 110 to the first invoice, 330 to the second
    TwoPendingNotes,       // the same held pending for each invoice, then applied
    PendingInParts,        // one pending note of 440, applied 140 and 300 to the first invoice
    PendingPartly,         // one pending note of 440, 140 applied before the run, 300 after it
    TwoDirectNotes,        // 110 and 330 as direct notes whose reference is the document
    OneNumberTwoDays,      // the day before, another document of 220 of the same number, to the first
                           // invoice; this one of 440 to the second
    BesideASettledInvoice  // 100 settling the first invoice (paid 1000, archived), 340 to the second
  };
  struct Case {
    const char* what;
    Booked booked;
    double lineQuantity;  // 4: the value stays 440; 5: it becomes 550
    bool named;           // left whole, header included
    double owed;          // after the run
    double owedAtLast;    // once the rest of a pending note is applied
  } cases[] = {
      {"one note (the value stays)", Booked::OneNote, 4, false, 1760, 1760},
      {"two notes", Booked::TwoNotes, 4, false, 1760, 1760},
      {"two pending notes applied", Booked::TwoPendingNotes, 4, false, 1760, 1760},
      {"a pending note applied in two parts", Booked::PendingInParts, 4, false, 1760, 1760},
      {"a pending note applied in part", Booked::PendingPartly, 4, false, 2060, 1760},
      {"two direct notes", Booked::TwoDirectNotes, 4, false, 1760, 1760},
      {"two documents of one number", Booked::OneNumberTwoDays, 4, false, 1540, 1540},
      {"one note (the value changes): corrected", Booked::OneNote, 5, false, 1650, 1650},
      {"two notes (the value changes)", Booked::TwoNotes, 5, true, 1760, 1760},
      {"a pending note applied in part (the value changes)", Booked::PendingPartly, 5, true, 2060, 1760},
      {"one note beside a settled invoice's (the value changes)", Booked::BesideASettledInvoice, 5, true, 760,
       760},
  };
  const QString g1 = QStringLiteral("G1");
  constexpr double kDayBefore = kMarch6 - 1;
  const auto outlet = [](int n) { return QStringLiteral("RC%1").arg(n); };
  const auto first = [](int n) { return QStringLiteral("RC%1A/S").arg(n); };
  const auto second = [](int n) { return QStringLiteral("RC%1B/S").arg(n); };
  const auto document = [](int n) { return QStringLiteral("SI/RC/%1/C").arg(n, 4, 10, QLatin1Char('0')); };
  const auto returned = [&](int n, double quantity, double net, double tax, double date) {
    postReturn(outlet(n), document(n), quantity, net, tax, date);
  };
  const auto note = [&](int n, const QString& invoice, double amount) {
    creditTo(outlet(n), document(n), invoice, amount);
  };
  const auto accepted = [](const QByteArray& reply, const char* token) {
    EXPECT_TRUE(reply.startsWith(token)) << reply.toStdString();
  };
  constexpr char kSaved[] = "@@CNToPayInvoiceNumber-Accepted@@";
  constexpr char kApplied[] = "@@CNToPayInvoiceNumberAfterPending-Accepted@@";
  // The document's header as the log keeps it: its net value and its cost.
  const auto header = [&](int n, double date) {
    auto rs = history().openRecordset(dao::Query(headerTable())
                                          .where("NumberInvoice = ? And DateInvoice = ?",
                                                 {dao::Value::text(document(n)), dao::Value::date(date)}),
                                      dao::RecordsetType::Snapshot);
    if (!rs || rs->eof()) return std::string("<none>");
    return (rs->value(QStringLiteral("TotalNetValue"))->toTextOr() + QLatin1Char(' ') +
            rs->value(QStringLiteral("TotalCOGS"))->toTextOr())
        .toStdString();
  };

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    post(Sale(outlet(n), first(n), g1, 10, 1, 1100, 100));
    post(Sale(outlet(n), second(n), g1, 10, 1, 1100, 100));
    if (c.booked == Booked::OneNumberTwoDays) returned(n, 2, 220, 20, kDayBefore);
    returned(n, c.lineQuantity, 440, 40, kMarch6);
    switch (c.booked) {
      case Booked::OneNote:
        note(n, first(n), 440);
        break;
      case Booked::TwoNotes:
        note(n, first(n), 110);
        note(n, second(n), 330);
        break;
      case Booked::TwoPendingNotes:
        accepted(savePending(outlet(n), document(n), first(n), g1, 110), kSaved);
        accepted(savePending(outlet(n), document(n), second(n), g1, 330), kSaved);
        accepted(applyPending(outlet(n), document(n), first(n), 110), kApplied);
        accepted(applyPending(outlet(n), document(n), second(n), 330), kApplied);
        break;
      case Booked::PendingInParts:
        accepted(savePending(outlet(n), document(n), first(n), g1, 440), kSaved);
        accepted(applyPending(outlet(n), document(n), first(n), 140), kApplied);
        accepted(applyPending(outlet(n), document(n), first(n), 300), kApplied);
        break;
      case Booked::PendingPartly:
        accepted(savePending(outlet(n), document(n), first(n), g1, 440), kSaved);
        accepted(applyPending(outlet(n), document(n), first(n), 140), kApplied);
        break;
      case Booked::TwoDirectNotes:
        accepted(directNote(outlet(n), first(n), g1, 110, document(n)), kApplied);
        accepted(directNote(outlet(n), second(n), g1, 330, document(n)), kApplied);
        break;
      case Booked::OneNumberTwoDays:
        note(n, first(n), 220);
        note(n, second(n), 440);
        break;
      case Booked::BesideASettledInvoice:
        payInvoice(outlet(n), first(n), 1000);
        note(n, first(n), 100);
        note(n, second(n), 340);
        ASSERT_TRUE(cardRows(first(n)).empty()) << "the first invoice is settled";
        break;
    }
  }

  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    expectGroupsOwe(outlet(n), {{g1, c.owed}});
    EXPECT_EQ(lastErrorText().contains(document(n)), c.named) << lastErrorText().toStdString();
    const double value = c.lineQuantity * 110;
    EXPECT_EQ(header(n, kMarch6), c.named ? "440 0" : QStringLiteral("%1 6").arg(value).toStdString());
  }
  expectASecondRunChangesNothing();

  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    if (c.booked == Booked::PendingPartly)
      accepted(applyPending(outlet(n), document(n), first(n), 300), kApplied);
    expectGroupsOwe(outlet(n), {{g1, c.owedAtLast}});
  }
}

// A return document credited to two invoices, one of which the run settles: that invoice goes to the
// archive with its part of the document, which keeps the document's number there. Whichever the log holds
// first, the document is seen booked in parts, in this run and the next, and is left as it is and named
// with its outlet. An invoice or a payment archived with a station's reference that is the document's
// number credits nothing of it: a document of one note beside either is corrected.
TEST_F(RecalculationRoad, ADocumentTheRunArchivesInPartIsStillSeenInParts) {
  enum class Booked {
    DocumentFirst,     // the document, then invoice A (1110 where its line gives 1100, paid 990) and B;
                       // 110 of the document credited to A, 330 to B
    InvoicesFirst,     // the same, the invoices before the document in the log
    InvoiceReference,  // A of 1100 with the document's number as its reference, paid in full; the
                       // whole document credited to B
    PaymentReference,  // A paid in full by a payment with the document's number as its reference
  };
  struct Case {
    const char* what;
    Booked booked;
    double owed;  // after the run and after a second run
    bool named;
  } cases[] = {
      {"the document first in the log", Booked::DocumentFirst, 770, true},
      {"the invoices first in the log", Booked::InvoicesFirst, 770, true},
      {"an archived invoice's reference", Booked::InvoiceReference, 550, false},
      {"an archived payment's reference", Booked::PaymentReference, 550, false},
  };
  const auto outlet = [](int n) { return QStringLiteral("HS%1").arg(n); };
  const auto first = [](int n) { return QStringLiteral("HS%1A/S").arg(n); };
  const auto second = [](int n) { return QStringLiteral("HS%1B/S").arg(n); };
  const auto document = [](int n) { return QStringLiteral("SI/HS%1/C").arg(n); };
  const QString g1 = QStringLiteral("G1");
  const auto naming = [&](int n) { return QStringLiteral("%1 (%2)").arg(document(n), outlet(n)); };

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    const bool inParts = c.booked == Booked::DocumentFirst || c.booked == Booked::InvoicesFirst;
    if (c.booked == Booked::DocumentFirst) postReturn(outlet(n), document(n), 5, 440, 40);
    TestInvoice a = Sale(outlet(n), first(n), g1, 10, 1, inParts ? 1110 : 1100, 100);
    if (c.booked == Booked::InvoiceReference) a.reference = document(n);
    post(a);
    post(Sale(outlet(n), second(n), g1, 10, 1, 1100, 100));
    if (c.booked != Booked::DocumentFirst) postReturn(outlet(n), document(n), 5, 440, 40);
    if (inParts) {
      creditTo(outlet(n), document(n), first(n), 110);
      creditTo(outlet(n), document(n), second(n), 330);
      payInvoice(outlet(n), first(n), 990);
      expectGroupsOwe(outlet(n), {{g1, 780}});
    } else {
      payInvoice(outlet(n), first(n), 1100, c.booked == Booked::PaymentReference ? document(n) : QString());
      ASSERT_TRUE(cardRows(first(n)).empty()) << "A is settled";
      creditTo(outlet(n), document(n), second(n), 440);
      expectGroupsOwe(outlet(n), {{g1, 660}});
    }
  }

  const auto expectBooks = [&](const char* run) {
    SCOPED_TRACE(run);
    int k = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ++k;
      expectGroupsOwe(outlet(k), {{g1, c.owed}});
      EXPECT_EQ(lastErrorText().contains(naming(k)), c.named) << lastErrorText().toStdString();
      EXPECT_EQ(lastErrorText().contains(document(k)), c.named) << lastErrorText().toStdString();
    }
  };
  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  n = 0;
  for (const Case& c : cases) {
    ++n;
    if (c.booked == Booked::DocumentFirst || c.booked == Booked::InvoicesFirst) {
      EXPECT_TRUE(cardRows(first(n)).empty()) << c.what << ": A is settled by the run";
    }
  }
  expectBooks("the run");
  expectASecondRunChangesNothing();
  expectBooks("a second run");
}

// Where nothing of the run's archive year was archived before it (a new site, a new year's first days),
// the archive's first rows are the run's own, and its next look-up reads them: a return document part
// of which the run archives with an invoice it settles is still seen booked in parts, left as it is and
// named, in this run and the next. Each case in a world of its own; the invoices come before the
// document in the log.
enum class ColdBooked {
  TwoInvoices,     // 110 of the document to A (1110 where its line gives 1100, paid 990), 330 to B
  ThreeInvoices,   // 110 to A and to B (each as A), 220 to C
  PendingInParts,  // one pending note of 440, applied 110 to A and 330 to B
  NewYear,         // as two invoices, in December (whose archive holds another outlet's invoice),
                   // recalculated in the first week of January before anything of it was archived
};
struct ColdArchive {
  const char* name;
  ColdBooked booked;
  double owed;  // after the run and after a second run
};

class ColdArchiveRoad : public RecalculationRoad, public ::testing::WithParamInterface<ColdArchive> {};

TEST_P(ColdArchiveRoad, TheRunSeesTheArchiveRowsItWrites) {
  const ColdArchive c = GetParam();
  const QString g1 = QStringLiteral("G1");
  const QString outlet = QStringLiteral("CA");
  const QString document = QStringLiteral("SI/CA/C");
  const QStringList invoices = c.booked == ColdBooked::ThreeInvoices
                                   ? QStringList{"CA/A/S", "CA/B/S", "CA/C/S"}
                                   : QStringList{"CA/A/S", "CA/B/S"};
  const qsizetype settled = invoices.size() - 1;  // all but the last owe 10 but for the run
  const bool newYear = c.booked == ColdBooked::NewYear;
  const QString periodCode = newYear ? QStringLiteral("20231204") : kPeriod;
  const double day = newYear ? kDecember20 : kMarch6;
  if (newYear) {
    currentWeek(QStringLiteral("202312"), 4, kDecember20);
    post(Sale(QStringLiteral("CB"), QStringLiteral("CB/S"), g1, 10, 1, 1100, 100));
    payInvoice(QStringLiteral("CB"), QStringLiteral("CB/S"), 1100);
    ASSERT_TRUE(cardRows(QStringLiteral("CB/S")).empty()) << "December's archive holds an invoice";
  }
  for (qsizetype k = 0; k < invoices.size(); ++k) {
    TestInvoice sale = Sale(outlet, invoices[k], g1, 10, 1, k < settled ? 1110 : 1100, 100);
    sale.date = day;
    post(sale);
  }
  postReturn(outlet, document, 5, 440, 40, day);
  if (c.booked == ColdBooked::PendingInParts) {
    const QByteArray saved = savePending(outlet, document, invoices[0], g1, 440);
    EXPECT_TRUE(saved.startsWith("@@CNToPayInvoiceNumber-Accepted@@")) << saved.toStdString();
    for (const auto& [invoice, amount] : {std::pair{invoices[0], 110.0}, std::pair{invoices[1], 330.0}}) {
      const QByteArray applied = applyPending(outlet, document, invoice, amount);
      EXPECT_TRUE(applied.startsWith("@@CNToPayInvoiceNumberAfterPending-Accepted@@"))
          << applied.toStdString();
    }
  } else {
    for (qsizetype k = 0; k < settled; ++k) creditTo(outlet, document, invoices[k], 110);
    creditTo(outlet, document, invoices.last(), 440 - 110 * static_cast<double>(settled));
  }
  for (qsizetype k = 0; k < settled; ++k) payInvoice(outlet, invoices[k], 990);
  expectGroupsOwe(outlet, {{g1, c.owed + 10 * static_cast<double>(settled)}});
  if (newYear) currentWeek(QStringLiteral("202401"), 1, kJanuary2Of2024);
  const QString year = QStringLiteral("2024");
  std::optional<dao::Database> before = existingHistory(year);
  ASSERT_FALSE(before && *before->tableExists(archiveTable(year))) << "nothing archived in 2024 yet";
  EXPECT_EQ(before.has_value(), !newYear) << "a new year's file is the run's own";

  const auto expectBooks = [&](const char* run) {
    SCOPED_TRACE(run);
    for (qsizetype k = 0; k < settled; ++k) {
      EXPECT_TRUE(cardRows(invoices[k]).empty()) << invoices[k].toStdString() << " is settled by the run";
    }
    expectGroupsOwe(outlet, {{g1, c.owed}});
    EXPECT_TRUE(lastErrorText().contains(QStringLiteral("SI/CA/C (CA)"))) << lastErrorText().toStdString();
  };
  EXPECT_EQ(recalculate(periodCode), kRecalculatedARIsFinished);
  expectBooks("the run");
  expectASecondRunChangesNothing(periodCode);
  expectBooks("a second run");
}

INSTANTIATE_TEST_SUITE_P(NothingArchivedBefore, ColdArchiveRoad,
                         ::testing::Values(ColdArchive{"TwoInvoices", ColdBooked::TwoInvoices, 770},
                                           ColdArchive{"ThreeInvoices", ColdBooked::ThreeInvoices, 880},
                                           ColdArchive{"PendingInParts", ColdBooked::PendingInParts, 770},
                                           ColdArchive{"NewYear", ColdBooked::NewYear, 770}),
                         [](const ::testing::TestParamInfo<ColdArchive>& info) { return info.param.name; });

// An invoice the run lowers below what was paid stays on the card owing less than nothing, as much as the
// summary and the module test say, and is named for the operator to refund or credit; the outlet's next
// invoice then owes as much less everywhere, and once it is paid the outlet still owes that. An invoice whose
// returns outweigh its sale stays as the intake keeps it, at its new value; one lowered to exactly what was
// paid is settled and archived whole.
TEST_F(RecalculationRoad, AnInvoiceTheRunLeavesOverPaidStaysOnTheBooks) {
  struct Case {
    const char* what;
    double quantity;  // of one line at this price, no tax
    double price;
    double returned;  // a second line returning one at this price
    double net;       // what the header says
    double paid;
    double owed;  // after the run
    bool named;
    bool archived;
  } cases[] = {
      {"89.50 lowered to 82.50, paid 88.50", 3, 27.50, 0, 89.50, 88.50, -6, true, false},
      {"10 - 30 sent as -19", 1, 10, 30, -19, 0, -20, false, false},
      {"89.50 lowered to 82.50, paid 82.50", 3, 27.50, 0, 89.50, 82.50, 0, false, true},
  };
  const QString g1 = QStringLiteral("G1");
  const auto outlet = [](int n) { return QStringLiteral("OP%1").arg(n); };
  const auto number = [](int n) { return QStringLiteral("SI/SQ/%1").arg(n, 4, 10, QLatin1Char('0')); };
  const auto next = [](int n) { return QStringLiteral("SI/SQ/%1N").arg(n, 4, 10, QLatin1Char('0')); };

  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    TestInvoice invoice = Sale(outlet(n), number(n), g1, c.quantity, 1, c.net, 0);
    invoice.lines[0].price = c.price;
    invoice.lines[0].tax = 0;
    if (c.returned != 0) {
      TestLine back;
      back.quantity = -1;
      back.price = c.returned;
      invoice.lines.push_back(back);
    }
    post(invoice);
    if (c.paid != 0) {
      const QByteArray paid =
          payRow(outlet(n), number(n), c.paid, g1, confirmNumberOf(number(n)), invoiceDateOf(number(n)));
      ASSERT_TRUE(paid.startsWith(kPaid)) << paid.toStdString();
    }
    expectGroupsOwe(outlet(n), {{g1, text::Cents(c.net - c.paid)}});
  }

  EXPECT_EQ(recalculate(), kRecalculatedARIsFinished);
  const QString archive = archiveTable(QStringLiteral("2024"));
  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    expectGroupsOwe(outlet(n), {{g1, c.owed}});
    EXPECT_EQ(cardRows(number(n)).empty(), c.archived);
    const std::vector<reports::testing::CardLine> archived =
        read(history(), archive, QStringLiteral("CustomerCode"), {}, outlet(n));
    EXPECT_EQ(archived.size(), c.archived ? 2u : 0u) << "the invoice row and its payment's";
    EXPECT_EQ(lastErrorText().contains(number(n)), c.named) << lastErrorText().toStdString();
  }
  EXPECT_TRUE(lastErrorText().contains(QStringLiteral("SI/SQ/0001 (OP1, -6.00)")))
      << lastErrorText().toStdString();
  expectASecondRunChangesNothing();

  n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    post(Sale(outlet(n), next(n), g1, 1, 1, 110, 10));
    expectGroupsOwe(outlet(n), {{g1, text::Cents(c.owed + 110)}});
    const QByteArray paid =
        payRow(outlet(n), next(n), 110, g1, confirmNumberOf(next(n)), invoiceDateOf(next(n)));
    EXPECT_TRUE(paid.startsWith(kPaid)) << paid.toStdString();
    EXPECT_TRUE(cardRows(next(n)).empty()) << "the next invoice is settled";
    expectGroupsOwe(outlet(n), {{g1, c.owed}});
  }
}

}  // namespace
}  // namespace si::integrity::testing
