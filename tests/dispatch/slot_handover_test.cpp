// A posting waits for its group's turn while its station's connection ends and another takes the
// slot. When the group comes to it, it finds its slot serving another connection: it writes nothing,
// takes no number, and the old operation leaves the new holder's slot values alone.

#include <gtest/gtest.h>

#include "invoice/invoice_messages_builder.h"
#include "payment_fixture.h"

namespace si::dispatch::testing {
namespace {

using invoice::testing::InvoiceWithLines;
using invoice::testing::ResentHeaderCommand;

using SlotHandoverTest = PaymentWireTest;

TEST_F(SlotHandoverTest, APostingWhoseSlotChangesHandsBeforeItsGroupRunsWritesNothing) {
  const struct {
    const char* what;
    QByteArray command;
    QByteArray accepted;
    bool numbered;  // the accepted reply ends with the number taken
  } cases[] = {
      {"payment", PaymentCommand(PaymentFields()), "(ARPaymentTransactionAccepted)", true},
      {"giro registration", RegistrationCommand(RegistrationFields()), "(ARPaymentTransactionAccepted)",
       true},
      {"AR-direct entry", DirectCommand(DirectFields()), "(ARDirectTransactionAccepted)", true},
      {"re-sent header",
       ResentHeaderCommand(InvoiceWithLines(QStringLiteral("R-1"), 2), QStringLiteral("42"),
                           QStringLiteral("20240301")),
       "@@ReSendHeader-Accepted@@", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reseed();
    const auto before = everything();
    const int number = storedConfirmNumber();
    FakeClient a = adoptFake();
    const int slot = a.connection->slot();
    a.control->arrive(requestFrame(c.command));
    h.scheduler.drain();  // up to the group, whose turn waits for the loop
    a.control->peerClose();
    h.scheduler.drain();
    FakeClient b = adoptFake();
    ASSERT_EQ(b.connection->slot(), slot);
    const net::TransactionSlotState& held = slotState(slot);
    const qint16 result = held.TransactionResult;
    const float confirmNumber = held.CurrentConfirmNumber;
    const QString errorText = held.LastErrorText;
    h.settle();

    EXPECT_TRUE(everything() == before) << "the posting wrote";
    EXPECT_EQ(storedConfirmNumber(), number);
    EXPECT_EQ(held.TransactionResult, result);
    EXPECT_EQ(held.CurrentConfirmNumber, confirmNumber);
    EXPECT_EQ(held.LastErrorText.toStdString(), errorText.toStdString());
    EXPECT_EQ(held.BusyFlag, 0);
    EXPECT_EQ(h.registry.live(), 0);

    // Sent again on the new connection, it is posted.
    const QByteArray numberText =
        c.numbered ? "C/SI/" + QByteArray::number(number + 1).rightJustified(7, '0') : QByteArray();
    EXPECT_EQ(fakeStep(b, c.command, false).toStdString(), (c.accepted + numberText).toStdString());
    b.control->peerClose();
    h.settle();
  }
}

}  // namespace
}  // namespace si::dispatch::testing
