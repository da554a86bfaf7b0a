/*
 * Checks the invoice command table in two ways. RowOf maps a command to the number of the first
 * table row whose prefix test matches, and the cases fix which row each token reaches. A wire test
 * then runs the table in a FamilyService over fake transports, checking that acknowledgement rows
 * set AckState and that rows it does not serve write nothing.
 */
#include <gtest/gtest.h>

#include "dispatch/invoice_table.h"
#include "invoice/invoice_db_fixture.h"
#include "net/net_fixture.h"

namespace si::dispatch {
namespace {

int RowOf(QByteArrayView command) {
  // A negative index means no row matched and becomes 0, the value the cases use for no match.
  const int index = net::FirstMatchingRow(InvoiceRows(), command);
  return index < 0 ? 0 : InvoiceRows()[index].number;
}

TEST(InvoiceTableTest, EveryRowIsAnExactPrefixTestInTableOrder) {
  struct Case {
    QByteArray command;
    int row;
  };
  // Rows are tried in table order on the start of the command. So "@@SaveToPendingAR@@..." reaches
  // row 3 although row 7's token follows inside it, row 8 takes three acknowledgement tokens, and
  // a leading blank or an empty command matches nothing.
  const Case cases[] = {
      {"@@TestModule@@OUTLET", 1},
      {"@@testmodule@@", 0},  // letter case counts on this socket
      {"@@SendCNToPayInvoiceNumber-FoUp@@", 2},
      {"@@SaveToPendingAR@@SendCNToPayInvoiceNumber@@record", 3},
      {"@@SendCNToUpdateAR@@record", 4},
      {"@@SendCNDirect-FoUp@@", 5},
      {"@@SendCNDirectToUpdateAR@@record", 6},
      {"@@SendCNToPayInvoiceNumber@@record", 7},
      {"(ItemList-Accepted)", 8},
      {"@@AllDetailsSIisAccepted@@ and more", 8},
      {"@@AllPrincipalsAccepted@@", 8},
      {"@@TESTTCPIP@@secret", 9},
      {"@@GetDateDetailsSI@@Stamp", 10},
      {"@@GetAllDetailsSI@@C1", 11},
      {"@@GetAllARCardPending@@C1", 12},
      {"(INFOSERVER)payload", 13},
      {" (INFOSERVER)", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RowOf(c.command), c.row) << c.command.constData();
}

}  // namespace
}  // namespace si::dispatch

namespace si::net::testing {
namespace {

// The invoice socket over fake transports with its table as the application builds it.
class InvoiceTableWireTest : public invoice::testing::InvoiceDbTest {
 protected:
  // Closing and settling before counting means any operation left live after its connection ended
  // fails the test.
  void TearDown() override {
    service.closeAll();
    h.settle();
    EXPECT_EQ(h.registry.live(), 0);
  }
  FakeClient client() {
    FakeClient c = AdoptFake(service);
    // Writes are recorded but never reported as sent.
    c.control->queueWrites = false;
    return c;
  }
  void say(FakeClient& c, const QByteArray& command) {
    c.control->arrive(RequestFrame(command));
    h.settle();
  }

  test::NetHarness h;
  dispatch::ServingContext serving{ctx};
  dispatch::InvoiceTable table{serving};
  FamilyService service{h.env, InvoiceRules(), table};
};

TEST_F(InvoiceTableWireTest, AcknowledgementsSetAckStateAndUnservedRowsAnswerNothing) {
  FakeClient c = client();
  SlotState& s = service.slots().state(c.slot());
  // AckState is reset to 0 before each token, so each acknowledgement, with or without trailing
  // text, must set it to 1 on its own.
  for (const QByteArray& token : {QByteArray("(ItemList-Accepted)"), QByteArray("@@AllDetailsSIisAccepted@@"),
                                  QByteArray("@@AllPrincipalsAccepted@@ 12")}) {
    s.AckState = 0;
    say(c, token);
    EXPECT_EQ(s.AckState, 1) << token.constData();
  }
  // Row 11 matches this token, yet the table writes nothing for it, just as for an unknown token.
  say(c, "@@GetAllDetailsSI@@");
  say(c, "@@Unknown@@");
  EXPECT_TRUE(c.control->writes.isEmpty());
}

}  // namespace
}  // namespace si::net::testing
