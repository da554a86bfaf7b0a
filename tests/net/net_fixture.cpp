/*
 * Implements the shared test helpers. It defines the report rows, the TableDispatcher's
 * first-match routing, adopting a fake transport into a family, and the request and reply frame
 * layouts. It also provides the teardown that closes the tracked families and checks that no
 * operation outlived them.
 */
#include "net_fixture.h"

#include "net/frame.h"

namespace si::net::testing {

const std::vector<ReportRow>& ReportTestRows() {
  using C = TokenCompare;
  using P = ReportPrep;
  static const std::vector<ReportRow> rows = {
      {2, "@@FindARInServer@@", C::Prefix, P::Cut, "SendCreditPosition", nullptr, false},
      {15, "@@SAReportSendingAccepted@@", C::Prefix, P::AckSA, nullptr, nullptr, false},
      {17, "@@ARReportSendingAccepted@@", C::Prefix, P::AckAR, nullptr, nullptr, false},
      {23, "@@GetAll-ARReportAging@@", C::Prefix, P::RestTrimmed, "SendARReportAging", nullptr, false},
      {26, "@@ARReportAging-Accepted@@", C::Prefix, P::AckAging, nullptr, nullptr, false},
      {27, "@@ARReportSummary-Accepted@@", C::Prefix, P::AckSummary, nullptr, nullptr, false},
      {28, "@@GetAll-ARReportSummary@@", C::Prefix, P::RestTrimmed, "SendARReportSummary", nullptr, false},
  };
  return rows;
}

std::optional<Request> TableDispatcher::route(const ConnRef& conn, const QByteArray& command) {
  for (const Row& row : rows_) {
    // Rows are tried in the order they were added, so an earlier shorter prefix shadows a later
    // longer one.
    if (!command.startsWith(row.prefix)) continue;
    // An immediate row runs here, in the reading path, and yields no Request, so nothing is queued
    // for it.
    if (row.now) {
      row.now(conn, command);
      return std::nullopt;
    }
    // The command is captured by value, so the queued operation still has it when it starts later.
    return Request{QString::fromLatin1(row.prefix),
                   [op = row.op, command](ConnRef c) { return op(std::move(c), command); }};
  }
  // An unmatched command gives nullopt too, just as an immediate row does.
  return std::nullopt;
}

bool TableDispatcher::immediate(const QByteArray& command) const {
  for (const Row& row : rows_) {
    // The first matching prefix decides, as in route, so the two answers agree for every command.
    if (command.startsWith(row.prefix)) return static_cast<bool>(row.now);
  }
  return false;
}

FakeClient AdoptFake(FamilyService& service) {
  auto transport = std::make_unique<test::FakeTransport>();
  // The control is taken before the transport is moved into the service, since the unique_ptr is
  // empty afterwards.
  auto control = transport->control();
  auto connection = service.adopt(std::move(transport));
  return {connection, control};
}

QByteArray RequestFrame(QByteArrayView command) {
  // The version and the password are each space-padded to 20 bytes, so a 9-byte command gives a
  // body of 49 bytes.
  return FrameMessage(QByteArray(test::NetHarness::kVersion).leftJustified(20, ' ') +
                      QByteArray(test::NetHarness::kPassword).leftJustified(20, ' ') + command.toByteArray());
}

QByteArray ReplyTextOf(const QByteArray& frame) {
  // Skips the length field and the 20-byte version field, leaving the reply text.
  return frame.mid(kLengthFieldWidth + 20);
}

void NetTest::TearDown() {
  // Closing every tracked family and then settling lets their operations finish before the
  // registry is checked.
  for (FamilyService* s : services_) s->closeAll();
  h.settle();
  EXPECT_EQ(h.registry.live(), 0) << "an operation outlived its connection";
}

}  // namespace si::net::testing
