#include "net_fixture.h"

#include "net/frame.h"

namespace si::net::testing {

std::optional<Request> TableDispatcher::route(const ConnRef& conn, const QByteArray& command) {
  for (const Row& row : rows_) {
    if (!command.startsWith(row.prefix)) continue;
    if (row.now) {
      row.now(conn, command);
      return std::nullopt;
    }
    return Request{QString::fromLatin1(row.prefix),
                   [op = row.op, command](ConnRef c) { return op(std::move(c), command); }};
  }
  return std::nullopt;
}

FakeClient AdoptFake(FamilyService& service) {
  auto transport = std::make_unique<test::FakeTransport>();
  auto control = transport->control();
  auto connection = service.adopt(std::move(transport));
  return {connection, control};
}

QByteArray RequestFrame(QByteArrayView command) {
  return FrameMessage(QByteArray(test::NetHarness::kVersion).leftJustified(20, ' ') +
                      QByteArray(test::NetHarness::kPassword).leftJustified(20, ' ') + command.toByteArray());
}

QByteArray ReplyTextOf(const QByteArray& frame) {
  return frame.mid(kLengthFieldWidth + 20);
}

void NetTest::TearDown() {
  for (FamilyService* s : services_) s->closeAll();
  h.settle();
  EXPECT_EQ(h.registry.live(), 0) << "an operation outlived its connection";
}

}  // namespace si::net::testing
