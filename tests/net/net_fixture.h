#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "net/command_dispatcher.h"
#include "net/family_service.h"
#include "net/listener_set.h"
#include "net/report_dispatch.h"
#include "support/fake_transport.h"
#include "support/net_harness.h"

namespace si::net::testing {

using namespace std::chrono_literals;

// A command table for tests: the first row whose prefix begins the command runs; immediate rows run
// in the reading code, request rows are queued.
class TableDispatcher : public CommandDispatcher {
 public:
  using Operation = std::function<QCoro::Task<>(ConnRef, QByteArray command)>;
  using Immediate = std::function<void(const ConnRef&, const QByteArray& command)>;

  void request(QByteArray prefix, Operation op) { rows_.push_back({std::move(prefix), std::move(op), {}}); }
  void immediate(QByteArray prefix, Immediate fn) { rows_.push_back({std::move(prefix), {}, std::move(fn)}); }

  std::optional<Request> route(const ConnRef& conn, const QByteArray& command) override;
  bool immediate(const QByteArray& command) const override;

 private:
  struct Row {
    QByteArray prefix;
    Operation op;
    Immediate now;
  };
  std::vector<Row> rows_;
};

// The report rows the core's tests serve (their numbers, tokens and cut rules as the report socket
// has them): the acknowledgements and three request rows.
const std::vector<ReportRow>& ReportTestRows();

// A family service over fake transports (or loopback) with a test table.
struct FamilyFixture {
  FamilyFixture(test::NetHarness& harness, FamilyRules rules)
      : service(harness.env, std::move(rules), table) {}
  TableDispatcher table;
  FamilyService service;
};

// A connection on a fake transport: the test fires its events.
struct FakeClient {
  std::shared_ptr<Connection> connection;
  std::shared_ptr<test::FakeTransport::Control> control;
  qint16 slot() const { return connection->slot(); }
};

FakeClient AdoptFake(FamilyService& service);

// The frame of a request with the harness's identity.
QByteArray RequestFrame(QByteArrayView command);
// The reply text of a written frame (the body without LengthField and VersionField).
QByteArray ReplyTextOf(const QByteArray& frame);

// Base for tests: the harness, and at the end every connection closed and every operation ended.
class NetTest : public ::testing::Test {
 protected:
  void TearDown() override;
  // Families to close at the end.
  void track(FamilyService& service) { services_.push_back(&service); }
  // The only family to close at the end (a test that replaces its family).
  void trackOnly(FamilyService& service) {
    services_.clear();
    services_.push_back(&service);
  }

  test::NetHarness h;

 private:
  std::vector<FamilyService*> services_;
};

}  // namespace si::net::testing
