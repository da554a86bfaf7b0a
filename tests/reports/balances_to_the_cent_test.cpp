/*
 * Two outlets are booked through the real writers: invoices over the transaction socket, credit
 * notes over the invoice socket and a payment through the inherited helper. Five report commands
 * are then asked about each outlet. Each table row pairs a lambda that builds and sends one
 * command with the exact reply text expected for the settled outlet and for the one-cent outlet.
 * The whole reply string is compared, so a balance sent as a binary residue instead of "0" or
 * ".01" fails. SCOPED_TRACE names the row that failed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dispatch/invoice_route.h"
#include "invoice/invoice_messages_builder.h"
#include "invoice/road_fixture.h"
#include "invoice/wire_fixture.h"
#include "report_world.h"
#include "text/cp1252.h"

// Balances whose amounts are exact in cents but whose sums are not in binary (0.20 + 0.10 - 0.30,
// 1000.01 - 1000), booked by the real writers: every reply that sends such a balance sends the cent, as
// the aging does.
namespace si::reports::testing {
namespace {

using invoice::testing::Exchange;

// The group sent with each credit note and padded into the module-test and invoice-position
// commands.
constexpr char kGroup[] = "G1";

class BalancesToTheCentTest : public ReportWorld {
 protected:
  // Set in the constructor so every post in the test goes through this route into the fixture's
  // folder.
  BalancesToTheCentTest() { invoiceCtx.route = dispatch::InvoicePostingRoute(f.folder.path()); }

  // A credit sale of `net` with `tax` in it, dated `daysAgo` before the working date, due that day.
  void post(const QString& outlet, const QString& number, double net, double tax, int daysAgo) {
    auto invoice = invoice::testing::RoadInvoice(
        number, {invoice::testing::RoadLine(QStringLiteral("ITEM1"), 1, 1, net, 0, 1)});
    invoice.outlet = outlet;
    // Dated back from the working date. SI-C uses 40, which makes its remaining cent overdue in
    // the aging.
    invoice.date = workingDate - daysAgo;
    // The totals are set directly so the posted invoice carries exactly the given net and tax.
    invoice.totalNetValue = net;
    invoice.totalTax = tax;
    auto client = transactionClient();
    ASSERT_TRUE(client);
    const QByteArray reply = invoice::testing::PostOver(*client, invoice);
    ASSERT_TRUE(reply.startsWith("@@SendingAllInvoice-Completed@@")) << reply.toStdString();
  }

  // A credit note of `amount` against the invoice, over an invoice socket.
  QByteArray creditNote(const QString& outlet, const QString& number, const QString& reference,
                        double amount) {
    const invoice::testing::CreditNoteToInvoice note{
        workingDate, reference, outlet, number, confirmNumberOf(number), amount, QString::fromLatin1(kGroup)};
    auto client = invoiceClient();
    // A marker reply instead of an exception, so the caller's startsWith check fails and the test
    // goes on.
    if (!client) return "<no connection>";
    return Exchange(*client, invoice::testing::CreditNoteToInvoiceCommand(note));
  }

  std::string ask(std::unique_ptr<test::WireClient> client, const QString& command) {
    if (!client) return "<no connection>";
    // The command goes out in wire encoding and the reply is decoded back, so comparisons are on
    // readable text.
    return text::FromWire(Exchange(*client, text::ToWire(command))).toStdString();
  }
};

// Builds an expected reply: the token followed by each field padded. For example,
// Fields("@@ARFound@@", {".2", "0"}) yields the token, then padded ".2", then padded "0".
QString Fields(const QString& token, const std::vector<const char*>& fields) {
  QString text = token;
  for (const char* field : fields) text += Pad(QString::fromLatin1(field));
  return text;
}

TEST_F(BalancesToTheCentTest, EveryReplySendsABalanceToTheCent) {
  // Settled by two notes: the summary row stays, at 0.20 + 0.10 - 0.30.
  post(QStringLiteral("SETTLED"), QStringLiteral("SI-S"), 0.30, 0.10, 0);
  // Notes of 0.10 then 0.20 clear SI-S, leaving the row at 0.20 + 0.10 - 0.30.
  ASSERT_TRUE(creditNote(QStringLiteral("SETTLED"), QStringLiteral("SI-S"), QStringLiteral("CN-A"), 0.10)
                  .startsWith("@@CNToPayInvoiceNumber-Accepted@@"));
  ASSERT_TRUE(creditNote(QStringLiteral("SETTLED"), QStringLiteral("SI-S"), QStringLiteral("CN-B"), 0.20)
                  .startsWith("@@CNToPayInvoiceNumber-Accepted@@"));
  // One cent left of 1000.01, overdue.
  post(QStringLiteral("CENT"), QStringLiteral("SI-C"), 1000.01, 0, 40);
  // Paying 1000 of 1000.01 leaves one cent, whose difference is not exact in binary.
  ASSERT_TRUE(
      pay(QStringLiteral("CENT"), QStringLiteral("SI-C"), 1000).startsWith("(ARPaymentTransactionAccepted)"));

  // Padded once and appended after the padded outlet in two of the commands.
  const QString group = Pad(QString::fromLatin1(kGroup));
  const struct {
    const char* what;
    std::function<std::string(const QString& outlet)> ask;
    QString settled;
    QString cent;
  } replies[] = {
      {"module test",
       [&](const QString& outlet) {
         return ask(invoiceClient(), QStringLiteral("@@TestModule@@") + Pad(outlet) + group);
       },
       QStringLiteral("@@SIModule-Exists@@0"), QStringLiteral("@@SIModule-Exists@@.01")},
      {"invoice position",
       [&](const QString& outlet) {
         return ask(transactionClient(), QStringLiteral("@@InitializeNewCustomer@@") + Pad(outlet) + group);
       },
       Fields(QStringLiteral("@@SendingTotalInvoicePositionFromSI@@"), {"0", "0", "0", "0"}),
       Fields(QStringLiteral("@@SendingTotalInvoicePositionFromSI@@"), {"1", ".01", "0", "0"})},
      {"AR monitor",
       [&](const QString& outlet) {
         // The AR monitor and outlet-record commands take the outlet unpadded and no group.
         return ask(reportClient(), QStringLiteral("@@ARMonitoring:@@") + outlet);
       },
       Fields(QStringLiteral("@@Sending-ARMonitor@@"), {"0", "0", "0"}),
       Fields(QStringLiteral("@@Sending-ARMonitor@@"), {".01", ".01", "1", "SI-C"})},
      {"outlet record",
       [&](const QString& outlet) {
         return ask(reportClient(), QStringLiteral("@@GetARReportSummaryOutlet@@") + outlet);
       },
       Fields(QStringLiteral("@@ARRecordSummaryOutletIs@@"), {"0", "3"}),
       Fields(QStringLiteral("@@ARRecordSummaryOutletIs@@"), {".01", "0"})},
      {"credit position",
       [&](const QString& outlet) {
         // The credit-position command takes only the padded outlet.
         return ask(reportClient(), QStringLiteral("@@FindARInServer@@") + Pad(outlet));
       },
       Fields(QStringLiteral("@@ARFound@@"), {".2", "0", "0", "0", "0"}),
       Fields(QStringLiteral("@@ARFound@@"), {"1000.01", "1", "0", "0", ".01"})},
  };
  for (const auto& r : replies) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.ask(QStringLiteral("SETTLED")), r.settled.toStdString());
    // Each reply is asked for both outlets. The settled one must print 0 where its sum is not
    // exactly zero in binary.
    EXPECT_EQ(r.ask(QStringLiteral("CENT")), r.cent.toStdString());
  }
}

}  // namespace
}  // namespace si::reports::testing
