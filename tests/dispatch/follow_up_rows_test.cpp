// A follow-up asks again for the reply of a step the client missed. While its connection still has a
// request running, queued or held back, the step's own reply is on its way: the follow-up sends
// nothing. On an idle connection it sends the step's reply again.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "credit_note_fixture.h"
#include "database/confirm_numbers.h"
#include "invoice/invoice_messages_builder.h"
#include "invoice/road_fixture.h"
#include "text/cp1252.h"

namespace si::dispatch::testing {
namespace {

using namespace std::chrono_literals;
using invoice::testing::TestInvoice;

constexpr char kUpdateAccepted[] = "@@CNToPayInvoiceNumberAfterPending-Accepted@@";

using Columns = std::vector<std::pair<const char*, dao::Value>>;

enum class Socket { Transaction, Invoice };

// How the step and its follow-up reach the server.
enum class Arrival {
  Apart,      // the follow-up once the step has answered
  OneWrite,   // both in one write
  WhileHeld,  // both in one write while the socket holds its requests (a backup)
};

struct FollowUpCase {
  const char* row;
  Socket socket;
  Columns card;  // the seeded card row's changes
  // The steps that lead up to the step, each answered before the step is sent.
  std::function<std::vector<QByteArray>(const TestInvoice&)> before;
  std::function<QByteArray(const TestInvoice&)> step;
  QByteArray followUp;
  // The step's reply, from the confirmation number it takes ("C/SI/" and seven digits).
  std::function<QByteArray(const QByteArray& number)> reply;
};

QByteArray Prefixed(const char* prefix, const QByteArray& number) {
  return QByteArray(prefix) + number;
}

class FollowUpRowsTest : public CreditNoteWireTest {
 protected:
  // A fresh card and summary with the case's changes to the card row.
  void seed(const Columns& card) {
    reseed();
    if (card.empty()) return;
    (void)summary().dropTable(cardTable());
    seedCard(card);
  }
  net::FamilyService& serviceOf(Socket socket) {
    return socket == Socket::Invoice ? invoiceService : service;
  }
  std::unique_ptr<test::WireClient> clientOf(Socket socket) {
    return socket == Socket::Invoice ? connectInvoice() : connect();
  }
  static std::vector<FollowUpCase> Cases();
  QByteArray nextNumber() { return text::ToWire(database::ConfirmNumberText(storedConfirmNumber() + 1)); }
};

std::vector<FollowUpCase> FollowUpRowsTest::Cases() {
  using invoice::testing::EndCommand;
  using invoice::testing::HeaderCommand;
  using invoice::testing::LineCommand;
  using invoice::testing::RequestCommand;
  const auto none = [](const TestInvoice&) { return std::vector<QByteArray>{}; };
  const auto fixed = [](QByteArray text) { return [text](const QByteArray&) { return text; }; };
  return {
      {"32",
       Socket::Transaction,
       {},
       none,
       [](const TestInvoice&) { return RequestCommand(); },
       "@@RequestToSendNewInvoice-FoUp@@",
       fixed("@@SI-ReadyToAccept@@")},
      {"34",
       Socket::Transaction,
       {},
       [](const TestInvoice&) { return std::vector<QByteArray>{RequestCommand()}; },
       [](const TestInvoice& i) { return HeaderCommand(i); },
       "@@SendInvoiceHeaderToSIServer-FoUp@@",
       fixed("@@SendingInvoiceHeader-Accepted@@")},
      {"30",
       Socket::Transaction,
       {},
       [](const TestInvoice& i) {
         return std::vector<QByteArray>{RequestCommand(), HeaderCommand(i)};
       },
       [](const TestInvoice& i) { return LineCommand(i, 1); },
       "@@SendInvoiceDetailToSIServer-FoUp@@",
       fixed("@@SendingInvoiceDetail-Accepted@@2")},
      {"28",
       Socket::Transaction,
       {},
       [](const TestInvoice& i) {
         return std::vector<QByteArray>{RequestCommand(), HeaderCommand(i), LineCommand(i, 0),
                                        LineCommand(i, 1)};
       },
       [](const TestInvoice&) { return EndCommand(); },
       "@@EOF-DetailInvoice-FoUp@@",
       [](const QByteArray& n) { return Prefixed("@@SendingAllInvoice-Completed@@", n); }},
      {"23",
       Socket::Transaction,
       {},
       none,
       [](const TestInvoice&) { return PaymentCommand(PaymentFields()); },
       "@@SendingARPayment-FoUp@@",
       [](const QByteArray& n) { return Prefixed("(ARPaymentTransactionAccepted)", n); }},
      {"8",
       Socket::Transaction,
       {{"GiroAccepted", dao::Value::dbl(300)}},
       none,
       [](const TestInvoice&) { return ClearanceCommand(ClearanceFields()); },
       "@@SendingGiroToClearanceAR-FoUp@@",
       [](const QByteArray& n) {
         return "(ARPaymentTransactionAccepted)" + n.leftJustified(20, ' ') +
                QByteArray("42").leftJustified(20, ' ');
       }},
      {"invoice 2",
       Socket::Invoice,
       {},
       none,
       [](const TestInvoice&) { return CreditNoteCommand(CreditNoteFields()); },
       "@@SendCNToPayInvoiceNumber-FoUp@@",
       [](const QByteArray& n) { return Prefixed("@@CNToPayInvoiceNumber-Accepted@@", n); }},
      {"invoice 5",
       Socket::Invoice,
       {},
       none,
       [](const TestInvoice&) { return DirectNoteCommand(DirectNoteFields()); },
       "@@SendCNDirect-FoUp@@",
       fixed(kUpdateAccepted)},
  };
}

TEST_F(FollowUpRowsTest, AFollowUpDuringItsStepSendsNothingAndAfterItTheStepsReplyOnce) {
  int invoices = 0;
  for (const FollowUpCase& c : Cases()) {
    for (const Arrival arrival : {Arrival::Apart, Arrival::OneWrite, Arrival::WhileHeld}) {
      SCOPED_TRACE(std::string("row ") + c.row + ", arrival " + std::to_string(static_cast<int>(arrival)));
      seed(c.card);
      auto client = clientOf(c.socket);
      ASSERT_TRUE(client);
      const TestInvoice invoice = invoice::testing::RoadInvoice(
          QStringLiteral("FU%1").arg(++invoices),
          {invoice::testing::RoadLine(QStringLiteral("ITEM1"), 1, 1, 10, 1, 5),
           invoice::testing::RoadLine(QStringLiteral("ITEM2"), 2, 1, 20, 2, 9)});
      for (const QByteArray& earlier : c.before(invoice)) ASSERT_NE(exchange(*client, earlier), "<none>");
      const QByteArray reply = c.reply(nextNumber());
      const QByteArray both = client->requestFrame(c.step(invoice)) + client->requestFrame(c.followUp);
      net::FamilyService& socket = serviceOf(c.socket);
      switch (arrival) {
        case Arrival::Apart:
          EXPECT_EQ(exchange(*client, c.step(invoice)), reply);
          client->send(c.followUp);
          break;
        case Arrival::OneWrite:
          client->sendRaw(both);
          break;
        case Arrival::WhileHeld:
          socket.holdRequests(true);
          client->sendRaw(both);
          EXPECT_TRUE(client->expectSilence(50ms));
          socket.holdRequests(false);
          break;
      }
      EXPECT_EQ(client->nextReply().value_or("<none>"), reply);
      EXPECT_TRUE(client->expectSilence(100ms)) << "answered twice";
      // The client's next follow-up, on the idle connection, gets the reply again and nothing more.
      EXPECT_EQ(exchange(*client, c.followUp), reply);
      EXPECT_TRUE(client->expectSilence(50ms));
      client->close();
      ASSERT_TRUE(h.pumpUntil([&] { return socket.clientCount() == 0; }));
    }
  }
}

}  // namespace
}  // namespace si::dispatch::testing
