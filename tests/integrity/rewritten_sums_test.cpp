/*
 * Checks that each report request rewriting AR summary and card amounts stores cent-exact results.
 * Each Case holds a write step, which posts rows through the transaction or invoice socket, and a
 * rewrite step, which sends one report request. The test runs every case's write and rewrite in
 * turn, then sends one recalculation that covers all of them. Only after that does it compare each
 * outlet's summary, invoice and credit-note rows. Each case uses its own outlet and group, so one
 * case's rows never enter another case's sums or query results.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "dao/query.h"
#include "dao/recordset.h"
#include "dispatch/invoice_route.h"
#include "integrity/invoice_recalculation.h"
#include "integrity/summary_verification.h"
#include "integrity_world.h"
#include "invoice/invoice_messages_builder.h"
#include "invoice/wire_fixture.h"
#include "text/cp1252.h"

// The requests of the report socket that rewrite AR summary and card amounts from other rows (the AR
// verification, the Turbo AR detail of all customers, one customer's AR detail clearing a settled
// invoice, the recalculation's correction of a sales invoice and of a credit note), over rows that the
// transaction and invoice sockets wrote with amounts exact in cents whose sums and differences are not
// exact in binary: each stores the cent value, not the binary residue.
namespace si::integrity::testing {
namespace {

using invoice::testing::Exchange;
using invoice::testing::FixedMessage;
using invoice::testing::TestInvoice;
using invoice::testing::TestLine;
using reports::testing::Digits;
using reports::testing::Pad;

// Padded into the RecalculateAR command that runs once after all cases.
const QString kPeriod = QStringLiteral("20240302");
// Date given to every invoice that sell posts.
constexpr double kMarch6 = 45357;

// An AR-direct entry: gross amount with its tax, and what was already paid and credited.
struct Entry {
  const char* number;
  double gross;
  double tax;
  // Both default to 0, so a three-value Entry is an open invoice with nothing paid or credited.
  double payment = 0;
  double creditNote = 0;
};

// One column to read from the first selected row, with the value it must show when both are
// printed through Digits.
struct Stored {
  const char* column;
  double value;
};

// One scenario. Its card and note lists default to empty, so check skips those tables unless a
// case fills them in.
struct Case {
  const char* what;
  QString outlet;
  QString group;
  std::function<void()> write;    // the rows, through the sockets that write them
  std::function<void()> rewrite;  // the report request
  std::vector<Stored> summary;    // the outlet's summary row of the group afterwards
  std::vector<Stored> card = {};  // its first invoice row (TypeOfTRN 9 or 16) afterwards
  std::vector<Stored> note = {};  // its first credit-note row (TypeOfTRN 12) afterwards
};

class RewrittenSums : public IntegrityWorld {
 protected:
  // Invoice postings go to the fixture's temporary folder, so the credit-note and sale documents
  // land inside this world.
  RewrittenSums() { invoiceCtx.route = dispatch::InvoicePostingRoute(f.folder.path()); }

  void enter(const QString& outlet, const QString& group, const Entry& e) {
    // A fixed-width record of 500 characters: every field is 20 wide, starting at 1, 21 and so on
    // up to 481, so the last field ends exactly at 500.
    FixedMessage record(500);
    record.put(1, 20, workingDate)
        .put(21, 20, QString::fromLatin1(e.number))
        .put(61, 20, outlet)
        .put(101, 20, QStringLiteral("RETAIL"))
        .put(121, 20, QStringLiteral("SR1"))
        .put(141, 20, 30)
        .put(161, 20, 0)
        .put(181, 20, QStringLiteral("S01"))
        .put(301, 20, 1)
        .put(321, 20, 1)
        .put(341, 20, 30)
        .put(361, 20, e.gross)
        .put(381, 20, 0)
        .put(401, 20, e.payment)
        .put(421, 20, e.creditNote)
        .put(441, 20, e.tax)
        .put(461, 20, 0)
        .put(481, 20, group);
    auto client = transactionClient();
    ASSERT_TRUE(client);
    // The record goes out in the wire encoding. A reply other than the accepted message fails the
    // case but does not stop the run.
    const QByteArray reply =
        Exchange(*client, "@@SendingARDirectToARCard@@Direct" + text::ToWire(record.text()));
    EXPECT_TRUE(reply.startsWith("(ARDirectTransactionAccepted)")) << reply.toStdString();
  }

  // A sale of one line of 6 at 110, 10 % tax included (600 + 60; less `rate` % and an extra discount of
  // `extra`), whose header says `net`, `tax` and `subTotal`.
  void sell(const QString& outlet, const QString& group, const QString& number, int paymentMethod, double net,
            double tax, double subTotal, double rate = 0, double extra = 0) {
    TestInvoice invoice;
    invoice.number = number;
    invoice.outlet = outlet;
    invoice.group = group;
    invoice.date = kMarch6;
    invoice.paymentMethod = paymentMethod;
    invoice.totalNetValue = net;
    invoice.totalTax = tax;
    invoice.subTotal = subTotal;
    invoice.extraDiscount = extra;
    TestLine line;
    line.quantity = 6;
    line.price = 110;
    line.tax = 10;
    line.percentDiscount = rate;
    invoice.lines = {line};
    auto client = transactionClient();
    ASSERT_TRUE(client);
    // PostOver builds the invoice message from the header and its single line. The header totals
    // may disagree with the line on purpose, so that the recalculation has something to correct.
    const QByteArray reply = invoice::testing::PostOver(*client, invoice);
    EXPECT_TRUE(reply.startsWith("@@SendingAllInvoice-Completed@@")) << reply.toStdString();
  }

  // A credit note against the outlet's invoice of that number, as a station sends it.
  void credit(const QString& outlet, const QString& group, const QString& invoiceNumber,
              const QString& reference, double amount) {
    // The credit note names both the invoice number and the confirm number the server gave that
    // invoice. That number is printed with no decimals, so the invoice must already be posted.
    const invoice::testing::CreditNoteToInvoice note{workingDate,
                                                     reference,
                                                     outlet,
                                                     invoiceNumber,
                                                     QString::number(confirmNumberOf(invoiceNumber), 'f', 0),
                                                     amount,
                                                     group};
    auto client = invoiceClient();
    ASSERT_TRUE(client);
    const QByteArray reply = Exchange(*client, invoice::testing::CreditNoteToInvoiceCommand(note));
    EXPECT_TRUE(reply.startsWith("@@CNToPayInvoiceNumber-Accepted@@")) << reply.toStdString();
  }

  // Reads the ServerConfirmNumber of the first card row with this NumberTRN. If no row exists it
  // records a failure and returns 0, so the caller still sends a note that the check will then
  // fail on.
  double confirmNumberOf(const QString& number) {
    auto rs =
        summary().openRecordset(dao::Query(cardTable()).where("NumberTRN = ?", {dao::Value::text(number)}),
                                dao::RecordsetType::Snapshot);
    if (!rs || rs->eof()) {
      ADD_FAILURE() << "no card row of " << number.toStdString();
      return 0;
    }
    return rs->value(QStringLiteral("ServerConfirmNumber"))->toDoubleOr(0);
  }

  // Replies until the one that starts with `end`; every other one is acknowledged with `ack`.
  void request(const QByteArray& command, const QByteArray& end,
               const std::function<void(test::WireClient&, const QByteArray&)>& ack = {}) {
    auto client = reportClient();
    ASSERT_TRUE(client);
    client->send(command);
    // Up to 400 turns. Each empty 20 ms wait moves virtual time forward by 500 ms, so server-side
    // timeouts expire and a request that never ends fails here instead of hanging.
    for (int turn = 0; turn < 400; ++turn) {
      const std::optional<QByteArray> reply = client->nextReply(std::chrono::milliseconds(20));
      if (!reply) {
        h.advance(std::chrono::milliseconds(500));
        continue;
      }
      // The end reply is never acknowledged. Every earlier reply is passed to ack when one is
      // given.
      if (reply->startsWith(end)) return;
      if (ack) ack(*client, *reply);
    }
    ADD_FAILURE() << "no " << end.toStdString();
  }

  void verify(const QString& group) {
    // The verification looks up the customer master over the call-cycle socket, so the connection
    // is accepted and one found answer is queued before the request goes out.
    callCycle.accept();
    answerFound();
    request("@@VerifyARDetailsToSummaryOutlets@@" + Pad(group).toLatin1(), kVerifyARIsDone);
  }
  void turboDetail(const QString& group) {
    const QByteArray batch = "@@ARAgingDetailInvoice-InProgress@@";
    // The argument is the padded group, an empty padded field, then "012AllCustomers". Each batch
    // reply is acknowledged with the 20 characters that follow its prefix, trimmed; every other
    // reply gets a bare acknowledgement.
    request("@@GetAll-ARReportDetailsTurbo@@" +
                (Pad(group) + Pad(QString()) + QStringLiteral("012AllCustomers")).toLatin1(),
            "@@EOF-ARReportDetailTurbo@@", [batch](test::WireClient& client, const QByteArray& reply) {
              if (reply.startsWith(batch))
                client.ack("@@ARReportSendingAccepted@@", reply.mid(batch.size(), 20).trimmed());
              else
                client.ack("@@ARReportSendingAccepted@@");
            });
  }
  void customerDetail(const QString& outlet) {
    const QByteArray record = "@@SendingARReportDetail@@";
    // The outlet code goes out as its length in two digits, then the padded code, then "dcp". Only
    // record replies are acknowledged, with the 20 characters found 710 past the prefix, trimmed.
    request("@@GetAll-ARReportDetails@@" +
                QString::number(outlet.size()).rightJustified(2, QLatin1Char('0')).toLatin1() +
                Pad(outlet).toLatin1() + "dcp",
            "@@EOF-ARReportDetail@@", [record](test::WireClient& client, const QByteArray& reply) {
              if (reply.startsWith(record))
                client.ack("@@ARReportDetail-Accepted@@", reply.mid(record.size() + 710, 20).trimmed());
            });
  }
  void recalculate() {
    auto client = reportClient();
    ASSERT_TRUE(client);
    client->send("@@RecalculateAR@@" + Pad(kPeriod).toLatin1());
    // Expects exactly one reply. value_or turns a missing reply into text that the failure message
    // shows.
    EXPECT_EQ(client->nextReply().value_or("<no reply>"), kRecalculatedARIsFinished);
  }

  // The first row the query selects holds the expected values.
  void check(const dao::Query& query, const std::vector<Stored>& expected, const char* what) {
    // Returning before the query lets cases leave card or note lists empty without needing such
    // rows to exist.
    if (expected.empty()) return;
    auto rs = summary().openRecordset(query, dao::RecordsetType::Snapshot);
    ASSERT_TRUE(rs && !rs->eof()) << "no " << what;
    for (const Stored& s : expected) {
      auto value = rs->value(QString::fromLatin1(s.column));
      ASSERT_TRUE(value) << what << " " << s.column;
      // A missing number reads as -1. Both sides go through Digits, so 0.30000000000000004 stored
      // in place of 0.3 shows up as a mismatch.
      EXPECT_EQ(Digits(value->toDoubleOr(-1)), Digits(s.value)) << what << " " << s.column;
    }
  }
};

TEST_F(RewrittenSums, EachRewriteStoresItsSumToTheCent) {
  const Case cases[] = {
      {"the AR verification sums the card's lines",
       QStringLiteral("O1"),
       QStringLiteral("G1"),
       [&] {
         // Sales are gross less tax, 0.20 + 0.40 = 0.6. Tax, payments and credits each sum 0.10 +
         // 0.20, which in doubles is 0.30000000000000004 but must be stored as 0.3.
         enter(QStringLiteral("O1"), QStringLiteral("G1"), {"AD1", 0.30, 0.10, 0.10, 0.10});
         enter(QStringLiteral("O1"), QStringLiteral("G1"), {"AD2", 0.60, 0.20, 0.20, 0.20});
       },
       [&] { verify(QStringLiteral("G1")); },
       {{"SalesAmount", 0.6},
        {"TaxAmount", 0.3},
        {"PaymentAmount", 0.3},
        {"CreditNoteAmount", 0.3},
        {"NumberOfInvoice", 2}}},
      {"the Turbo AR detail sums the card's lines",
       QStringLiteral("O2"),
       QStringLiteral("G2"),
       [&] {
         enter(QStringLiteral("O2"), QStringLiteral("G2"), {"AD3", 0.30, 0.10, 0.10, 0.10});
         enter(QStringLiteral("O2"), QStringLiteral("G2"), {"AD4", 0.60, 0.20, 0.20, 0.20});
       },
       [&] { turboDetail(QStringLiteral("G2")); },
       {{"SalesAmount", 0.6},
        {"TaxAmount", 0.3},
        {"PaymentAmount", 0.3},
        {"CreditNoteAmount", 0.3},
        {"NumberOfInvoice", 2}}},
      {"one customer's AR detail takes a settled invoice off the summary",
       QStringLiteral("O3"),
       QStringLiteral("G3"),
       [&] {
         enter(QStringLiteral("O3"), QStringLiteral("G3"), {"AD5", 0.30, 0.10});
         // AD6 is paid in full (0.60 of 0.60), so the customer detail drops it. Only AD5 is left:
         // 0.30 - 0.10 = 0.2 sales, 0.1 tax, one invoice.
         enter(QStringLiteral("O3"), QStringLiteral("G3"), {"AD6", 0.60, 0.20, 0.60});
       },
       [&] { customerDetail(QStringLiteral("O3")); },
       {{"SalesAmount", 0.2}, {"TaxAmount", 0.1}, {"PaymentAmount", 0}, {"NumberOfInvoice", 1}}},
      {"the recalculation corrects a sales invoice",
       QStringLiteral("O4"),
       QStringLiteral("G4"),
       [&] {
         enter(QStringLiteral("O4"), QStringLiteral("G4"), {"AD7", 0.21, 0.12});
         // The header says 300 net and 30 tax, but the line gives 600 and 60. Once corrected, 600
         // plus AD7's 0.21 - 0.12 = 0.09 gives 600.09 sales, and 60 + 0.12 gives 60.12 tax.
         sell(QStringLiteral("O4"), QStringLiteral("G4"), QStringLiteral("I4/S"), 1, 330, 30, 300);
       },
       [] {},
       {{"SalesAmount", 600.09}, {"TaxAmount", 60.12}}},
      {"the recalculation corrects a credit note",
       QStringLiteral("O5"),
       QStringLiteral("G5"),
       [&] {
         // This header agrees with its line (600 + 60), so only the credit notes are corrected:
         // the C5/C document's 660 plus C0/C's 0.09 gives 660.09 on the invoice's card row and in
         // the summary.
         sell(QStringLiteral("O5"), QStringLiteral("G5"), QStringLiteral("I5/S"), 1, 660, 60, 600);
         credit(QStringLiteral("O5"), QStringLiteral("G5"), QStringLiteral("I5/S"), QStringLiteral("C0/C"),
                0.09);
         credit(QStringLiteral("O5"), QStringLiteral("G5"), QStringLiteral("I5/S"), QStringLiteral("C5/C"),
                330.10);
         // The credit note's own document, booked as a cash sale: its lines give 660.
         sell(QStringLiteral("O5"), QStringLiteral("G5"), QStringLiteral("C5/C"), 2, 330, 30, 300);
       },
       [] {},
       {{"CreditNoteAmount", 660.09}},
       {{"CreditNoteAmount", 660.09}}},
      // Its lines give 579.952 + 57.995 = 637.947, kept so in the log: the note's row, the invoice's
      // and the summary take 637.95.
      {"the recalculation corrects a credit note to the cent",
       QStringLiteral("O6"),
       QStringLiteral("G6"),
       [&] {
         sell(QStringLiteral("O6"), QStringLiteral("G6"), QStringLiteral("I6/S"), 1, 1100, 100, 1000);
         credit(QStringLiteral("O6"), QStringLiteral("G6"), QStringLiteral("I6/S"), QStringLiteral("C6/C"),
                330.10);
         // percentDiscount 3.333 and extraDiscount 0.05: 600 less 3.333 % is 580.002, less 0.05 is
         // 579.952.
         sell(QStringLiteral("O6"), QStringLiteral("G6"), QStringLiteral("C6/C"), 2, 330, 30, 300, 3.333,
              0.05);
       },
       [] {},
       {{"CreditNoteAmount", 637.95}},
       {{"CreditNoteAmount", 637.95}},
       {{"CreditNoteAmount", 637.95}}},
  };
  // Cases run in order against one database, so each report request also sees the rows of earlier
  // cases. Distinct outlets and groups keep their sums apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.write();
    c.rewrite();
  }
  // The recalculation also runs over the first three cases, so their rewritten cent values must
  // stay intact through it.
  recalculate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const dao::Value outlet = dao::Value::text(c.outlet);
    check(dao::Query(summaryTable()).where("OutletCode = ?", {outlet}), c.summary, "summary row");
    // Ordering by ServerConfirmNumber makes the first posted invoice the one that is compared.
    check(dao::Query(cardTable())
              .where("CustomerCode = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)", {outlet})
              .orderBy("ServerConfirmNumber"),
          c.card, "invoice row");
    check(dao::Query(cardTable()).where("CustomerCode = ? And TypeOfTRN = 12", {outlet}), c.note,
          "credit-note row");
  }
}

}  // namespace
}  // namespace si::integrity::testing
