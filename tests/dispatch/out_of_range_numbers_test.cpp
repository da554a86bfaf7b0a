/*
 * Checks that a number read from a request beyond what a double or its target column holds is
 * refused and leaves the store untouched, while a finite control at the same place is accepted and
 * stores something. The first test walks a table of writers: for each it reseeds a card carrying a
 * giro, opens the right connection, runs an optional arrange step, then sends each refused text,
 * comparing everything() and the stored confirmation number before and after. The second test
 * rebuilds the AR summary with a Double NumberOfInvoice, writes counts no count column holds, and
 * expects every summary writer to refuse. After those refusals, a count of 1 must go through.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "credit_note_fixture.h"
#include "database/layouts/ar_layouts.h"
#include "database/layouts/table_layout.h"
#include "dispatch/report_table.h"
#include "invoice/invoice_messages_builder.h"
#include "invoice/new_cost_request.h"
#include "net/listener_set.h"
#include "net/report_dispatch.h"
#include "station_replies.h"

namespace si::dispatch::testing {
namespace {

using invoice::testing::FixedMessage;
using invoice::testing::InvoiceWithLines;
using invoice::testing::ResentDetailCommand;
using invoice::testing::ResentHeaderCommand;
using invoice::testing::TestInvoice;

// A refused return must equal this reply exactly; the control's expected start is also a prefix of
// it, so only the change in the store marks the control as accepted.
constexpr char kNoReturn[] = "@@SendingInvoiceNumberForReturn-Accepted@@C/SI/0000000";
// The new-cost request gives this reply whether it stores or refuses, so the store alone decides.
constexpr char kNewCostAccepted[] = "@@SendingNewCOGSForItem-Accepted@@";

// Report is the listener this fixture opens in SetUp; the other two are the fixture's own
// connections.
enum class Socket { Transaction, Invoice, Report };

// The command with `text` written over the 20 characters at a 1-based position of its record, which
// starts after `tokenLength` characters.
QByteArray Put(QByteArray command, int tokenLength, int position, const char* text) {
  return command.replace(tokenLength + position - 1, 20, QByteArray(text).leftJustified(20, ' '));
}

// The token followed by five 20-character fields, with the status last.
QByteArray StatusCommand(const char* status) {
  const auto twenty = [](const char* text) { return QByteArray(text).leftJustified(20, ' '); };
  return "@@UpdateStatusFaktur@@" + twenty("20240302") + twenty("45357") + twenty("INV/S1") +
         twenty("USER7") + twenty(status);
}

// A 1060-character record naming invoice INV/R1 and item ITEM1, with the quantity at position 641,
// after the call-cycle token.
QByteArray ReturnCommand(const char* quantity) {
  FixedMessage record(1060);
  record.put(281, 20, QStringLiteral("INV/R1"))
      .put(341, 20, QStringLiteral("ITEM1"))
      .put(641, 20, QString::fromLatin1(quantity));
  return QByteArray("x@@SaveCallCycle@@12345") + record.text().toLatin1();
}

// The item and the cost, each padded to 20 characters.
QByteArray NewCostCommand(const char* cost) {
  return QByteArray("@@SendingNewCOGSForItem@@") + QByteArray("ITEM1").leftJustified(20) +
         QByteArray(cost).leftJustified(20);
}

// The base AR line record; With replaces the field at a given position for each case.
std::vector<Field> SalesLine() {
  return {{1, "7"},     {21, "45300"}, {41, "INV9"}, {61, "C1"},    {81, "9"},       {101, "REF9"},
          {121, "100"}, {141, "30"},   {161, "G1"},  {181, "2024"}, {201, "1234.50"}};
}

// A number read from the wire that is beyond the Double range ("1E309") is out of range: every writer
// fed by that reading refuses it or fails (with the request's own refusal, or its silence where it
// refuses silently) and stores nothing, as it does a number its column cannot hold; never does it
// store 0 or infinity in its place. A finite number at the same place still goes through.
class OutOfRangeNumbersTest : public CreditNoteWireTest {
 protected:
  // Registers the new-cost handler with the report dispatcher and listens on an ephemeral
  // localhost port, which tests read back through port().
  void SetUp() override {
    CreditNoteWireTest::SetUp();
    ASSERT_TRUE(reports.connectOperation(QStringLiteral("SaveNewCOGSForItem"), [this](net::ReportRequest r) {
      return invoice::SaveNewCOGSForItem(ctx, std::move(r));
    }));
    ASSERT_TRUE(reportService.listen(0, QHostAddress::LocalHost));
  }
  void TearDown() override {
    // Clients are closed before the base teardown runs.
    reportService.closeAll();
    CreditNoteWireTest::TearDown();
  }

  // The seeded invoice (balance 800) with a giro of 200 registered on it.
  void reseedWithGiro() {
    // The card is dropped after reseed and seeded again with a giro of 200 numbered G-9.
    reseed();
    (void)summary().dropTable(cardTable());
    seedCard(
        {{"GiroAccepted", dao::Value::dbl(200)}, {"GiroNumber", dao::Value::text(QStringLiteral("G-9"))}});
  }

  struct Refusal {
    const char* text;
    QByteArray reply;  // empty: the request is refused without a reply
  };
  struct Writer {
    const char* what;
    Socket socket;
    std::function<QByteArray(const char*)> command;  // the request with the text at the field tried
    std::vector<Refusal> refused;
    const char* control;       // a finite number at the same place
    QByteArray acceptedStart;  // how the control's reply starts
    std::function<void(test::WireClient&)> arrange = {};
  };

  // Members are built in declaration order: reports needs listeners, and reportService needs
  // reports.
  net::ListenerSet listeners;
  net::ReportDispatcher reports{dispatch::ReportRows(), h.identity, listeners};
  net::FamilyService reportService{h.env, net::ReportRules(), reports};
};

TEST_F(OutOfRangeNumbersTest, EveryWriterRefusesANumberBeyondTheDoubleRangeAndStoresNothing) {
  // The same refusal reply for the positive and the negative overflow.
  const auto both = [](const QByteArray& reply) {
    return std::vector<Refusal>{{"1E309", reply}, {"-1E309", reply}};
  };
  // An empty reply marks a refusal that must produce no answer.
  const auto silently = [](std::vector<const char*> texts) {
    std::vector<Refusal> refused;
    for (const char* text : texts) refused.push_back({text, {}});
    return refused;
  };
  // The status token followed by 20 blanks.
  const QByteArray statusRefused = "@@UpdateStatusDone@@" + QByteArray(20, ' ');
  // Each re-sent line names a sales order of its own, so its control finds no copy held.
  const auto salesOrder = [](const char* number) { return InvoiceWithLines(QLatin1String(number), 1); };
  // Besides the double overflow, narrower columns also try finite values they cannot hold:
  // 2147483648 is one past the largest 32-bit int, 1e308 is far beyond a Single's range, and 40000
  // is past the largest 16-bit value.
  const Writer writers[] = {
      {"payment amount",
       Socket::Transaction,
       [](const char* t) {
         return PaymentCommand(With(PaymentFields(), {{301, t}}));
       },
       // above every balance: the payment's over-the-balance refusal, as for the largest finite amount
       {{"1E309", kGiroRegistered}, {"-1E309", kPaymentRefused}},
       "100",
       "(ARPaymentTransactionAccepted)C/SI/"},
      {"payment's credit limit (logged)", Socket::Transaction,
       [](const char* t) {
         return PaymentCommand(With(PaymentFields(), {{401, t}}));
       },
       both(kPaymentRefused), "9000", "(ARPaymentTransactionAccepted)C/SI/"},
      {"giro registration amount", Socket::Transaction,
       [](const char* t) {
         return RegistrationCommand(With(RegistrationFields(), {{171, t}}));
       },
       both(kPaymentRefused), "50", "(ARPaymentTransactionAccepted)C/SI/"},
      {"giro cancellation amount", Socket::Transaction,
       [](const char* t) {
         return CancelCommand(With(CancelFields(), {{121, t}}));
       },
       both(kCancelRefused), "100", "@@CBGCancellationAccepted@@C/SI/"},
      {"giro clearance amount", Socket::Transaction,
       [](const char* t) {
         return ClearanceCommand(With(ClearanceFields(), {{41, t}}));
       },
       both(kPaymentRefused), "100", "(ARPaymentTransactionAccepted)"},
      {"giro clearance's echo number (32-bit)",
       Socket::Transaction,
       [](const char* t) {
         return ClearanceCommand(With(ClearanceFields(), {{321, t}}));
       },
       {{"1E309", kPaymentRefused},
        {"-1E309", kPaymentRefused},
        {"1e300", kPaymentRefused},
        {"2147483648", kPaymentRefused}},
       "5",
       "(ARPaymentTransactionAccepted)"},
      {"AR-direct gross", Socket::Transaction,
       [](const char* t) {
         return DirectCommand(With(DirectFields(), {{361, t}}));
       },
       both(kARDirectRefused), "1100", "(ARDirectTransactionAccepted)C/SI/"},
      {"AR-direct payment", Socket::Transaction,
       [](const char* t) {
         return DirectCommand(With(DirectFields(), {{401, t}}));
       },
       both(kARDirectRefused), "200", "(ARDirectTransactionAccepted)C/SI/"},
      {"credit note amount", Socket::Invoice,
       [](const char* t) {
         return CreditNoteCommand(With(CreditNoteFields(), {{301, t}}));
       },
       both(kNoteRefused), "300", "@@CNToPayInvoiceNumber-Accepted@@C/SI/"},
      {"pending credit note amount", Socket::Invoice,
       [](const char* t) {
         return PendingSaveCommand(With(CreditNoteFields(), {{301, t}}));
       },
       both(kNoteRefused), "300", "@@CNToPayInvoiceNumber-Accepted@@C/SI/"},
      {"pending credit note's number (a Single column)",
       Socket::Invoice,
       [](const char* t) {
         return PendingSaveCommand(With(CreditNoteFields(), {{281, t}}));
       },
       {{"1E309", kNoteRefused}, {"-1E309", kNoteRefused}, {"1e308", kNoteRefused}},
       "7",
       "@@CNToPayInvoiceNumber-Accepted@@C/SI/"},
      {"direct credit note amount", Socket::Invoice,
       [](const char* t) {
         return DirectNoteCommand(With(DirectNoteFields(), {{61, t}}));
       },
       both(kDirectNoteRefused), "40", kAfterPendingAccepted},
      {"pending credit note application amount", Socket::Invoice,
       [](const char* t) {
         return PendingApplyCommand(With(PendingApplyFields(), {{61, t}}));
       },
       both(kApplyRefused), "100", kAfterPendingAccepted,
       [](test::WireClient& client) {
         // A pending note is saved first, so the application has a note to draw on.
         const QByteArray saved = invoice::testing::Exchange(client, PendingSaveCommand(CreditNoteFields()));
         ASSERT_TRUE(saved.startsWith("@@CNToPayInvoiceNumber-Accepted@@C/SI/")) << saved.toStdString();
       }},
      {"re-sent header's gross", Socket::Transaction,
       [](const char* t) {
         return Put(ResentHeaderCommand(InvoiceWithLines(QStringLiteral("INV/H1"), 1), QStringLiteral("42"),
                                        QStringLiteral("20240301")),
                    27, 2231, t);
       },
       silently({"1E309", "-1E309"}), "1234.5", "@@ReSendHeader-Accepted@@"},
      {"re-sent line's count", Socket::Transaction,
       [salesOrder](const char* t) {
         return ResentDetailCommand(salesOrder("SO/S/0021"), {.count = QString::fromLatin1(t)});
       },
       silently({"1E309", "-1E309"}), "2", "@@ReSendDetail-Accepted@@"},
      {"re-sent line's invoice gross (its cost record's share)", Socket::Transaction,
       [salesOrder](const char* t) {
         return ResentDetailCommand(salesOrder("SO/S/0022"), {.gross = QString::fromLatin1(t)});
       },
       silently({"1E309", "-1E309"}), "720", "@@ReSendDetail-Accepted@@"},
      {"re-sent line's extra discount (its cost record's share)", Socket::Transaction,
       [salesOrder](const char* t) {
         return ResentDetailCommand(salesOrder("SO/S/0023"), {.extraDiscount = QString::fromLatin1(t)});
       },
       silently({"1E309", "-1E309"}), "30", "@@ReSendDetail-Accepted@@"},
      {"re-sent AR line amount", Socket::Transaction,
       [](const char* t) {
         return "@@Re-SendMissedARData@@" + Record(220, With(SalesLine(), {{201, t}})).toLatin1();
       },
       silently({"1E309", "-1E309"}), "1234.50", "@@ReSendARData-Accepted@@"},
      {"re-sent AR line's confirmation number (a Single column)", Socket::Transaction,
       [](const char* t) {
         return "@@Re-SendMissedARData@@" + Record(220, With(SalesLine(), {{1, t}})).toLatin1();
       },
       silently({"1E309", "-1E309", "1e308"}), "8", "@@ReSendARData-Accepted@@"},
      {"invoice status (a 16-bit column)",
       Socket::Transaction,
       [](const char* t) { return StatusCommand(t); },
       {{"1E309", statusRefused},
        {"-1E309", statusRefused},
        {"1e308", statusRefused},
        {"40000", statusRefused}},
       "3",
       "@@UpdateStatusDone@@3"},
      {"returned quantity", Socket::Transaction, [](const char* t) { return ReturnCommand(t); },
       both(kNoReturn), "4", "@@SendingInvoiceNumberForReturn-Accepted@@C/SI/000"},
      {"new cost of an item", Socket::Report, [](const char* t) { return NewCostCommand(t); },
       both(kNewCostAccepted), "12.3456", kNewCostAccepted,
       [](test::WireClient& client) {
         // A cost of 5 is stored first, so the item already has a cost when the refused texts
         // arrive.
         ASSERT_EQ(invoice::testing::Exchange(client, NewCostCommand("5")), kNewCostAccepted);
       }},
  };

  // What the status update, the return and the new cost work on, made by the intake.
  {
    // The invoices that the status update, the return and the re-sent lines refer to are posted
    // once, before any writer runs.
    auto client = connect();
    TestInvoice invoice = InvoiceWithLines(QStringLiteral("INV/S1"), 1);
    ASSERT_EQ(postOver(*client, invoice).left(31), "@@SendingAllInvoice-Completed@@");
    invoice = InvoiceWithLines(QStringLiteral("INV/R1"), 1);
    invoice.lines[0].quantity = 10;
    ASSERT_EQ(postOver(*client, invoice).left(31), "@@SendingAllInvoice-Completed@@");
    ASSERT_EQ(postOver(*client, InvoiceWithLines(QStringLiteral("SI/SO/1"), 1)).left(31),
              "@@SendingAllInvoice-Completed@@");
  }

  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    // Each writer starts from the same reseeded card with its giro.
    reseedWithGiro();
    std::unique_ptr<test::WireClient> client = w.socket == Socket::Invoice  ? connectInvoice()
                                               : w.socket == Socket::Report ? h.client(reportService.port())
                                                                            : connect();
    ASSERT_TRUE(client);
    if (w.arrange) w.arrange(*client);
    // Each refused text is checked against a fresh snapshot, so one refusal's effects cannot hide
    // another's.
    for (const Refusal& r : w.refused) {
      SCOPED_TRACE(r.text);
      const auto before = everything();
      const int number = storedConfirmNumber();
      if (r.reply.isEmpty()) {
        client->send(w.command(r.text));
        // If an answer arrives where silence is expected, the failure records whatever was
        // answered.
        if (!client->expectSilence())
          ADD_FAILURE() << "answered " << client->nextReply().value_or("<none>").toStdString();
      } else {
        EXPECT_EQ(exchange(*client, w.command(r.text)), r.reply);
      }
      // A refusal must not use up a confirmation number either.
      EXPECT_EQ(storedConfirmNumber(), number);
      EXPECT_EQ(everything(), before);
    }
    const auto before = everything();
    const QByteArray reply = exchange(*client, w.command(w.control));
    EXPECT_TRUE(reply.startsWith(w.acceptedStart)) << reply.toStdString();
    // The control must change the store, which shows the refused texts reached a writer that
    // stores.
    EXPECT_NE(everything(), before) << "the control stored nothing";
    // The report client is closed and the loop waits until the service has no clients left before
    // the next writer reseeds.
    if (w.socket == Socket::Report) {
      client->close();
      ASSERT_TRUE(h.pumpUntil([&] { return reportService.clientCount() == 0; }));
    }
  }
}

// An AR summary an older or foreign program wrote may count more invoices than any count the server
// keeps (its NumberOfInvoice a Double there). Every writer that counts on that row refuses, with its own
// refusal or its silence, and stores nothing: it never takes the count for 0. A count the column holds
// goes through.
TEST_F(OutOfRangeNumbersTest, EverySummaryWriterRefusesACountNoColumnHoldsAndStoresNothing) {
  // Posted by the intake writer to outlet C1 with a net value of 10.
  TestInvoice credit = InvoiceWithLines(QStringLiteral("INV/CS1"), 1);
  credit.outlet = QStringLiteral("C1");
  credit.totalNetValue = 10;
  struct Writer {
    const char* what;
    Socket socket;
    QByteArray command;  // empty: the four steps of the intake
    QByteArray refused;  // empty: refused without a reply
    QByteArray acceptedStart;
  };
  const Writer writers[] = {
      {"invoice", Socket::Transaction, {}, "@@SendingInvoice-Error@@", "@@SendingAllInvoice-Completed@@"},
      {"payment", Socket::Transaction, PaymentCommand(PaymentFields()), kPaymentRefused,
       "(ARPaymentTransactionAccepted)C/SI/"},
      {"AR-direct", Socket::Transaction, DirectCommand(With(DirectFields(), {{61, "C1"}, {481, "G1"}})),
       kARDirectRefused, "(ARDirectTransactionAccepted)C/SI/"},
      {"re-sent AR line",
       Socket::Transaction,
       "@@Re-SendMissedARData@@" +
           Record(220, With(SalesLine(), {{41, "INV2"}, {61, "C1"}, {161, "G1"}})).toLatin1(),
       {},
       "@@ReSendARData-Accepted@@"},
      {"credit note", Socket::Invoice, CreditNoteCommand(CreditNoteFields()), kNoteRefused,
       "@@CNToPayInvoiceNumber-Accepted@@C/SI/"},
      {"direct credit note", Socket::Invoice, DirectNoteCommand(DirectNoteFields()), kDirectNoteRefused,
       kAfterPendingAccepted},
  };
  // The summary layout with NumberOfInvoice widened to Double, so it can hold counts like 1e300.
  database::TableLayout foreign = database::ARSummaryLayout();
  for (database::FieldDef& field : foreign.fields) {
    if (field.name == QLatin1String("NumberOfInvoice")) field.type = dao::FieldType::Double;
  }
  // Edits NumberOfInvoice on the record the recordset opens on, which seedSummary has just
  // written.
  const auto setCount = [this](double count) {
    auto rs = summary().openRecordset(summaryTable());
    ASSERT_TRUE(rs.ok() && rs->edit().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::dbl(count)).ok() &&
                rs->update().ok());
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    // Each writer gets a fresh store whose summary table is rebuilt with the widened layout and
    // then seeded.
    reseed();
    {
      dao::Database db = summary();
      ASSERT_TRUE(db.dropTable(summaryTable()).ok());
      ASSERT_TRUE(database::CreateTable(db, summaryTable(), foreign).ok());
    }
    seedSummary();
    auto client = w.socket == Socket::Invoice ? connectInvoice() : connect();
    ASSERT_TRUE(client);
    const auto send = [&]() -> std::optional<QByteArray> {
      if (w.command.isEmpty()) return postOver(*client, credit);
      client->send(w.command);
      if (w.refused.isEmpty() && client->expectSilence()) return std::nullopt;
      return client->nextReply().value_or("<none>");
    };
    // 4294967296 is one past the largest unsigned 32-bit value; both 1e300 values are far beyond
    // any integer column.
    for (double count : {1e300, -1e300, 4294967296.0}) {
      SCOPED_TRACE(count);
      setCount(count);
      const auto before = everything();
      const int number = storedConfirmNumber();
      const std::optional<QByteArray> reply = send();
      if (w.refused.isEmpty()) {
        EXPECT_FALSE(reply.has_value()) << "answered " << reply->toStdString();
      } else {
        EXPECT_EQ(reply.value_or("<none>").toStdString(), w.refused.toStdString());
      }
      EXPECT_EQ(storedConfirmNumber(), number);
      EXPECT_TRUE(everything() == before) << "something was stored";
    }
    // A count the column holds, to show the same writer then stores.
    setCount(1);
    const auto before = everything();
    const std::optional<QByteArray> reply = send();
    ASSERT_TRUE(reply.has_value());
    EXPECT_TRUE(reply->startsWith(w.acceptedStart)) << reply->toStdString();
    EXPECT_FALSE(everything() == before) << "the control stored nothing";
  }
}

}  // namespace
}  // namespace si::dispatch::testing
