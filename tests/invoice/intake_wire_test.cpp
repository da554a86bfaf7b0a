/*
 * Drives the invoice intake over a live connection through its four steps (request, header, each
 * line, end) and checks each reply byte for byte. The TransactionWireTest fixture supplies the
 * connections, the service with its transaction slots, the history and summary databases and the
 * fake timers. After each exchange the tests read back the slot's intake state, the period log
 * rows and the stored confirmation-number counter. The cases cover replaying an already posted
 * invoice, follow-up commands, numbering shared across clients with its wrap, refused input and
 * the resend limits of unanswered replies.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "dao/open_or_create.h"
#include "dao/recordset.h"
#include "database/layouts/settings_tables.h"
#include "invoice/intake_steps.h"
#include "wire_fixture.h"

namespace si::invoice::testing {
namespace {

using namespace std::chrono_literals;
using IntakeWireTest = TransactionWireTest;

// The literal replies the server must send, compared whole because the client matches them
// exactly.
const QByteArray kReady = "@@SI-ReadyToAccept@@";
const QByteArray kHeaderOk = "@@SendingInvoiceHeader-Accepted@@";
const QByteArray kError = "@@SendingInvoice-Error@@";
// The reply to a line echoes the line number parsed from the message, so the k-th line of
// LineCommand (numbered k + 1) is answered with k + 1.
QByteArray LineOk(int n) {
  return "@@SendingInvoiceDetail-Accepted@@" + QByteArray::number(n);
}
// The end step's reply carries the confirmation number as seven digits, e.g. "0000001" for the
// first number.
QByteArray Completed(const char* digits) {
  return QByteArray("@@SendingAllInvoice-Completed@@C/SI/") + digits;
}

TEST_F(IntakeWireTest, FourStepsPostAnInvoiceOnce) {
  auto client = connect();
  const TestInvoice invoice = InvoiceWithLines(QStringLiteral("W-1"), 3);
  EXPECT_EQ(exchange(*client, RequestCommand()), kReady);
  EXPECT_EQ(exchange(*client, HeaderCommand(invoice)), kHeaderOk);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(exchange(*client, LineCommand(invoice, k)), LineOk(k + 1));
  EXPECT_EQ(exchange(*client, EndCommand()), Completed("0000001"));

  // The first connection is expected to hold slot 1, so its intake state is read from there.
  auto& slot = service.slots().state(1);
  EXPECT_EQ(static_cast<net::TransactionSlotState&>(slot).InvoiceIntakeState, kInvoicePosted);
  // Once posted, the staged request is dropped from the slot; only the completion reply remains
  // for a follow-up.
  EXPECT_TRUE(static_cast<net::TransactionSlotState&>(slot).SavedRequest.isEmpty());
  dao::Database db = history();
  ASSERT_EQ(ReadRows(db, headerLog()).size(), 1u);
  EXPECT_EQ(NumberIn(ReadRows(db, headerLog())[0], "ServerConfirmNumber"), 1);
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 3u);

  // The same invoice sent again is answered with its logged number and posted nothing twice.
  EXPECT_EQ(postOver(*client, invoice), Completed("0000001"));
  // Replaying through postOver must leave the logs and the counter unchanged: the header row count
  // stays 1 and the detail count stays 3.
  EXPECT_EQ(ReadRows(db, headerLog()).size(), 1u);
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 3u);
  EXPECT_EQ(storedConfirmNumber(), 1);
}

TEST_F(IntakeWireTest, AFollowUpRepeatsTheFinishedStepsReplyAndNothingElse) {
  auto client = connect();
  const TestInvoice invoice = InvoiceWithLines(QStringLiteral("W-2"), 2);
  struct Step {
    QByteArray command;
    QByteArray followUp;
    QByteArray reply;
  };
  // Each step paired with the follow-up command a client sends when it missed the reply, and the
  // reply both must produce.
  const Step steps[] = {
      {RequestCommand(), "@@RequestToSendNewInvoice-FoUp@@", kReady},
      {HeaderCommand(invoice), "@@SendInvoiceHeaderToSIServer-FoUp@@", kHeaderOk},
      {LineCommand(invoice, 0), "@@SendInvoiceDetailToSIServer-FoUp@@", LineOk(1)},
      {LineCommand(invoice, 1), "@@SendInvoiceDetailToSIServer-FoUp@@", LineOk(2)},
      {EndCommand(), "@@EOF-DetailInvoice-FoUp@@", Completed("0000001")},
  };
  for (const Step& step : steps) {
    // ASSERT so that a broken step stops the loop before the remaining steps run on a wrong state.
    ASSERT_EQ(exchange(*client, step.command), step.reply);
    EXPECT_EQ(exchange(*client, step.followUp), step.reply);
    // The follow-up of a step that is not the last one served gets nothing.
    for (const Step& other : steps) {
      // Every other step's follow-up is sent at once, and the only valid answer to all of them is
      // silence.
      if (other.followUp != step.followUp) client->send(other.followUp);
    }
    EXPECT_TRUE(client->expectSilence(100ms)) << "after " << step.reply.constData();
  }
  EXPECT_EQ(storedConfirmNumber(), 1);
  dao::Database db = history();
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 2u);

  // The slot keeps the reply for the next connection on it; a slot that never served an invoice
  // answers nothing.
  auto other = connect();
  client->close();
  // Waits for the server to register the close, so the freed slot is available when the next
  // connection arrives.
  ASSERT_TRUE(h.pumpUntil([&] { return service.clientCount() == 1; }));
  other->send("@@EOF-DetailInvoice-FoUp@@");
  // The second connection sits on a slot that has never posted anything, so its follow-up gets no
  // reply.
  EXPECT_TRUE(other->expectSilence(50ms));
  auto again = connect();
  // The new connection takes the freed slot and is answered from the reply stored there, without a
  // second posting.
  EXPECT_EQ(exchange(*again, "@@EOF-DetailInvoice-FoUp@@"), Completed("0000001"));
  EXPECT_EQ(storedConfirmNumber(), 1);
}

TEST_F(IntakeWireTest, ConfirmationNumbersRunAcrossClientsAndWrapTo1) {
  {
    // The counter stands at 999998.
    dao::Database db = summary();
    // The counter lives in a table whose name ends with the trimmed site code; the test creates it
    // and seeds the counter.
    const QString table = QStringLiteral("ConfirmNumberTRN") + siteCode.trimmed();
    ASSERT_TRUE(database::CreateConfirmNumberTable(db, table).ok());
    auto rs = db.openRecordset(table);
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("ConfirmNumber"), dao::Value::single(999998)).ok());
    ASSERT_TRUE(rs->update().ok());
  }
  auto a = connect();
  auto b = connect();
  const TestInvoice first = InvoiceWithLines(QStringLiteral("A-1"), 2);
  const TestInvoice second = InvoiceWithLines(QStringLiteral("B-1"), 2);
  const TestInvoice third = InvoiceWithLines(QStringLiteral("A-2"), 1);
  // Staged side by side, ended one after the other.
  ASSERT_EQ(exchange(*a, RequestCommand()), kReady);
  ASSERT_EQ(exchange(*b, RequestCommand()), kReady);
  ASSERT_EQ(exchange(*a, HeaderCommand(first)), kHeaderOk);
  ASSERT_EQ(exchange(*b, HeaderCommand(second)), kHeaderOk);
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(exchange(*b, LineCommand(second, k)), LineOk(k + 1));
    ASSERT_EQ(exchange(*a, LineCommand(first, k)), LineOk(k + 1));
  }
  // The first to end gets counter + 1: 999998 + 1 = 999999, padded to "0999999".
  EXPECT_EQ(exchange(*b, EndCommand()), Completed("0999999"));
  // The next number after 999999 wraps back to 1 rather than growing to eight digits.
  EXPECT_EQ(exchange(*a, EndCommand()), Completed("0000001"));
  EXPECT_EQ(postOver(*a, third), Completed("0000002"));

  dao::Database db = history();
  const auto detail = ReadRows(db, detailLog());
  ASSERT_EQ(detail.size(), 5u);
  QStringList order;
  for (const StoredRow& row : detail) order << TextIn(row, "InvoiceNumber") + ":" + TextIn(row, "ItemCode");
  // Detail rows appear in posting order, not staging order: B-1 ended first, so its lines come
  // before A-1's, even though A-1 staged a header first.
  EXPECT_EQ(order, (QStringList{"B-1:ITEM1", "B-1:ITEM2", "A-1:ITEM1", "A-1:ITEM2", "A-2:ITEM1"}));
}

TEST_F(IntakeWireTest, BadInputIsAnsweredAndNothingHalfStagedIsPosted) {
  auto client = connect();
  TestInvoice tooLong = InvoiceWithLines(QStringLiteral("BAD-1"), 1);
  // Fourteen characters, longer than the outlet column, so saving the header is refused.
  tooLong.outlet = QStringLiteral("OUTLET-CODE-13");

  // A header the columns cannot hold, then the end: refused both times, nothing posted.
  ASSERT_EQ(exchange(*client, RequestCommand()), kReady);
  EXPECT_EQ(exchange(*client, HeaderCommand(tooLong)), kError);
  // The follow-up repeats the refusal, because the refusal is the last reply this slot served.
  EXPECT_EQ(exchange(*client, "@@SendInvoiceHeaderToSIServer-FoUp@@"), kError);
  // A line is still staged without a header; the refusal comes only at the end step.
  EXPECT_EQ(exchange(*client, LineCommand(tooLong, 0)), LineOk(1));
  EXPECT_EQ(exchange(*client, EndCommand()), kError);
  // The end step writes its refusal reason to ErrorRecord1 in the program folder, in "Error
  // Description =" form with a CRLF.
  QFile errorRecord(f.folder.file(QStringLiteral("ErrorRecord1")));
  ASSERT_TRUE(errorRecord.open(QIODevice::ReadOnly));
  EXPECT_EQ(errorRecord.readAll(), "Error Description =No invoice header is staged.\r\n");

  // A line that is too long for a column is refused; one whose line number is letters is taken.
  TestInvoice fine = InvoiceWithLines(QStringLiteral("OK-1"), 2);
  ASSERT_EQ(exchange(*client, RequestCommand()), kReady);
  ASSERT_EQ(exchange(*client, HeaderCommand(fine)), kHeaderOk);
  TestInvoice badLine = fine;
  badLine.lines[0].item = QStringLiteral("ITEM-CODE-TOO-LONG");
  EXPECT_EQ(exchange(*client, LineCommand(badLine, 0)), kError);
  // A line number no 32-bit number holds is invalid input, not line 0: refused, the line not staged.
  for (const char* beyond : {"2147483648", "-2147483649", "1e300", "1E309"}) {
    QByteArray numbered = LineCommand(fine, 0);
    // The line command has a 32-byte prefix, and offset 920 is the 20-character line-number field
    // at 1-based position 921, so this overwrites only the line number.
    numbered.replace(32 + 920, 20, QByteArray(beyond).leftJustified(20));
    EXPECT_EQ(exchange(*client, numbered), kError) << beyond;
  }
  QByteArray lettered = LineCommand(fine, 0);
  lettered.replace(32 + 920, 20, QByteArray("abc").leftJustified(20));
  // Letters are read as line number 0 and the line is staged, so the reply is LineOk(0).
  EXPECT_EQ(exchange(*client, lettered), LineOk(0));
  // A message cut short is staged with empty fields.
  EXPECT_EQ(exchange(*client, LineCommand(fine, 1).left(32 + 200)), LineOk(0));
  EXPECT_EQ(exchange(*client, EndCommand()), Completed("0000001"));

  dao::Database db = history();
  const auto headers = ReadRows(db, headerLog());
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(TextIn(headers[0], "NumberInvoice"), "OK-1");
  // Only the header that was accepted was posted, together with the two lines that were staged:
  // the lettered one and the cut-short one.
  EXPECT_EQ(ReadRows(db, detailLog()).size(), 2u);
}

TEST_F(IntakeWireTest, RepliesGiveUpAtTheirRetryLimitsWithOneBeep) {
  FakeClient client = adoptFake();
  // Without a send-complete, each reply stays unconfirmed, which drives the resend timer.
  client.control->queueWrites = false;  // bytes leave, but no send-complete is reported
  const TestInvoice invoice = InvoiceWithLines(QStringLiteral("LIMITS"), 1);
  struct Case {
    QByteArray command;
    int limit;
  };
  // Each step's reply has its own resend limit; the line reply allows the most.
  const Case cases[] = {
      {RequestCommand(), 150},
      {HeaderCommand(invoice), 150},
      {LineCommand(invoice, 0), 4500},
      {EndCommand(), 450},
  };
  for (const Case& c : cases) {
    const int writesBefore = static_cast<int>(client.control->writes.size());
    const int beepsBefore = h.prompter.beeps();
    client.control->arrive(requestFrame(c.command));
    h.settle();
    // Advances the fake clock until the single beep that marks giving up, allowing five rounds
    // past the limit so that any extra resend would show in the write count.
    for (int i = 0; i < c.limit + 5 && h.prompter.beeps() == beepsBefore; ++i) h.timers.advance(3701ms);
    h.settle();
    // The original write plus one resend per allowed retry: for a limit of 150 that is 151 writes.
    EXPECT_EQ(static_cast<int>(client.control->writes.size()) - writesBefore, c.limit + 1) << c.limit;
    EXPECT_EQ(h.prompter.beeps(), beepsBefore + 1) << c.limit;
  }
  // Given up, the completion is still there for the follow-up.
  auto& slot = static_cast<net::TransactionSlotState&>(service.slots().state(client.connection->slot()));
  // Giving up on delivery does not undo the posting: the slot stays posted, with its completion
  // kept for a follow-up.
  EXPECT_EQ(slot.InvoiceIntakeState, kInvoicePosted);
  EXPECT_TRUE(slot.SavedRequest.isEmpty());

  // A refusal has no retry limit: it goes on, without a beep, until a send completes.
  TestInvoice bad = invoice;
  bad.outlet = QStringLiteral("OUTLET-CODE-13");
  const int writesBefore = static_cast<int>(client.control->writes.size());
  const int beepsBefore = h.prompter.beeps();
  client.control->arrive(requestFrame(HeaderCommand(bad)));
  h.settle();
  for (int i = 0; i < 20; ++i) h.timers.advance(3701ms);
  h.settle();
  // Twenty timer rounds give twenty resends after the first write, with no beep while the limit
  // would otherwise apply.
  EXPECT_EQ(static_cast<int>(client.control->writes.size()) - writesBefore, 21);
  client.control->queueWrites = true;
  h.timers.advance(3701ms);
  // A completed send is what ends the resends of a refusal; the watchdog must then be off.
  client.control->completeSend();
  h.settle();
  EXPECT_EQ(h.prompter.beeps(), beepsBefore);
  EXPECT_FALSE(client.connection->watchdogActive());
  // After the refusal the slot remains at header-arrived with the request kept, so the client can
  // resend or follow up.
  EXPECT_EQ(slot.InvoiceIntakeState, kHeaderArrived);
  EXPECT_FALSE(slot.SavedRequest.isEmpty());
}

}  // namespace
}  // namespace si::invoice::testing
