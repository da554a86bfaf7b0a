#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "ar/payment_log.h"
#include "books_world.h"
#include "dao/query.h"
#include "dispatch/invoice_route.h"
#include "invoice/invoice_messages_builder.h"
#include "invoice/road_fixture.h"
#include "invoice/wire_fixture.h"
#include "reports/ar_reports.h"
#include "text/cp1252.h"
#include "text/money.h"

// What an outlet owes, read three ways after every step a station takes: from its AR card as every
// reader takes an invoice row (kind 9 or 16), from its AR summary, and from the module test's reply.
// Booked by the real writers: invoices through the intake, notes and payments over the sockets.
namespace si::reports::testing {
namespace {

using invoice::testing::Exchange;
using invoice::testing::FixedMessage;

constexpr char kLineAccepted[] = "@@ReSendARData-Accepted@@";
constexpr char kApplied[] = "@@CNToPayInvoiceNumberAfterPending-Accepted@@";
constexpr char kApplyRefused[] = "@@ERRORSAVECNAfterAR@@";
constexpr char kNoteAccepted[] = "@@CNToPayInvoiceNumber-Accepted@@";
constexpr char kPaid[] = "(ARPaymentTransactionAccepted)";

class BooksAgreeTest : public BooksWorld {
 protected:
  BooksAgreeTest() { invoiceCtx.route = dispatch::InvoicePostingRoute(f.folder.path()); }

  void post(const QString& outlet, const QString& number, const QString& group, double net, double tax,
            int installments = 0) {
    auto invoice = invoice::testing::RoadInvoice(
        number, {invoice::testing::RoadLine(QStringLiteral("ITEM1"), 1, 1, net, 0, 1)});
    invoice.outlet = outlet;
    invoice.group = group;
    invoice.date = workingDate;
    invoice.totalNetValue = net;
    invoice.totalTax = tax;
    invoice.installments = installments;
    invoice.termOfPayment = 30;
    auto client = transactionClient();
    ASSERT_TRUE(client);
    const QByteArray reply = invoice::testing::PostOver(*client, invoice);
    ASSERT_TRUE(reply.startsWith("@@SendingAllInvoice-Completed@@")) << reply.toStdString();
  }

  QByteArray onTransaction(const QByteArray& command) {
    auto client = transactionClient();
    return client ? Exchange(*client, command) : QByteArray("<no connection>");
  }

  // A line the station sends again: a note of `amount` of the outlet's, of kind `kind`, known by its
  // document number `document`.
  QByteArray resend(const QString& outlet, const QString& document, const QString& kind, double amount) {
    FixedMessage line(220);
    line.put(1, 20, QStringLiteral("77"))
        .put(21, 20, workingDate)
        .put(41, 20, document)
        .put(61, 20, outlet)
        .put(81, 20, kind)
        .put(101, 20, QStringLiteral("RS-") + document)
        .put(121, 20, 0.0)
        .put(141, 20, 0.0)
        .put(161, 20, QStringLiteral("G1"))
        .put(181, 20, QStringLiteral("2024"))
        .put(201, 20, amount);
    return onTransaction("@@Re-SendMissedARData@@" + text::ToWire(line.text()));
  }

  QByteArray noteToInvoice(const QString& outlet, const QString& number, const QString& group, double amount,
                           const QString& confirmNumber = {}) {
    const invoice::testing::CreditNoteToInvoice note{
        workingDate,
        QStringLiteral("CN-") + number,
        outlet,
        number,
        confirmNumber.isEmpty() ? confirmNumberOf(number) : confirmNumber,
        amount,
        group};
    return onInvoice(invoice::testing::CreditNoteToInvoiceCommand(note));
  }

  // The earliest invoice row of `number` that still owes something, and what it shows open.
  struct OpenRow {
    QString confirmNumber;
    double date;
    double owes;
  };
  std::optional<OpenRow> firstOpenRow(const QString& outlet, const QString& number) {
    auto rs = summary().openRecordset(dao::Query(ARCardTable(siteCode.trimmed()))
                                          .where("CustomerCode = ? And NumberTRN = ? And TypeOfTRN = 9",
                                                 {dao::Value::text(outlet), dao::Value::text(number)})
                                          .orderBy("DateTRN"),
                                      dao::RecordsetType::Snapshot);
    for (; rs.ok() && !rs->eof(); (void)rs->moveNext()) {
      const double owes =
          NumberOf(*rs, QStringLiteral("SalesAmount")) + NumberOf(*rs, QStringLiteral("TaxAmount")) +
          NumberOf(*rs, QStringLiteral("DebetNoteAmount")) - NumberOf(*rs, QStringLiteral("PaymentAmount")) -
          NumberOf(*rs, QStringLiteral("CreditNoteAmount"));
      if (text::Cents(owes) > 0)
        return OpenRow{rs->value(QStringLiteral("ServerConfirmNumber"))->toTextOr(),
                       NumberOf(*rs, QStringLiteral("DateTRN")), text::Cents(owes)};
    }
    return std::nullopt;
  }

  std::vector<CardLine> archived(const QString& outlet) {
    auto file = openers.OpenFileHistoryOfYear(QStringLiteral("2024"), database::YearFilePurpose::Read);
    if (!file.ok() || !*file) return {};
    return read(**file, ARCardArchiveTable(siteCode.trimmed(), QStringLiteral("2024")),
                QStringLiteral("CustomerCode"), {}, outlet);
  }

  // What the card-history reply of the year says the customer owes, summed over its rows as they come.
  double historyOwes(const QString& outlet) {
    auto client = transactionClient();
    if (!client) return -1;
    client->send("@@GetARCardHistory@@" + (Pad(QStringLiteral("2024")) + Pad(outlet)).toLatin1());
    const auto replies =
        collect(*client, "@@EOF-ARCardHistory@@", [](test::WireClient& c, const QByteArray& r) {
          if (r.startsWith("@@SendingARCardHistory@@")) c.ack("@@ARCardHistory-Accepted@@");
        });
    double owed = 0;
    for (std::size_t i = 0; i + 1 < replies.size(); ++i) {
      const QByteArray record = replies[i].mid(24);
      const double sign[5] = {1, 1, -1, -1, 1};
      for (int a = 0; a < 5; ++a) owed += sign[a] * record.mid(100 + 20 * a, 20).trimmed().toDouble();
    }
    return text::Cents(owed);
  }
};

// A note the station sends again as an AR line is held pending under the kind it carries; once applied
// to an invoice it is that invoice's note, never a second invoice row nor a payment, whatever that kind
// was.
TEST_F(BooksAgreeTest, ANoteSentAgainIsCreditedOnceWhenApplied) {
  const struct {
    const char* kind;
    int pendingKind;  // 0: not pending, booked as an invoice of its own
  } cases[] = {{"12", 12}, {"16", 16}, {"15.5", 16}, {"13", 13}, {"9.4", 0}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const QString outlet = QStringLiteral("RS%1").arg(++n);
    const QString invoice = QStringLiteral("SI/RS%1").arg(n);
    const QString document = QStringLiteral("CN/RS%1").arg(n);
    post(outlet, invoice, QStringLiteral("G1"), 1000, 0);
    ASSERT_EQ(resend(outlet, document, QString::fromLatin1(c.kind), 1000), kLineAccepted);

    if (c.pendingKind == 0) {
      // A sales line: a second invoice of the outlet, nothing pending to apply.
      EXPECT_TRUE(applyPending(outlet, document, invoice, 500).startsWith(kApplyRefused));
      const auto rows = card(outlet);
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(rows[1].kind, 9);
      expectOwes(outlet, QStringLiteral("G1"), 2000);
      continue;
    }
    const auto pending = read(summary(), QStringLiteral("PendingDetailARCard") + siteCode.trimmed(),
                              QStringLiteral("CustomerCode"), QStringLiteral("GroupProduct"), outlet);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].kind, c.pendingKind) << "the pending row keeps the kind as read";
    for (int half = 1; half <= 2; ++half) {
      SCOPED_TRACE(::testing::Message() << "half " << half);
      EXPECT_TRUE(applyPending(outlet, document, invoice, 500).startsWith(kApplied));
      expectOwes(outlet, QStringLiteral("G1"), half == 1 ? 500 : 0);
    }
    EXPECT_TRUE(card(outlet).empty()) << "settled: nothing left on the card";
    double sold = 0, credited = 0;
    for (const CardLine& line : archived(outlet)) {
      sold += line.amounts[0] + line.amounts[1];
      credited += line.amounts[3];
    }
    EXPECT_EQ(Digits(sold), Digits(1000));
    EXPECT_EQ(Digits(credited), Digits(1000)) << "credited once";
    EXPECT_EQ(Digits(historyOwes(outlet)), Digits(0));
  }
}

// Half of such a note applied, then a note to the invoice of less than what is left: the invoice stays
// open at the rest.
TEST_F(BooksAgreeTest, APartlyAppliedNoteSentAgainLeavesTheInvoiceOpenToTheNextNote) {
  for (const char* kind : {"16", "15.5", "12", "13"}) {
    SCOPED_TRACE(kind);
    const QString outlet = QStringLiteral("PA") + QString::fromLatin1(kind);
    const QString invoice = QStringLiteral("SI/") + outlet;
    const QString document = QStringLiteral("CN/") + outlet;
    post(outlet, invoice, QStringLiteral("G1"), 1000, 0);
    ASSERT_EQ(resend(outlet, document, QString::fromLatin1(kind), 1000), kLineAccepted);
    ASSERT_TRUE(applyPending(outlet, document, invoice, 500).startsWith(kApplied));
    for (const CardLine& line : card(outlet)) {
      if (line.number == invoice && line.amounts[0] == 0) {
        EXPECT_EQ(line.kind, 12) << "the applied note's entry";
      }
    }
    EXPECT_TRUE(noteToInvoice(outlet, invoice, QStringLiteral("G1"), 100).startsWith(kNoteAccepted));
    expectOwes(outlet, QStringLiteral("G1"), 400);
    const auto summary = summaryRows(outlet);
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].amounts[3], 600);
  }
}

// Invoice totals with a third decimal are taken to the cent once as the invoice is posted: the card,
// its installments and the summary hold one value, and settling what the card shows empties both.
TEST_F(BooksAgreeTest, AnInvoiceTotalWithAThirdDecimalEntersTheCardAndTheSummaryAlike) {
  struct Sale {
    const char* number;
    double net;
    double tax;
    int installments = 0;
  };
  const struct {
    const char* what;
    std::vector<Sale> sales;
    double owed;
  } cases[] = {
      {"0.01 beside 100.015", {{"SI/A1", 0.01, 0}, {"SI/A2", 100.015, 0}}, 100.03},
      {"tax with a third decimal", {{"SI/B1", 0.01, 0}, {"SI/B2", 110.015, 10.005}}, 110.03},
      {"in three installments", {{"SI/C1", 0.01, 0}, {"SI/C2", 100.015, 9.095, 3}}, 100.03},
      {"a half cent below zero", {{"SI/D1", 0.03, 0}, {"SI/D2", -0.005, 0}}, 0.03},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    for (const bool byNotes : {true, false}) {
      SCOPED_TRACE(byNotes ? "settled by notes" : "settled by payments");
      const QString outlet = QStringLiteral("TD%1%2").arg(n).arg(byNotes ? 'N' : 'P');
      std::vector<QString> numbers;
      for (const Sale& sale : c.sales) {
        numbers.push_back(QString::fromLatin1(sale.number) +
                          (byNotes ? QStringLiteral("N") : QStringLiteral("P")));
        post(outlet, numbers.back(), QStringLiteral("G1"), sale.net, sale.tax, sale.installments);
      }
      expectOwes(outlet, QStringLiteral("G1"), c.owed);
      for (const CardLine& line : card(outlet)) {
        EXPECT_EQ(Digits(line.amounts[0]), Digits(text::Cents(line.amounts[0]))) << "sales of a card row";
        EXPECT_EQ(Digits(line.amounts[1]), Digits(text::Cents(line.amounts[1]))) << "tax of a card row";
      }

      // Each invoice row settled at what it shows, the earliest first.
      for (const QString& number : numbers) {
        while (const auto row = firstOpenRow(outlet, number)) {
          const QByteArray reply =
              byNotes
                  ? noteToInvoice(outlet, number, QStringLiteral("G1"), row->owes, row->confirmNumber)
                  : payRow(outlet, number, row->owes, QStringLiteral("G1"), row->confirmNumber, row->date);
          ASSERT_TRUE(reply.startsWith(byNotes ? kNoteAccepted : kPaid)) << reply.toStdString();
        }
      }
      expectOwes(outlet, QStringLiteral("G1"), 0);
    }
  }
}

// A note held pending in one group and applied to an invoice of another credits that invoice's group,
// on the card and in the summary alike; the group whose last invoice is paid then owes nothing.
TEST_F(BooksAgreeTest, APendingNoteCreditsTheGroupOfTheInvoiceItIsAppliedTo) {
  const QString outlet = QStringLiteral("GRP1");
  post(outlet, QStringLiteral("SI/G1"), QStringLiteral("G1"), 1000, 0);
  post(outlet, QStringLiteral("SI/G2"), QStringLiteral("G2"), 500, 0);
  ASSERT_TRUE(savePending(outlet, QStringLiteral("CN-P1"), QStringLiteral("SI/G1"), QStringLiteral("G1"), 200)
                  .startsWith(kNoteAccepted));
  expectOwes(outlet, QStringLiteral("G1"), 1000);
  expectOwes(outlet, QStringLiteral("G2"), 500);

  ASSERT_TRUE(
      applyPending(outlet, QStringLiteral("CN-P1"), QStringLiteral("SI/G2"), 200).startsWith(kApplied));
  expectOwes(outlet, QStringLiteral("G1"), 1000);
  expectOwes(outlet, QStringLiteral("G2"), 300);

  ASSERT_TRUE(payRow(outlet, QStringLiteral("SI/G1"), 1000, QStringLiteral("G1"),
                     confirmNumberOf(QStringLiteral("SI/G1")), workingDate)
                  .startsWith(kPaid));
  expectOwes(outlet, QStringLiteral("G1"), 0);
  expectOwes(outlet, QStringLiteral("G2"), 300);
  double owed = 0;
  for (const CardLine& line : summaryRows(outlet)) owed += line.owes();
  EXPECT_EQ(Digits(owed), Digits(300)) << "the outlet's whole summary";

  // The pending summary keeps the note as it was saved.
  const auto pending = read(summary(), QStringLiteral("PendingARSummaryOutlet") + siteCode.trimmed(),
                            QStringLiteral("OutletCode"), QStringLiteral("GroupProductCode"), outlet);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].group, "G1");
  EXPECT_EQ(pending[0].amounts[3], 200);
}

// A note to an invoice and a direct note whose record names another group, or none, credit the summary
// row of the invoice's group, as the card does; the note's own group stays in its log. The other
// group's invoice paid, that group owes nothing, and the outlet's summary owes what its card does.
TEST_F(BooksAgreeTest, ANoteCreditsTheSummaryOfTheInvoicesGroupWhateverGroupItNames) {
  const struct {
    const char* what;
    bool direct;
    const char* named;
    const char* logged;  // the payment log's Division
  } cases[] = {
      {"a note to the invoice naming another group", false, "G2", "G2"},
      {"a note to the invoice naming no group", false, "", ""},
      {"a direct note naming another group", true, "G2", "$G2$"},
      {"a direct note naming no group", true, "", "$$"},
  };
  const QString g1 = QStringLiteral("G1");
  const QString g2 = QStringLiteral("G2");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString outlet = QStringLiteral("NG%1").arg(++n);
    const QString credited = QStringLiteral("SI/NG%1A").arg(n);
    const QString other = QStringLiteral("SI/NG%1B").arg(n);
    post(outlet, credited, g1, 1000, 0);
    post(outlet, other, g2, 500, 0);

    const QString named = QString::fromLatin1(c.named);
    const QByteArray reply =
        c.direct ? directNote(outlet, credited, named, 300) : noteToInvoice(outlet, credited, named, 300);
    ASSERT_TRUE(reply.startsWith(c.direct ? kApplied : kNoteAccepted)) << reply.toStdString();
    expectGroupsOwe(outlet, {{g1, 700}, {g2, 500}});
    const auto logged =
        read(history(), ar::PaymentLogTableName(QStringLiteral("20240302"), siteCode.trimmed()),
             QStringLiteral("CustomerCode"), QStringLiteral("Division"), outlet);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].group, QString::fromLatin1(c.logged)) << "the note's own group stays in its log";

    ASSERT_TRUE(
        payRow(outlet, other, 500, g2, confirmNumberOf(other), invoiceDateOf(other)).startsWith(kPaid));
    expectGroupsOwe(outlet, {{g1, 700}, {g2, 0}});

    ASSERT_TRUE(pay(outlet, credited, 700).startsWith(kPaid));
    expectGroupsOwe(outlet, {{g1, 0}, {g2, 0}});
    EXPECT_TRUE(summaryRows(outlet).empty()) << "settled: the outlet's summary rows are gone";
  }
}

// One return document crediting two invoices of an outlet is held as one pending note per invoice under
// one reference. In either order, each application takes the note saved for its own invoice: the
// invoice row takes that note's texts, nothing is left pending for the station to list, and applying a
// note again is refused and credits nothing.
TEST_F(BooksAgreeTest, APendingNoteIsTakenFromTheOnesSavedForItsInvoice) {
  const QString g1 = QStringLiteral("G1");
  const QString reference = QStringLiteral("RT1/C");
  const double amounts[2] = {100, 300};
  for (const bool secondFirst : {true, false}) {
    SCOPED_TRACE(secondFirst ? "the second invoice's note first" : "the first invoice's note first");
    const QString outlet = secondFirst ? QStringLiteral("PN2") : QStringLiteral("PN1");
    const QString invoices[2] = {QStringLiteral("SI/%1/0001").arg(outlet),
                                 QStringLiteral("SI/%1/0002").arg(outlet)};
    for (const QString& invoice : invoices) post(outlet, invoice, g1, 1000, 0);
    for (int k : {0, 1}) {
      ASSERT_TRUE(savePending(outlet, reference, invoices[k], g1, amounts[k]).startsWith(kNoteAccepted));
    }
    for (int k : secondFirst ? std::vector<int>{1, 0} : std::vector<int>{0, 1}) {
      ASSERT_TRUE(applyPending(outlet, reference, invoices[k], amounts[k]).startsWith(kApplied)) << k;
    }
    expectOwes(outlet, g1, 1600);

    for (int k : {0, 1}) {
      auto rs = summary().openRecordset(
          dao::Query(ARCardTable(siteCode.trimmed()))
              .where("NumberTRN = ? And TypeOfTRN = 9", {dao::Value::text(invoices[k])}),
          dao::RecordsetType::Snapshot);
      ASSERT_TRUE(rs.ok() && !rs->eof()) << k;
      EXPECT_EQ(NumberOf(*rs, QStringLiteral("CreditNoteAmount")), amounts[k]) << k;
      EXPECT_EQ(rs->value(QStringLiteral("DocumentNote"))->toTextOr(), invoices[k]) << "its own note's texts";
    }
    auto client = invoiceClient();
    ASSERT_TRUE(client);
    client->send("@@GetAllARCardPending@@" + (Pad(outlet) + Pad(g1)).toLatin1());
    const auto listed =
        collect(*client, "@@AllDetailsSIPending", [](test::WireClient& c, const QByteArray& r) {
          if (r.startsWith("@@SendingDetailsSIPending@@")) c.ack("(ItemList-Accepted)");
        });
    EXPECT_EQ(listed, std::vector<QByteArray>{"@@AllDetailsSIPending-NoRecords@@"}) << "nothing pending";

    for (int k : {0, 1}) {
      EXPECT_TRUE(applyPending(outlet, reference, invoices[k], amounts[k]).startsWith(kApplyRefused)) << k;
    }
    expectOwes(outlet, g1, 1600);
  }
}

}  // namespace
}  // namespace si::reports::testing
