// A follow-up row is tested when its frame arrives: while a request of the connection runs, waits in
// the queue or is held back, the reply of that request is still to come and the follow-up sends
// nothing; on an idle connection it is served like any request.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/command_table.h"
#include "net/connection.h"
#include "net/send.h"
#include "net_fixture.h"

namespace si::net::testing {
namespace {

using K = CommandRowKind;

const std::vector<CommandRow>& Rows() {
  static const std::vector<CommandRow> rows = {
      {1, "@@Step-FoUp@@", TokenCompare::Prefix, 1, K::FollowUp, "FollowUp"},
      {2, "@@Step@@", TokenCompare::Prefix, 1, K::Operation, "Step"},
  };
  return rows;
}

class FollowUpTest : public NetTest {
 protected:
  FollowUpTest() {
    track(service);
    // The step answers "S" and its number; its reply waits for the client to take it.
    table.connectOperation(QStringLiteral("Step"), [](CommandRequest r) -> QCoro::Task<> {
      co_await sendOnce(r.conn, "S" + r.command.mid(8));
    });
    table.connectOperation(QStringLiteral("FollowUp"),
                           [](CommandRequest r) -> QCoro::Task<> { co_await sendOnce(r.conn, "again"); });
  }

  CommandTable table{Rows(), QStringLiteral("test")};
  FamilyService service{h.env, TransactionRules(), table};
};

TEST_F(FollowUpTest, AFollowUpSendsNothingWhileARequestOfItsConnectionRunsWaitsOrIsHeld) {
  const int bound = h.env.timings.maxQueuedRequests;
  std::vector<QByteArray> pastTheBound;
  std::vector<std::string> pastTheBoundReplies;
  for (int n = 1; n <= bound + 3; ++n) {
    pastTheBound.push_back("@@Step@@" + QByteArray::number(n));
    pastTheBoundReplies.push_back("S" + std::to_string(n));
  }
  pastTheBound.push_back("@@Step-FoUp@@");
  struct Case {
    const char* what;
    bool familyHolds;                  // the frames arrive while the family holds its requests (a backup)
    std::vector<QByteArray> commands;  // in one arrival
    std::vector<std::string> replies;  // every reply, once the client takes each
  };
  const Case cases[] = {
      {"alone", false, {"@@Step-FoUp@@"}, {"again"}},
      {"before its step", false, {"@@Step-FoUp@@", "@@Step@@1"}, {"again", "S1"}},
      {"while its step runs", false, {"@@Step@@1", "@@Step-FoUp@@"}, {"S1"}},
      {"while its step is queued", false, {"@@Step@@1", "@@Step@@2", "@@Step-FoUp@@"}, {"S1", "S2"}},
      {"while its step is held at the request bound", false, pastTheBound, pastTheBoundReplies},
      {"while the family holds its step", true, {"@@Step@@1", "@@Step-FoUp@@"}, {"S1"}},
      {"alone while the family holds requests", true, {"@@Step-FoUp@@"}, {"again"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeClient client = AdoptFake(service);
    service.holdRequests(c.familyHolds);
    QByteArray arrival;
    for (const QByteArray& command : c.commands) arrival += RequestFrame(command);
    client.control->arrive(arrival);
    h.settle();
    if (c.familyHolds) {
      EXPECT_TRUE(client.control->writes.isEmpty());
      service.holdRequests(false);
      h.settle();
    }
    for (qsizetype taken = -1; taken != client.control->writes.size();) {
      taken = client.control->writes.size();
      client.control->completeSend();
      h.settle();
    }
    std::vector<std::string> replies;
    for (const QByteArray& w : client.control->writes) replies.push_back(ReplyTextOf(w).toStdString());
    EXPECT_EQ(replies, c.replies);
    EXPECT_EQ(client.connection->queuedRequests(), 0);
    client.control->peerClose();
    h.settle();
  }
}

}  // namespace
}  // namespace si::net::testing
