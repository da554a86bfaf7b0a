#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dao/query.h"
#include "dao/recordset.h"
#include "dispatch/invoice_route.h"
#include "invoice/invoice_messages_builder.h"
#include "invoice/road_fixture.h"
#include "invoice/wire_fixture.h"
#include "report_world.h"
#include "reports/ar_reports.h"
#include "text/cp1252.h"

// Outlet codes as the wire and the files carry them (Windows-1252): the text comparison of the files
// takes "OUTA1" and "outa1" for one outlet, and tells "OUTé1", "OUTÉ1" and "OUTß1" from every other.
// Invoices are posted by the intake on the transaction socket, paid and cleared there, and read by the
// AR monitor and the sales analysis on the report socket.
namespace si::reports::testing {
namespace {

using invoice::testing::Exchange;
using invoice::testing::FixedMessage;
using invoice::testing::TestInvoice;

const QString kCodes[] = {QStringLiteral("OUTA1"), QStringLiteral("outa1"), QString::fromUtf8("OUT\u00e91"),
                          QString::fromUtf8("OUT\u00c91"), QString::fromUtf8("OUT\u00df1")};
constexpr int kOutlets = 5;
constexpr char kPaid[] = "(ARPaymentTransactionAccepted)";

std::string Code(int k) {
  return kCodes[k].toStdString();
}

// The records of a sales analysis: each key with its sales quantity.
using Groups = std::vector<std::pair<std::string, std::string>>;

struct SummaryState {
  long invoices = 0;
  double payments = 0;
  bool operator==(const SummaryState&) const = default;
};

void PrintTo(const SummaryState& s, std::ostream* os) {
  *os << "{" << s.invoices << " invoices, paid " << s.payments << "}";
}

class OutletCodesTest : public ReportWorld {
 protected:
  OutletCodesTest() { invoiceCtx.route = dispatch::InvoicePostingRoute(f.folder.path()); }

  // Outlet k's credit sale of `quantity` units of `item` at 100, due on the day it is posted (the
  // WorkingDate); its outlet type is the outlet's code as well.
  void post(const QString& number, int k, double quantity, const QString& item = QStringLiteral("I1")) {
    TestInvoice invoice = invoice::testing::RoadInvoice(
        number, {invoice::testing::RoadLine(item, quantity, 1, 100, 0, 60)});
    invoice.outlet = kCodes[k];
    invoice.outletType = kCodes[k];
    invoice.totalNetValue = 100 * quantity;
    invoice.subTotal = 100 * quantity;
    auto client = transactionClient();
    ASSERT_TRUE(client);
    const QByteArray reply = invoice::testing::PostOver(*client, invoice);
    ASSERT_TRUE(reply.startsWith("@@SendingAllInvoice-Completed@@")) << reply.toStdString();
  }

  QByteArray transaction(const QString& token, const FixedMessage& record) {
    auto client = transactionClient();
    if (!client) return "<no connection>";
    return Exchange(*client, text::ToWire(token + record.text()));
  }

  QByteArray pay(const QString& number, int k, double amount) {
    return ReportWorld::pay(kCodes[k], number, amount);
  }

  QByteArray registerGiro(const QString& number, int k, double amount) {
    FixedMessage record(300);
    record.put(21, 20, workingDate)
        .put(61, 20, kCodes[k])
        .put(131, 20, QStringLiteral("GIRO-") + number)
        .put(151, 20, workingDate + 30)
        .put(171, 20, amount)
        .put(191, 20, number)
        .put(231, 20, confirmNumberOf(number))
        .put(251, 20, QStringLiteral("G1"))
        .put(271, 20, workingDate);
    return transaction(QStringLiteral("@@SendingARGiroPayment@@xxxxx"), record);
  }

  QByteArray clearGiro(const QString& number, int k, double amount) {
    FixedMessage record(340);
    record.put(1, 20, number)
        .put(21, 20, workingDate)
        .put(41, 20, amount)
        .put(61, 20, QStringLiteral("G1"))
        .put(81, 20, kCodes[k])
        .put(101, 20, confirmNumberOf(number))
        .put(321, 20, QStringLiteral("1"));
    return transaction(QStringLiteral("@@SendingGiroToClearanceAR@@"), record);
  }

  // The AR summary rows by outlet code as stored.
  std::map<std::string, SummaryState> summaryRows() {
    std::map<std::string, SummaryState> rows;
    auto rs = summary().openRecordset(ARSummaryTable(siteCode.trimmed()));
    if (!rs.ok()) return rows;
    for (; !rs->eof(); (void)rs->moveNext()) {
      rows[rs->value(QStringLiteral("OutletCode"))->toTextOr().toStdString()] =
          SummaryState{rs->value(QStringLiteral("NumberOfInvoice"))->toLongOr(-1),
                       rs->value(QStringLiteral("PaymentAmount"))->toDoubleOr(-1)};
    }
    return rows;
  }

  std::vector<std::string> cardNumbers() {
    std::vector<std::string> numbers;
    auto rs = summary().openRecordset(ARCardTable(siteCode.trimmed()));
    if (!rs.ok()) return numbers;
    for (; !rs->eof(); (void)rs->moveNext())
      numbers.push_back(rs->value(QStringLiteral("NumberTRN"))->toTextOr().toStdString());
    return numbers;
  }

  std::string monitor(const QString& argument) {
    auto client = reportClient();
    if (!client) return "<no connection>";
    client->send(text::ToWire(QStringLiteral("@@ARMonitoring:@@") + argument));
    return text::FromWire(client->nextReply().value_or("<none>")).toStdString();
  }

  // The group keys and sales quantities of a sales analysis by product item of the current week.
  Groups salesByItem(const QString& kind, const QString& item) {
    const QByteArray kEnd = "@@EOF-SASalesData@@";
    const QByteArray kRecord = "@@SendingSASalesData@@";
    QString request = QStringLiteral("20240302") + Pad(kind) + Pad(item);
    for (int level = 0; level < 10; ++level) request += Pad(QStringLiteral("all"));
    request += Pad(QString()) + Pad(QStringLiteral("0"));
    auto client = reportClient();
    if (!client) return {};
    client->send("@@GetSASalesDataByProductItem@@" + text::ToWire(request));
    const auto replies = collect(*client, kEnd, [&](test::WireClient& c, const QByteArray& reply) {
      c.ack("@@SAReportSendingAccepted@@", reply.mid(kRecord.size(), 20).trimmed());
    });
    Groups groups;
    for (const QByteArray& reply : replies) {
      if (!reply.startsWith(kRecord)) continue;
      groups.emplace_back(text::FromWire(reply.mid(kRecord.size(), 20)).trimmed().toStdString(),
                          text::FromWire(reply.mid(kRecord.size() + 20, 20)).trimmed().toStdString());
    }
    return groups;
  }
};

// Each outlet settles one invoice with a payment and pays part of another with a cleared giro: every
// booking reaches the summary row the outlet's invoices were posted to.
TEST_F(OutletCodesTest, PaymentsAndGiroClearancesReachTheOutletsOwnSummaryRow) {
  for (int k = 0; k < kOutlets; ++k) {
    post(QStringLiteral("P%1").arg(k), k, k + 1);
    post(QStringLiteral("G%1").arg(k), k, 10 * (k + 1));
  }
  for (int k = 0; k < kOutlets; ++k) {
    SCOPED_TRACE(kCodes[k].toStdString());
    EXPECT_TRUE(pay(QStringLiteral("P%1").arg(k), k, 100 * (k + 1)).startsWith(kPaid));
    EXPECT_TRUE(registerGiro(QStringLiteral("G%1").arg(k), k, 10 * (k + 1)).startsWith(kPaid));
    EXPECT_TRUE(clearGiro(QStringLiteral("G%1").arg(k), k, 10 * (k + 1)).startsWith(kPaid));
  }
  // "OUTA1" and "outa1" post, pay and clear on one row, which carries the code of the last invoice
  // posted to it; the others have rows of their own.
  const std::map<std::string, SummaryState> expected{
      {Code(1), {2, 100 + 200 + 10 + 20}},
      {Code(2), {1, 300 + 30}},
      {Code(3), {1, 400 + 40}},
      {Code(4), {1, 500 + 50}},
  };
  EXPECT_EQ(summaryRows(), expected);
  // The settled invoices left the card; the cleared ones stay, each with its clearance's entry.
  EXPECT_EQ(cardNumbers(),
            (std::vector<std::string>{"G0", "G1", "G2", "G3", "G4", "G0", "G1", "G2", "G3", "G4"}));
}

// One overdue invoice an outlet: the monitor of each code, and of all outlets, counts every invoice
// of the outlets the files hold under that code once. The sales analysis groups the outlet types as
// the files compare them.
TEST_F(OutletCodesTest, TheMonitorAndTheSalesAnalysisTellTheOutletsApartAsTheFilesDo) {
  for (int k = 0; k < kOutlets; ++k) {
    // The last outlet buys another item.
    post(QStringLiteral("I%1").arg(k), k, k + 1, k == 4 ? QStringLiteral("I2") : QStringLiteral("I1"));
  }
  const QString token = QStringLiteral("@@Sending-ARMonitor@@");
  const QString outletA = token + Pad("300") + Pad("300") + Pad("2") + Pad("I0") + Pad("I1");
  const struct {
    QString argument;
    QString reply;
  } monitors[] = {
      {kCodes[0], outletA},
      {kCodes[1], outletA},
      {kCodes[2], token + Pad("300") + Pad("300") + Pad("1") + Pad("I2")},
      {kCodes[3], token + Pad("400") + Pad("400") + Pad("1") + Pad("I3")},
      {kCodes[4], token + Pad("500") + Pad("500") + Pad("1") + Pad("I4")},
      // The summary rows in the files' order: OUTA1, OUTÉ1, OUTß1, OUTé1.
      {QStringLiteral("ALL"), token + Pad("1500") + Pad("1500") + Pad("5") + Pad("I0") + Pad("I1") +
                                  Pad("I3") + Pad("I4") + Pad("I2")},
  };
  for (const auto& m : monitors) {
    EXPECT_EQ(monitor(m.argument), m.reply.toStdString()) << m.argument.toStdString();
  }

  // By outlet type (kind 3), of every item and of item I1, which the last outlet did not buy.
  EXPECT_EQ(salesByItem(QStringLiteral("3"), QStringLiteral("all")),
            (Groups{{Code(0), "3"}, {Code(3), "4"}, {Code(4), "5"}, {Code(2), "3"}}));
  EXPECT_EQ(salesByItem(QStringLiteral("3"), QStringLiteral("I1")),
            (Groups{{Code(0), "3"}, {Code(3), "4"}, {Code(2), "3"}}));
}

}  // namespace
}  // namespace si::reports::testing
