/*
 * Serves the payment, giro and AR-direct rows of the transaction socket. Each row cuts its payload
 * into the slot's ReceiveBuffer, books the prepared AR operation with BookInGroup, copies the
 * outcome into the slot through Keep, and builds its reply from those slot values with ChooseReply
 * before sending it through Reply. The payment and the clearance also run their booking inside a
 * BusyScope, hold the request in SavedRequest until the reply is sent, and store that reply in the
 * slot's MoneySlot extension so their follow-up rows can send it again. Registration, cancellation
 * and denial share SimpleRow.
 */
#include "dispatch/transaction_money_rows.h"

#include <QLoggingCategory>

#include "ar/ar_direct.h"
#include "ar/ar_payment.h"
#include "ar/booking.h"
#include "ar/giro_operations.h"
#include "database/confirm_numbers.h"
#include "dispatch/group_booking.h"
#include "net/connection.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "text/cp1252.h"
#include "text/day_serial.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::dispatch {

namespace {

Q_LOGGING_CATEGORY(lcMoney, "si.dispatch.payments")

constexpr char kPaymentAccepted[] = "(ARPaymentTransactionAccepted)";
constexpr char kPaymentRefused[] =
    "@@ERROR@@Server is unable to accept this payment. Please check your Customer Latest-Update or "
    "Sales-Invoice.";
constexpr char kCancelAccepted[] = "@@CBGCancellationAccepted@@";
constexpr char kCancelRefused[] =
    "@@ERROR@@Server is unable to Cancel. Please check your Customer Latest-Update or Sales-Invoice.";
constexpr char kDenyAccepted[] = "@@DenyCBGAccepted@@";
constexpr char kDenyRefused[] =
    "@@ERROR@@Server is unable to Deny. Please check your Customer Latest-Update or Sales-Invoice.";
constexpr char kDirectAccepted[] = "(ARDirectTransactionAccepted)";
constexpr char kDirectRefused[] =
    "@@ERROR@@Server is unable to accept this AR-Direct. Please check your Customer Latest-Update or "
    "Sales-Invoice.";
constexpr char kGiroText[] =
    "@@ERROR@@CHEQUE/BILYET GIRO is registered to this invoice.\r\nUnable to continue !";

// Where each row's payload starts in the command text (0-based).
constexpr qsizetype kPaymentPayload = 25;
constexpr qsizetype kClearancePayload = 28;
constexpr qsizetype kRegistrationPayload = 29;
constexpr qsizetype kCancelPayload = 32;
constexpr qsizetype kDenyPayload = 24;
constexpr qsizetype kDirectPayload = 33;
// text::Mid reads the clearance's echo number from this position, 20 characters wide.
constexpr int kEchoPosition = 321;

// The replies of the payment and the clearance last sent on the slot, which their follow-ups repeat.
// Kept with the slot's other values, so a follow-up after a reconnect finds them.
struct MoneySlot {
  // Both fields are set just before their reply is sent and hold a refusal as readily as an
  // acceptance.
  QByteArray paymentReply;
  QByteArray clearanceReply;
};

net::TransactionSlotState& SlotOf(const net::ConnRef& conn) {
  return conn.as<net::TransactionSlotState>();
}

MoneySlot& MoneyOf(const net::ConnRef& conn) {
  return SlotOf(conn).extension<MoneySlot>();
}

// The working date is a day number; if it does not convert to a date, the text simply lacks the
// date.
QByteArray DateText(double workingDate) {
  const std::optional<QDate> date = text::DateFromDayNumber(workingDate);
  return text::ToWire(QStringLiteral("@@ERROR@@Server's Date is ") +
                      (date ? text::DayMonthYearText(*date) : QString()) +
                      QStringLiteral(", different with your entry-date.\r\nUnable to continue !"));
}

// CurrentConfirmNumber is held as a float and is cast to int before it is formatted.
QByteArray NumberText(const net::TransactionSlotState& state) {
  return text::ToWire(database::ConfirmNumberText(static_cast<int>(state.CurrentConfirmNumber)));
}

// The slot's outcome values from the operation's outcome.
void Keep(net::TransactionSlotState& state, const ar::AROutcome& outcome, qint16 slot, const char* what) {
  // -1 is the only value ChooseReply reads as a refusal.
  state.TransactionResult = outcome.applied() ? 0 : -1;
  state.TransactionErrorCode = outcome.errorCode;
  // A refused outcome leaves the previous confirm number in place; the refusal reply does not show
  // it.
  if (outcome.applied()) state.CurrentConfirmNumber = static_cast<float>(outcome.confirmNumber);
  // Only a Failed outcome is logged and written to LastErrorText; other unapplied outcomes reach
  // the station solely through TransactionErrorCode.
  if (outcome.kind == ar::AROutcome::Kind::Failed) {
    state.LastErrorText = outcome.error.description;
    qCWarning(lcMoney) << "transaction slot" << slot << what << "not booked:" << outcome.error.description;
  }
}

// The reply of a row by the slot's outcome: the accepted text, else the date text (300), the giro
// text (400, where the row has it) or the row's refusal.
QByteArray ChooseReply(const net::TransactionSlotState& state, double workingDate, const QByteArray& accepted,
                       const char* refused, bool giroText) {
  if (state.TransactionResult != -1) return accepted;
  // The date check comes first, so code 300 gives the date text even on a row whose giroText is
  // set.
  if (state.TransactionErrorCode == ar::kDateDiffers) return DateText(workingDate);
  if (giroText && state.TransactionErrorCode == ar::kGiroRegistered) return QByteArray(kGiroText);
  return QByteArray(refused);
}

QCoro::Task<> Reply(net::ConnRef conn, QByteArray reply) {
  // The payload is cleared before the send starts; every row in this file uses the short period.
  SlotOf(conn).ReceiveBuffer.clear();
  const auto period = conn.connection().env().timings.shortReplyPeriod;
  co_await net::acknowledgedSend(conn, std::move(reply), net::ReplyPolicy(conn, period));
}

QByteArray PaymentReply(const net::TransactionSlotState& state, double workingDate) {
  // Only the payment passes giroText, so only it can answer with the giro text for code 400.
  return ChooseReply(state, workingDate, kPaymentAccepted + NumberText(state), kPaymentRefused, true);
}

QByteArray ClearanceReply(const net::TransactionSlotState& state, double workingDate) {
  // For example, with echo 12345 this is the accepted marker, the confirm number text padded to
  // 20, then "12345" followed by 15 blanks.
  const QByteArray accepted =
      kPaymentAccepted + text::ToWire(text::PadRight(QString::fromLatin1(NumberText(state)), 20) +
                                      text::PadRight(QString::number(state.EchoNumber), 20));
  return ChooseReply(state, workingDate, accepted, kPaymentRefused, false);
}

// A follow-up: the step's last reply again, unless the step is being applied or never ran.
QCoro::Task<> FollowUp(net::ConnRef conn, QByteArray MoneySlot::*reply) {
  net::TransactionSlotState& state = SlotOf(conn);
  // The reply is copied, so a later step overwriting the stored reply does not change what this
  // follow-up sends.
  const QByteArray last = MoneyOf(conn).*reply;
  // BusyFlag -1 marks a step still being applied, and an empty reply means the step never ran on
  // this slot; in both cases nothing is sent and SavedRequest is left alone.
  if (state.BusyFlag == -1 || last.isEmpty()) co_return;
  co_await Reply(conn, last);
  SlotOf(conn).SavedRequest.clear();
}

// A row that answers from the outcome alone (registration, cancellation, denial), booked in a group.
template <class Prepare>
QCoro::Task<> SimpleRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command, qsizetype payloadStart,
                        Prepare prepare, const char* what, const char* accepted, const char* refused) {
  // The payload goes through ReceiveBuffer, and the slot is looked up again after the booking
  // before Keep writes to it.
  net::TransactionSlotState& state = SlotOf(conn);
  state.ReceiveBuffer = command.mid(payloadStart);
  const ar::AROutcome outcome =
      co_await BookInGroup(ctx, conn, prepare(ctx, conn.slot(), text::FromWire(state.ReceiveBuffer)));
  net::TransactionSlotState& after = SlotOf(conn);
  Keep(after, outcome, conn.slot(), what);
  // The confirm number is appended to the accepted text only; a refusal is the row's own text or
  // the date text.
  co_await Reply(conn, ChooseReply(after, ctx.workingDate, accepted + NumberText(after), refused, false));
}

}  // namespace

// For example, 12.5 rounds half to even to 12 and fits, 13.5 gives 14, and a value above
// 2147483647 gives nullopt.
std::optional<qint32> ClearanceEchoNumber(const QByteArray& payload) {
  const double value = text::ParseNumber(text::Mid(text::FromWire(payload), kEchoPosition, 20));
  return text::ToInt32(text::RoundHalfEven(value, 0));
}

QCoro::Task<> ApplyARPaymentRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  net::TransactionSlotState& state = SlotOf(conn);
  state.ReceiveBuffer = command.mid(kPaymentPayload);
  {
    // The busy scope covers only the booking and Keep; it closes before the reply is built and
    // sent.
    net::BusyScope busy(state, conn.generation());
    // SavedRequest holds the payload while the booking runs and is cleared only after the reply
    // has gone out.
    state.SavedRequest = state.ReceiveBuffer;
    const ar::AROutcome outcome = co_await BookInGroup(
        ctx, conn, ar::PrepareARPayment(ctx, conn.slot(), text::FromWire(state.SavedRequest)));
    Keep(state, outcome, conn.slot(), "payment");
  }
  const QByteArray reply = PaymentReply(state, ctx.workingDate);
  // The reply is stored before the send, so a follow-up that arrives while this reply is still
  // being acknowledged repeats the same text.
  MoneyOf(conn).paymentReply = reply;
  co_await Reply(conn, reply);
  SlotOf(conn).SavedRequest.clear();
}

QCoro::Task<> ARPaymentFollowUpRow(net::ConnRef conn) {
  return FollowUp(std::move(conn), &MoneySlot::paymentReply);
}

QCoro::Task<> ApplyGiroClearanceRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  net::TransactionSlotState& state = SlotOf(conn);
  state.ReceiveBuffer = command.mid(kClearancePayload);
  {
    net::BusyScope busy(state, conn.generation());
    state.SavedRequest = state.ReceiveBuffer;
    const std::optional<qint32> echo = ClearanceEchoNumber(state.SavedRequest);
    // An echo that does not fit is stored as 0, and no booking is attempted.
    state.EchoNumber = echo.value_or(0);
    ar::AROutcome outcome;
    if (echo) {
      outcome = co_await BookInGroup(
          ctx, conn, ar::PrepareGiroClearance(ctx, conn.slot(), text::FromWire(state.SavedRequest)));
    } else {
      // This builds a Failed outcome, so Keep marks the slot refused and logs the message with the
      // echo text as it was read.
      outcome = ar::AROutcome::Failed(dao::describedError(
          dao::ErrorCode::NumericOverflow,
          QStringLiteral("The echo number '%1' is no 32-bit number.")
              .arg(text::Trim(text::Mid(text::FromWire(state.SavedRequest), kEchoPosition, 20)))));
    }
    Keep(state, outcome, conn.slot(), "giro clearance");
  }
  const QByteArray reply = ClearanceReply(state, ctx.workingDate);
  MoneyOf(conn).clearanceReply = reply;
  co_await Reply(conn, reply);
  SlotOf(conn).SavedRequest.clear();
}

QCoro::Task<> GiroClearanceFollowUpRow(net::ConnRef conn) {
  return FollowUp(std::move(conn), &MoneySlot::clearanceReply);
}

QCoro::Task<> RegisterGiroRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  // Registration answers with the payment's accepted and refused texts.
  return SimpleRow(ctx, std::move(conn), std::move(command), kRegistrationPayload, &ar::PrepareGiroRegistration,
                   "giro registration", kPaymentAccepted, kPaymentRefused);
}

QCoro::Task<> CancelGiroRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  return SimpleRow(ctx, std::move(conn), std::move(command), kCancelPayload, &ar::PrepareGiroCancellation,
                   "giro cancellation", kCancelAccepted, kCancelRefused);
}

QCoro::Task<> DenyGiroRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  return SimpleRow(ctx, std::move(conn), std::move(command), kDenyPayload, &ar::PrepareGiroDenial,
                   "giro denial", kDenyAccepted, kDenyRefused);
}

QCoro::Task<> PostARDirectRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  // Unlike the payment, the AR-direct entry runs without a busy scope and keeps no reply, so it
  // has no follow-up.
  net::TransactionSlotState& state = SlotOf(conn);
  state.ReceiveBuffer = command.mid(kDirectPayload);
  const ar::AROutcome outcome = co_await BookInGroup(
      ctx, conn, ar::PrepareARDirectEntry(ctx, conn.slot(), text::FromWire(state.ReceiveBuffer)));
  Keep(state, outcome, conn.slot(), "AR-direct entry");
  co_await Reply(
      conn, ChooseReply(state, ctx.workingDate, kDirectAccepted + NumberText(state), kDirectRefused, false));
}

}  // namespace si::dispatch
