#include <gtest/gtest.h>

#include "dispatch/command_tables.h"
#include "invoice/invoice_db_fixture.h"
#include "net/listener_set.h"
#include "support/net_harness.h"

namespace si::dispatch {
namespace {

// The three tables as the application builds them. Every row has its serving operation: a row that
// loses its binding shows in its socket's list and fails here.
class CommandTablesTest : public invoice::testing::InvoiceDbTest {
 protected:
  test::NetHarness h;
  net::ListenerSet listeners;
  ServingContext serving{ctx};
  CommandTables tables{serving, h.identity, listeners, {}};
};

TEST_F(CommandTablesTest, EveryRowOfEverySocketHasItsServingOperation) {
  const std::vector<UnconnectedOperations> open = tables.unconnected();
  ASSERT_EQ(open.size(), 3u);
  const QString sockets[] = {QStringLiteral("report"), QStringLiteral("transaction"), QStringLiteral("invoice")};
  for (std::size_t i = 0; i < open.size(); ++i) {
    EXPECT_EQ(open[i].socket, sockets[i]);
    EXPECT_TRUE(open[i].names.isEmpty()) << open[i].names.join(u' ').toStdString();
  }
}

TEST_F(CommandTablesTest, BindingOnlyNamesOfTheTable) {
  // Every socket refuses a name its table does not have.
  EXPECT_FALSE(tables.invoice.connectOperation(QStringLiteral("ApplyARPayment"), {}));
  EXPECT_FALSE(tables.transaction.connectOperation(QStringLiteral("SendAllDetailsSI"), {}));
  EXPECT_FALSE(tables.report.connectOperation(QStringLiteral("EndOfInvoice"), {}));
}

}  // namespace
}  // namespace si::dispatch
