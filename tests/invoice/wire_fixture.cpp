/*
 * Test helpers that carry invoice commands over a transaction socket. Exchange sends one command
 * and waits for its reply. PostOver runs the request, header, each line and end steps in order,
 * and returns a marker at the first reply that is not the expected acceptance. The fixture's
 * fake-transport helpers frame a request behind the harness's padded version and password fields,
 * then drive it to a finished reply by firing the transport's send-complete.
 */
#include "wire_fixture.h"

#include "net/frame.h"

namespace si::invoice::testing {

QByteArray Exchange(test::WireClient& client, QByteArrayView command) {
  client.send(command);
  return client.nextReply().value_or(QByteArrayLiteral("<none>"));
}

QByteArray PostOver(test::WireClient& client, const TestInvoice& invoice) {
  if (Exchange(client, RequestCommand()) != "@@SI-ReadyToAccept@@") return "<no ready>";
  if (Exchange(client, HeaderCommand(invoice)) != "@@SendingInvoiceHeader-Accepted@@")
    return "<header refused>";
  for (int k = 0; k < static_cast<int>(invoice.lines.size()); ++k) {
    // Line acceptances carry the 1-based line number, so line k=0 must be answered with a text
    // ending in "1".
    if (Exchange(client, LineCommand(invoice, k)) !=
        "@@SendingInvoiceDetail-Accepted@@" + QByteArray::number(k + 1)) {
      return "<line refused>";
    }
  }
  return Exchange(client, EndCommand());
}

TransactionWireTest::FakeClient TransactionWireTest::adoptFake() {
  auto transport = std::make_unique<test::FakeTransport>();
  auto control = transport->control();
  auto connection = service.adopt(std::move(transport));
  return {connection, control};
}

QByteArray TransactionWireTest::requestFrame(QByteArrayView command) {
  return net::FrameMessage(QByteArray(test::NetHarness::kVersion).leftJustified(20, ' ') +
                           QByteArray(test::NetHarness::kPassword).leftJustified(20, ' ') +
                           command.toByteArray());
}

QByteArray TransactionWireTest::fakeStep(FakeClient& client, QByteArrayView command, bool turnHeld) {
  // With the turn held only the scheduler drains; otherwise settle runs the whole event loop.
  const auto run = [&] { turnHeld ? h.scheduler.drain() : h.settle(); };
  const qsizetype before = client.control->writes.size();
  client.control->arrive(requestFrame(command));
  run();
  client.control->completeSend();
  run();
  // Only the first write made after this request arrived is taken as its reply.
  if (client.control->writes.size() == before) return "<none>";
  // Skips the length field and the 20-byte version field that come before the reply text.
  return client.control->writes[before].mid(net::kLengthFieldWidth + 20);
}

}  // namespace si::invoice::testing
