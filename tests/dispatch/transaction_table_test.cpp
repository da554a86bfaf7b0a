/*
 * Tests the table of transaction-socket commands and the handlers bound to its rows. The first
 * test maps command texts to row numbers through net::FirstMatchingRow. It covers case rules, rows
 * that must be the whole command, a token at a fixed position, and rows that match only behind a
 * 32-character station prefix. The TransactionWireTest tests then drive a connected client, or a
 * fake connection, through the dispatcher and service. They check silence for unknown commands,
 * the slot's AckState, held requests, numbered returns, station registration checks, credit-note
 * totals and a new cost that arrives over a second, report socket.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "dao/query.h"
#include "dao/recordset.h"
#include "database/layouts/registration_tables.h"
#include "dispatch/report_table.h"
#include "dispatch/transaction_table.h"
#include "invoice/new_cost_request.h"
#include "invoice/wire_fixture.h"
#include "net/listener_set.h"
#include "support/warning_log.h"

namespace si::invoice::testing {
namespace {

using namespace std::chrono_literals;
using dispatch::TransactionRows;

// Gives the 1-based row number of the first matching row, or 0 when FirstMatchingRow returns a
// negative index. Row numbers start at 1, as the end of the first test checks, so 0 never names a
// real row.
int RowOf(QByteArrayView command) {
  const int index = net::FirstMatchingRow(TransactionRows(), command);
  return index < 0 ? 0 : TransactionRows()[index].number;
}

TEST(TransactionTableTest, RowsMatchByTheirCompareForms) {
  // 15 characters of address, 15 of password and "xx", the same shape that the StationRows prefix
  // builder makes. Rows 27, 36 and 37 match only behind such a prefix; the same token without it
  // gives 0.
  const QByteArray prefix32 = QByteArray("192.168.1.20   secret         xx");
  ASSERT_EQ(prefix32.size(), 32);
  struct Case {
    QByteArray command;
    int row;
  };
  // Traced results: "@@SaveCallCycle@@" gives 0 at the start but 25 with one character in front.
  // "@@SIInvoiceList-Accepted@@" gives 0 once anything follows it, yet
  // "@@SendingInvoiceNumber-Accepted@@2" still gives 26. So some rows compare the whole command
  // and others only its start. An empty command matches nothing.
  const Case cases[] = {
      {"@@EOF-DetailInvoice-FoUp@@", 28},  // each follow-up is tried before its base token
      {"@@EOF-DetailInvoice@@ anything", 29},
      {"@@SendInvoiceDetailToSIServer-FoUp@@", 30},
      {"@@SendInvoiceDetailToSIServer@@ 123", 31},
      {"@@RequestToSendNewInvoice@@", 33},
      {"@@SendInvoiceHeaderToSIServer@@", 35},
      {"@@eof-detailinvoice@@", 0},              // exact case only
      {"@@ChequeBilyetGiroCancellation@@", 10},  // lower-case tokens match in any case
      {"@@DENYCHEQUEBILYETGIRO@@", 11},
      {"@@FindInvoiceReference@@", 12},
      {"@@GetInvoiceListOutlet@@", 17},
      {"@@GETINVOICELISTOUTLET@@", 0},
      {"@@SIInvoiceList-Accepted@@", 16},  // only the token itself
      {"@@SIInvoiceList-Accepted@@ ", 0},
      {"@@SIInvoiceList-Accepted@@1", 0},
      {"x@@SaveCallCycle@@", 25},  // at character 2
      {"@@SaveCallCycle@@", 0},
      {"@@SendingInvoiceNumber-Accepted@@2", 26},
      {prefix32 + "@@FINDInvoiceNumber@@", 27},
      {"@@FINDInvoiceNumber@@", 0},
      {prefix32 + "@@TestDateFile@@", 36},
      {prefix32 + "@@TEST@@", 37},
      {"@@TEST@@", 0},
      {"@@GetTotalCNFromSILog@@", 38},
      {"@@SendingARPayment-FoUp@@", 23},
      {"@@SendingARPayment@@", 24},
      {"@@Unknown@@", 0},
      {"", 0},
  };
  // The failure message carries the command, so a wrong row names its input.
  for (const Case& c : cases) EXPECT_EQ(RowOf(c.command), c.row) << c.command.constData();
  // 38 rows, numbered in order, so index i always holds row i+1.
  ASSERT_EQ(TransactionRows().size(), 38u);
  for (int i = 0; i < 38; ++i) EXPECT_EQ(TransactionRows()[i].number, i + 1);
}

using TransactionRowsTest = TransactionWireTest;

TEST_F(TransactionRowsTest, UnknownCommandsAnswerNothingAndARowGetsItsRequest) {
  // No row carries this operation name, so nothing is bound and the call reports false.
  EXPECT_FALSE(dispatcher.connectOperation(QStringLiteral("NoSuchOperation"), {}));
  auto client = connect();
  client->send("@@Unknown@@");
  // A frame of blanks is ignored in the same way as an unknown token.
  client->send("   ");
  // Passes only if no reply comes within 100 ms; the exchange below then shows the connection was
  // not dropped.
  EXPECT_TRUE(client->expectSilence(100ms));
  // and the socket keeps serving
  EXPECT_EQ(exchange(*client, "@@RequestToSendNewInvoice@@"), "@@SI-ReadyToAccept@@");

  // The operation bound to a row gets that row's request as it came.
  QByteArray seen;
  // The handler is a coroutine and runs later, off the receive path, so the test pumps the event
  // loop until seen is filled. The row for "@@UpdateStatusFaktur@@" delivers the whole command,
  // payload included.
  ASSERT_TRUE(dispatcher.connectOperation(QStringLiteral("UpdateInvoiceStatus"),
                                          [&](net::CommandRequest r) -> QCoro::Task<> {
                                            seen = r.command;
                                            co_return;
                                          }));
  client->send("@@UpdateStatusFaktur@@payload");
  ASSERT_TRUE(h.pumpUntil([&] { return !seen.isEmpty(); }));
  EXPECT_EQ(seen, "@@UpdateStatusFaktur@@payload");
}

TEST_F(TransactionRowsTest, AcknowledgementsSetTheSlotsAckState) {
  auto client = connect();
  // Slot 1 belongs to the single client connected above; its AckState carries over from case to
  // case.
  auto& slot = service.slots().state(1);
  struct Case {
    QByteArray command;
    qint16 ackState;
  };
  // The number after "@@SendingInvoiceNumber-Accepted@@" may have a leading space or a minus sign,
  // and no number gives 0. 99999 does not fit in 16 bits, so the 2 from the case before stays. The
  // other "-Accepted" tokens set 1.
  const Case cases[] = {
      {"@@SendingInvoiceNumber-Accepted@@ 2", 2},
      {"@@SendingInvoiceNumber-Accepted@@99999", 2},  // out of 16 bits: ignored
      {"@@DualAgreeInfo-Accepted@@", 1},
      {"@@SendingInvoiceNumber-Accepted@@", 0},
      {"@@ARCardHistory-Accepted@@", 1},
      {"@@SendingInvoiceNumber-Accepted@@-3", -3},
      {"@@SIInvoiceList-Accepted@@", 1},
  };
  for (const Case& c : cases) {
    client->send(c.command);
    // A reply to a later frame shows the acknowledgement has been read.
    ASSERT_EQ(exchange(*client, "@@EOF-ResendDetail@@"), "@@ReSendingAllInvoice-Completed@@");
    EXPECT_EQ(slot.AckState, c.ackState) << c.command.constData();
  }
}

TEST_F(TransactionRowsTest, WhileRequestsAreHeldOnlyTheAcknowledgementRowsRun) {
  // A fake connection lets the test feed raw bytes and read back every write, with no socket.
  FakeClient c = adoptFake();
  auto& slot = service.slots().state(c.connection->slot());
  service.holdRequests(true);
  // Two frames arrive in one read, so the service must split them. AckState ends at 7 because the
  // number frame comes second.
  c.control->arrive(requestFrame("@@DualAgreeInfo-Accepted@@") +
                    requestFrame("@@SendingInvoiceNumber-Accepted@@ 7"));
  h.settle();
  EXPECT_EQ(slot.AckState, 7);
  c.control->arrive(requestFrame("@@RequestToSendNewInvoice-FoUp@@") +
                    requestFrame("@@RequestToSendNewInvoice@@") + requestFrame("@@SIInvoiceList-Accepted@@"));
  h.settle();
  EXPECT_EQ(slot.AckState, 1);
  EXPECT_TRUE(c.control->writes.isEmpty());
  // Releasing the hold runs the queued requests in their order of arrival.
  service.holdRequests(false);
  h.settle();
  ASSERT_EQ(c.control->writes.size(), 1);  // the follow-up of a step never served answers nothing
  EXPECT_TRUE(c.control->writes[0].endsWith("@@SI-ReadyToAccept@@"));
}

TEST_F(TransactionRowsTest, TheEndOfAResentInvoice) {
  auto client = connect();
  EXPECT_EQ(exchange(*client, "@@EOF-ResendDetail@@"), "@@ReSendingAllInvoice-Completed@@");
}

// Posting the invoice takes number C/SI/0000001. The next two returns take 2 and 3, and each books
// part of the line's quantity of 10: 4, then the remaining 6.
TEST_F(TransactionRowsTest, AReturnIsBookedWithANumberOfItsOwn) {
  auto client = connect();
  TestInvoice invoice = InvoiceWithLines(QStringLiteral("INV/R1"), 1);
  invoice.lines[0].quantity = 10;
  ASSERT_EQ(postOver(*client, invoice), "@@SendingAllInvoice-Completed@@C/SI/0000001");
  auto returnOf = [](double quantity) {
    // A 1060-character record holding the invoice number, the item code and the returned quantity
    // at fixed positions.
    FixedMessage record(1060);
    record.put(281, 20, QStringLiteral("INV/R1"))
        .put(341, 20, QStringLiteral("ITEM1"))
        .put(641, 20, quantity);
    // One character comes before the token, because row 25 matches only at character 2 (see the
    // first test).
    return QByteArray("x@@SaveCallCycle@@12345") + record.text().toLatin1();
  };
  EXPECT_EQ(exchange(*client, returnOf(4)), "@@SendingInvoiceNumberForReturn-Accepted@@C/SI/0000002");
  dao::Database db = summary();
  // After returning 4 of the 10, the item's summary row holds ReturnQty 4.
  EXPECT_EQ(NumberIn(ReadRows(db, itemHPP())[0], "ReturnQty"), 4);
  // The rest of the row goes; then nothing is left to book, and no number is taken.
  EXPECT_EQ(exchange(*client, returnOf(6)), "@@SendingInvoiceNumberForReturn-Accepted@@C/SI/0000003");
  EXPECT_TRUE(ReadRows(db, itemHPP()).empty());
  // The reply carries the all-zero number, and the stored counter stays at 3.
  EXPECT_EQ(exchange(*client, returnOf(1)), "@@SendingInvoiceNumberForReturn-Accepted@@C/SI/0000000");
  EXPECT_EQ(storedConfirmNumber(), 3);
}

TEST_F(TransactionRowsTest, StationRows) {
  {
    auto main = openers.OpenFileTCP();
    ASSERT_TRUE(main.ok());
    ASSERT_TRUE(database::CreateStationRegistrationTable(*main).ok());
    auto rs = main->openRecordset(database::kComputerRegistrationTable);
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("ComputerTCPIP"),
                             dao::Value::text(database::RegistrationFieldText(QStringLiteral("10.0.0.7"))))
                    .ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("ComputerPassword"),
                             dao::Value::text(database::RegistrationFieldText(QStringLiteral("Secret"))))
                    .ok());
    ASSERT_TRUE(rs->update().ok());
  }
  auto prefix = [](const char* address, const char* password) {
    return QByteArray(address).leftJustified(15) + QByteArray(password).leftJustified(15) + "xx";
  };
  (void)summary();  // SvrSumSI exists
  auto client = connect();
  struct Case {
    QByteArray prefix;
    QByteArray reply;
  };
  // Blanks around the address and password are ignored, but the password must match in case. An
  // address that is not registered, including one holding a quote and extra words, gets
  // "@@NoTCP@@".
  const Case cases[] = {
      {prefix("10.0.0.7", "Secret"), "@@OK@@"},
      {prefix(" 10.0.0.7", "  Secret "), "@@OK@@"},
      {prefix("10.0.0.7", "secret"), "@@WrongPassword@@"},
      {prefix("10.0.0.8", "Secret"), "@@NoTCP@@"},
      {prefix("10.0'0 Or 1=1", "Secret"), "@@NoTCP@@"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(exchange(*client, c.prefix + "@@TEST@@"), c.reply) << c.prefix.constData();

  // With a registered prefix, "@@TestDateFile@@" answers with the summary file's date and time as
  // dd/mm/yyyy hh:mm:ss.
  const QByteArray date = exchange(*client, prefix("10.0.0.7", "Secret") + "@@TestDateFile@@");
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^@@FileDateTime@@\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d$"))
          .match(QString::fromLatin1(date))
          .hasMatch())
      << date.constData();
}

// "@@OK@@" only for a registration that was read: without the table nobody is registered; a table
// that cannot be read gets no answer, and the failure is logged.
TEST_F(TransactionRowsTest, TheStationTestNeverSaysOKWithoutAReadRegistration) {
  const QByteArray command =
      QByteArray("10.0.0.7").leftJustified(15) + QByteArray("Secret").leftJustified(15) + "xx" + "@@TEST@@";
  auto main = openers.OpenFileTCP();
  ASSERT_TRUE(main.ok());
  (void)main->dropTable(database::kComputerRegistrationTable);
  auto client = connect();
  EXPECT_EQ(exchange(*client, command), "@@NoTCP@@");

  // The table now exists under the expected name but has only a Station column, so the
  // registration cannot be read.
  database::TableLayout other;
  other.fields.push_back(database::fields::Text(QStringLiteral("Station"), 15));
  ASSERT_TRUE(database::CreateTable(*main, database::kComputerRegistrationTable, other).ok());
  test::WarningLog warnings;
  client->send(command);
  // An unreadable table gives silence, not "@@NoTCP@@", together with a warning that names
  // ComputerRegistration.
  EXPECT_TRUE(client->expectSilence(100ms));
  EXPECT_TRUE(warnings.holds({QStringLiteral("ComputerRegistration")}))
      << warnings.lines().join('\n').toStdString();
  // and the socket keeps serving
  EXPECT_EQ(exchange(*client, "@@RequestToSendNewInvoice@@"), "@@SI-ReadyToAccept@@");
}

TEST_F(TransactionRowsTest, NoSummaryFileNoFileDate) {
  auto client = connect();
  // summary() is never called here, so there is no summary file and no date to send.
  client->send(QByteArray(32, ' ') + "@@TestDateFile@@");
  EXPECT_TRUE(client->expectSilence(100ms));
}

TEST_F(TransactionRowsTest, CreditNotesOfAWarehouseInAPeriodMonth) {
  auto client = connect();
  // "si/Cn/2" counts like "SI/CN/1", so the credit-note test ignores case. "SI/1" is not a credit
  // note, which gives the total of 2.
  for (const char* number : {"SI/CN/1", "si/Cn/2", "SI/1"}) {
    ASSERT_EQ(postOver(*client, InvoiceWithLines(QLatin1String(number), 1)).left(31),
              "@@SendingAllInvoice-Completed@@");
  }
  // A 140-character argument block with year, month and warehouse at positions 41, 61 and 121.
  auto query = [](const char* year, const char* month, const char* warehouse) {
    FixedMessage args(140);
    args.put(41, 20, QLatin1String(year))
        .put(61, 20, QLatin1String(month))
        .put(121, 20, QLatin1String(warehouse));
    return QByteArray("@@GetTotalCNFromSILog@@") + args.text().toLatin1();
  };
  struct Case {
    QByteArray command;
    QByteArray reply;
  };
  // Month "03" equals "3" and warehouse "wh1" equals "WH1". A two-digit year or a month that is
  // not a number gives 0.
  const Case cases[] = {
      {query("2024", "3", "WH1"), "@@SendingTotalCNFromSI@@2"},
      {query("2024", "03", "wh1"), "@@SendingTotalCNFromSI@@2"},
      {query("2024", "3", "WH2"), "@@SendingTotalCNFromSI@@0"},
      {query("2024", "4", "WH1"), "@@SendingTotalCNFromSI@@0"},
      {query("2023", "3", "WH1"), "@@SendingTotalCNFromSI@@0"},  // no such file, none made
      {query("24", "3", "WH1"), "@@SendingTotalCNFromSI@@0"},
      {query("2024", "x", "WH1"), "@@SendingTotalCNFromSI@@0"},
  };
  for (const Case& c : cases) EXPECT_EQ(exchange(*client, c.command), c.reply) << c.command.constData();
  // A query for a year that has no file must not create that file.
  EXPECT_FALSE(QFile::exists(f.protocol->PathOf(database::FileOpeners::SvTrnSI(QStringLiteral("2023")))));
}

TEST_F(TransactionRowsTest, ANewCostOverTheReportSocket) {
  net::ListenerSet listeners;
  // A second dispatcher and service for the report rows, on their own listener set. Port 0 leaves
  // the choice of port to the system.
  net::ReportDispatcher reports(dispatch::ReportRows(), h.identity, listeners);
  ASSERT_TRUE(reports.connectOperation(QStringLiteral("SaveNewCOGSForItem"), [this](net::ReportRequest r) {
    return SaveNewCOGSForItem(ctx, std::move(r));
  }));
  net::FamilyService reportService(h.env, net::ReportRules(), reports);
  ASSERT_TRUE(reportService.listen(0, QHostAddress::LocalHost));

  auto trn = connect();
  // The invoice puts ITEM1 into the summary, so the new cost has a row to update.
  ASSERT_EQ(postOver(*trn, InvoiceWithLines(QStringLiteral("SI/SO/1"), 1)).left(31),
            "@@SendingAllInvoice-Completed@@");
  auto client = h.client(reportService.port());
  ASSERT_TRUE(client);
  EXPECT_EQ(
      exchange(*client, QByteArray("@@SendingNewCOGSForItem@@") + QByteArray("ITEM1").leftJustified(20) +
                            QByteArray("12.3456").leftJustified(20)),
      "@@SendingNewCOGSForItem-Accepted@@");
  dao::Database db = summary();
  // The cost "12.3456" is stored rounded to two decimals, 12.35.
  EXPECT_EQ(NumberIn(ReadRows(db, itemHPP())[0], "ItemHPP"), 12.35);
  // The report service is closed and its events drained before the fixture goes away.
  reportService.closeAll();
  h.settle();
}

}  // namespace
}  // namespace si::invoice::testing
