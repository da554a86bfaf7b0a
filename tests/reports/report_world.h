#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "database/current_period.h"
#include "database/openers.h"
#include "dispatch/invoice_table.h"
#include "dispatch/report_table.h"
#include "dispatch/serving_context.h"
#include "dispatch/transaction_table.h"
#include "invoice/invoice_context.h"
#include "net/family_service.h"
#include "net/listener_set.h"
#include "net/module_map.h"
#include "platform/business_clock.h"
#include "reports/report_context.h"
#include "support/database_fixture.h"
#include "support/fake_sibling_server.h"
#include "support/net_harness.h"
#include "support/wire_client.h"

namespace si::reports::testing {

// s blank-padded (or cut) to width.
QString Pad(const QString& s, int width = 20);
QByteArray PadBytes(const QByteArray& s, int width = 20);

// A customer record as the call-cycle server sends it: the code at 1, "<code>-<k>" at the place of
// field k (2..18) of the record.
QByteArray CustomerRecord(const QByteArray& code);
// The customer block a found customer of CustomerRecord gives, with the report's salesman and sub-route.
QString FoundBlock(const QString& code, const QString& salesman, const QString& subRoute);
// The customer block of "N/A" fields.
QString NotAvailableBlock(const QString& salesman, const QString& subRoute);

// What a test client answers to a reply (its acknowledgement).
using Answer = std::function<void(test::WireClient&, const QByteArray& reply)>;

struct SummaryRow {
  QString outlet;
  QString subRoute;
  QString salesman = {};
  QString group;
  int invoices = 1;
  double sales = 0;
  double payments = 0;
  double creditNotes = 0;
  double debitNotes = 0;
  double tax = 0;
  QString outletType = QStringLiteral("RETAIL");
};

struct CardRow {
  QString customer;
  QString number;
  QString group;
  int type = 9;
  double date = 45300;
  int creditTerm = 30;
  double sales = 0;
  double tax = 0;
  double payments = 0;
  double creditNotes = 0;
  double debitNotes = 0;
  QString giroNumber{};
  double giroAccepted = 0;
  // Left Null when empty or 0.
  QString reference = {};
  double giroDueDate = 0;
  QString salesman = {};
  QString personInCharge = {};
  double confirmNumber = 1;
  QString documentName = {};
  double paymentDate = 0;
  QString taxInvoiceCode = {};
};

// The AR reports behind the report and transaction sockets' tables on loopback ports, over a temporary
// program folder (SiteCode "ABC", current week 2 of March 2024), with a scripted call-cycle server.
class ReportWorld : public ::testing::Test {
 protected:
  ReportWorld();
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<test::WireClient> reportClient();
  std::unique_ptr<test::WireClient> transactionClient();
  std::unique_ptr<test::WireClient> invoiceClient();

  // The summary database with its AR summary and AR card tables (made on first use).
  dao::Database summary();
  void addSummary(const SummaryRow& row);
  void addCard(const CardRow& row);
  // A row of the pending AR card (made on first use).
  void addPending(const CardRow& row);

  // The confirmation number and the date of invoice `number` as its card row holds them.
  QString confirmNumberOf(const QString& number);
  double invoiceDateOf(const QString& number);
  // A payment of `amount` to invoice `number` of `outlet` in group G1, booked on the working date over a
  // transaction socket: the station's reply.
  QByteArray pay(const QString& outlet, const QString& number, double amount);
  // The same, to the invoice row of that confirmation number and date, in `group`, with the station's
  // reference for the payment.
  QByteArray payRow(const QString& outlet, const QString& number, double amount, const QString& group,
                    const QString& confirmNumber, double date, const QString& reference = {});

  // The call-cycle server accepts a connection and answers n look-ups with CustomerRecord.
  void serveLookups(int n);
  // The codes the call-cycle server was asked for, and the group texts, in order.
  QStringList askedCodes() const;
  QStringList askedGroups() const;

  // Replies until (and with) the first that starts with endToken; every other reply is handed to
  // answer (the client's acknowledgement).
  std::vector<QByteArray> collect(test::WireClient& client, const QByteArray& endToken, Answer answer = {});

  test::DatabaseFixture f;
  database::CurrentPeriod period;
  double workingDate = 45357;  // 6 March 2024
  QString siteCode;
  QString computerName = QStringLiteral("SRV1");
  platform::BusinessClock clock;
  database::FileOpeners openers{*f.protocol, period};
  invoice::InvoiceContext invoiceCtx;
  test::NetHarness h;
  net::ModuleMap moduleMap;
  QString lookupPassword = QStringLiteral("cc-pw");
  test::FakeSiblingServer callCycle{test::FakeSiblingServer::Role::CallCycle,
                                    QByteArray(test::NetHarness::kVersion)};
  ReportContext ctx;
  dispatch::ServingContext serving{invoiceCtx, &ctx};
  net::ListenerSet listeners;
  dispatch::ReportTable reportTable{serving, h.identity, listeners};
  net::FamilyService reportService{h.env, net::ReportRules(), reportTable};
  dispatch::TransactionTable transactionTable{serving};
  net::FamilyService transactionService{h.env, net::TransactionRules(), transactionTable};
  dispatch::InvoiceTable invoiceTable{serving};
  net::FamilyService invoiceService{h.env, net::InvoiceRules(), invoiceTable};

 private:
  void addCardRow(const QString& table, const CardRow& row);
  dao::Database summary_;
};

}  // namespace si::reports::testing
