#include <gtest/gtest.h>

#include "dispatch/command_tables.h"
#include "invoice/invoice_db_fixture.h"
#include "net/listener_set.h"
#include "support/net_harness.h"

namespace si::dispatch {
namespace {

// The three tables as the application builds them. Each list names exactly the rows that have no
// serving operation yet: a row that loses its binding, or one connected without this list being told,
// fails here.
class CommandTablesTest : public invoice::testing::InvoiceDbTest {
 protected:
  test::NetHarness h;
  net::ListenerSet listeners;
  ServingContext serving{ctx};
  CommandTables tables{serving, h.identity, listeners, {}};
};

TEST_F(CommandTablesTest, EachSocketListsTheRowsWithoutServingOperation) {
  const std::vector<UnconnectedOperations> open = tables.unconnected();
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(open[0].socket, QStringLiteral("report"));
  EXPECT_EQ(open[0].names, (QStringList{"SendPaymentCNCustomer",
                                        "SendARReportDetailAll",
                                        "SendARReportDetailCustomer",
                                        "SendPendingARDetailReport",
                                        "SendARReportDetailTurboAll",
                                        "SendARReportDetailTurboCustomer"}));
  EXPECT_EQ(open[1].socket, QStringLiteral("transaction"));
  EXPECT_EQ(open[1].names, (QStringList{"StoreResentARLine",
                                        "StoreResentInvoiceHeader",
                                        "StoreResentInvoiceDetail",
                                        "UpdateARCardSalesman",
                                        "UpdateInvoiceStatus",
                                        "FindInvoiceReference",
                                        "SendAllReferencesSinceYesterday",
                                        "SendInvoiceListOutlet",
                                        "ChangeOutletInARSummary",
                                        "SendTotalInvoicePosition",
                                        "SendInvoiceItems"}));
  EXPECT_EQ(open[2].socket, QStringLiteral("invoice"));
  EXPECT_EQ(open[2].names, (QStringList{"GetOutletGroupARBalance",
                                        "CreditNoteFollowUp",
                                        "SaveCreditNoteToPendingAR",
                                        "ApplyPendingCreditNoteToARCard",
                                        "DirectCreditNoteFollowUp",
                                        "ApplyDirectCreditNoteToARCard",
                                        "ApplyCreditNoteToInvoice",
                                        "SendAllDetailsSI",
                                        "SendPendingARCardLines"}));
}

TEST_F(CommandTablesTest, BindingOnlyNamesOfTheTable) {
  // Every socket refuses a name its table does not have, and a bound row leaves the list.
  EXPECT_FALSE(tables.invoice.connectOperation(QStringLiteral("ApplyARPayment"), {}));
  EXPECT_FALSE(tables.transaction.connectOperation(QStringLiteral("SendAllDetailsSI"), {}));
  EXPECT_FALSE(tables.report.connectOperation(QStringLiteral("EndOfInvoice"), {}));
  ASSERT_TRUE(tables.invoice.connectOperation(QStringLiteral("SendAllDetailsSI"),
                                              [](net::CommandRequest) -> QCoro::Task<> { co_return; }));
  EXPECT_FALSE(tables.unconnected()[2].names.contains(QStringLiteral("SendAllDetailsSI")));
}

}  // namespace
}  // namespace si::dispatch
