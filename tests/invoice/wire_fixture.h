#pragma once

#include <QHostAddress>

#include <memory>

#include "dispatch/transaction_table.h"
#include "invoice_db_fixture.h"
#include "net/family_service.h"
#include "support/fake_transport.h"
#include "support/net_harness.h"
#include "support/wire_client.h"

namespace si::invoice::testing {

// Sends a command and returns the reply text, or "<none>" when none came.
QByteArray Exchange(test::WireClient& client, QByteArrayView command);
// The four steps of an invoice on a transaction socket; the completion reply, or which step was refused.
QByteArray PostOver(test::WireClient& client, const TestInvoice& invoice);

// The transaction socket with its command table over the invoice fixture, listening on a free
// loopback port; time is virtual.
class TransactionWireTest : public InvoiceDbTest {
 protected:
  void SetUp() override { ASSERT_TRUE(service.listen(0, QHostAddress::LocalHost)); }
  void TearDown() override {
    service.closeAll();
    h.settle();
    EXPECT_EQ(h.registry.live(), 0) << "an operation outlived its connection";
  }

  std::unique_ptr<test::WireClient> connect() {
    auto client = h.client(service.port());
    EXPECT_TRUE(client) << "cannot connect";
    return client;
  }
  static QByteArray exchange(test::WireClient& client, QByteArrayView command) {
    return Exchange(client, command);
  }
  static QByteArray postOver(test::WireClient& client, const TestInvoice& invoice) {
    return PostOver(client, invoice);
  }

  // A connection on a fake transport (the test fires its send-completes) and the frame of a request.
  struct FakeClient {
    std::shared_ptr<net::Connection> connection;
    std::shared_ptr<test::FakeTransport::Control> control;
  };
  FakeClient adoptFake();
  static QByteArray requestFrame(QByteArrayView command);
  // One request on a fake client, its reply sent and completed; the reply text, "<none>" for none.
  // With the turn held the scheduler alone runs it: the events of the loop wait, among them a group
  // commit's gathering turn.
  QByteArray fakeStep(FakeClient& client, QByteArrayView command, bool turnHeld = true);

  static invoice::InvoiceContext& WithGroupCommit(invoice::InvoiceContext& c, database::GroupCommit& g) {
    c.groupCommit = &g;
    return c;
  }

  test::NetHarness h;
  // Postings ready together commit together, as in the server.
  database::GroupCommit groupCommit{
      [this](std::function<void()> step) { h.scheduler.postAfterPendingEvents(std::move(step)); },
      [this](std::function<void()> step) { h.scheduler.post(std::move(step)); }};
  // Bound before the table is built: its AR rows take the committer when they are made.
  dispatch::ServingContext serving{WithGroupCommit(ctx, groupCommit)};
  dispatch::TransactionTable dispatcher{serving};
  net::FamilyService service{h.env, net::TransactionRules(), dispatcher};
};

}  // namespace si::invoice::testing
