/*
 * Serves the invoice socket's credit-note rows. Three rows book a credit note through the AR
 * operations and reply accepted or refused, two follow-ups resend the last reply of a step, and
 * one row streams a customer's pending AR card lines. Booking goes through Apply, which keeps the
 * slot busy, books in a group commit and records the result, the confirm number and the error on
 * the slot's state. Replies that a follow-up may repeat are kept in a per-slot extension, so a
 * follow-up after a reconnect repeats what was sent.
 */
#include "dispatch/invoice_credit_note_rows.h"

#include <QLoggingCategory>

#include "ar/credit_notes.h"
#include "ar/pending_credit_notes.h"
#include "database/confirm_numbers.h"
#include "dispatch/group_booking.h"
#include "net/connection.h"
#include "net/report_stream.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::dispatch {

namespace {

Q_LOGGING_CATEGORY(lcCreditNotes, "si.dispatch.creditnotes")

constexpr char kPayAccepted[] = "@@CNToPayInvoiceNumber-Accepted@@";
constexpr char kPayRefused[] = "@@ERRORSAVECN@@Unable to Accept Credit Note for this Invoice-Number.";
constexpr char kUpdateAccepted[] = "@@CNToPayInvoiceNumberAfterPending-Accepted@@";
constexpr char kPendingRefused[] =
    "@@ERRORSAVECNAfterAR@@Unable to Accept Credit Note for this Invoice-Number.";
constexpr char kDirectRefused[] = "@@ERRORSAVECNAfterAR@@Unable to Accept CN DIrect for this Invoice-Number.";
constexpr char kPendingRow[] = "@@SendingDetailsSIPending@@";
constexpr char kPendingEnd[] = "@@AllDetailsSIPending-EOF@@";
constexpr char kPendingNone[] = "@@AllDetailsSIPending-NoRecords@@";

// Where each row's payload starts in the command text (0-based).
constexpr qsizetype kPayPayload = 28;
constexpr qsizetype kPendingSavePayload = 45;
constexpr qsizetype kPendingApplyPayload = 20;
constexpr qsizetype kDirectPayload = 26;
constexpr qsizetype kPendingListPayload = 23;

// The replies last sent on the slot that the follow-ups repeat; kept with the slot's other values, so
// a follow-up after a reconnect finds them.
struct CreditNoteReplies {
  QByteArray pay;     // "@@SendCNToPayInvoiceNumber@@" and the pending save
  QByteArray direct;  // "@@SendCNDirectToUpdateAR@@"
};

// The connection's state is taken as the invoice slot's state; RepliesOf reaches the stored
// replies through the same slot.
net::InvoiceSlotState& SlotOf(const net::ConnRef& conn) {
  return conn.as<net::InvoiceSlotState>();
}

CreditNoteReplies& RepliesOf(const net::ConnRef& conn) {
  return SlotOf(conn).extension<CreditNoteReplies>();
}

using Operation = ar::ARBooking (*)(ar::ARContext&, int, const QString&);

// Books the payload, with the postings ready beside it, with BusyFlag at -1; the outcome goes to the
// slot only after the commit.
QCoro::Task<> Apply(ar::ARContext& ctx, net::ConnRef conn, Operation operation, const char* what, bool saved) {
  net::InvoiceSlotState& state = SlotOf(conn);
  // BusyScope holds BusyFlag for this connection's generation until the booking returns; FollowUp
  // sends nothing while it is held.
  net::BusyScope busy(state, conn.generation());
  // Rows that save keep a copy of the request in SavedRequest; the row clears it after its reply.
  if (saved) state.SavedRequest = state.ReceiveBuffer;
  const ar::AROutcome outcome =
      co_await BookInGroup(ctx, conn, operation(ctx, conn.slot(), text::FromWire(state.ReceiveBuffer)));
  // Any outcome that is not applied gives -1, but only a Failed outcome records an error text.
  state.TransactionResult = outcome.applied() ? 0 : -1;
  if (outcome.applied()) state.CurrentConfirmNumber = static_cast<float>(outcome.confirmNumber);
  if (outcome.kind == ar::AROutcome::Kind::Failed) {
    state.LastErrorText = outcome.error.description;
    qCWarning(lcCreditNotes) << "invoice slot" << conn.slot() << what
                             << "not booked:" << outcome.error.description;
  }
}

// Example: a booking with confirm number 42 answers with the accepted text followed by
// ConfirmNumberText(42).
QByteArray PayReply(const net::InvoiceSlotState& state) {
  if (state.TransactionResult == -1) return kPayRefused;
  return kPayAccepted +
         text::ToWire(database::ConfirmNumberText(static_cast<int>(state.CurrentConfirmNumber)));
}

QCoro::Task<> Reply(net::ConnRef conn, QByteArray reply) {
  // The receive buffer is emptied before sending, so the slot holds no request while the reply
  // waits for its acknowledgement.
  SlotOf(conn).ReceiveBuffer.clear();
  const auto period = conn.connection().env().timings.shortReplyPeriod;
  co_await net::acknowledgedSend(conn, std::move(reply), net::ReplyPolicy(conn, period));
}

// A row that answers "@@CNToPayInvoiceNumber-Accepted@@" with the slot's number, or its refusal.
QCoro::Task<> PayRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command, qsizetype payloadStart,
                     Operation operation, const char* what, bool saved) {
  net::InvoiceSlotState& state = SlotOf(conn);
  state.ReceiveBuffer = command.mid(payloadStart);
  co_await Apply(ctx, conn, operation, what, saved);
  const QByteArray reply = PayReply(state);
  // The result is reset once the reply is built, so the next row on the slot starts from 0.
  state.TransactionResult = 0;
  // The reply is stored before it is sent, so a follow-up can repeat it even if this send goes
  // unacknowledged.
  RepliesOf(conn).pay = reply;
  co_await Reply(conn, reply);
  SlotOf(conn).SavedRequest.clear();
}

// A follow-up: the step's last reply again, unless a step is being applied on the slot (by an earlier
// connection still unwinding) or none ran.
QCoro::Task<> FollowUp(net::ConnRef conn, QByteArray CreditNoteReplies::*reply) {
  const QByteArray last = RepliesOf(conn).*reply;
  // Nothing is sent while a booking holds the slot busy, or when no step of this kind has replied
  // yet.
  if (SlotOf(conn).BusyFlag != 0 || last.isEmpty()) co_return;
  co_await Reply(conn, last);
}

}  // namespace

QCoro::Task<> ApplyCreditNoteToInvoiceRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  return PayRow(ctx, std::move(conn), std::move(command), kPayPayload, &ar::PrepareCreditNoteToInvoice,
                "credit note", false);
}

QCoro::Task<> SavePendingCreditNoteRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  return PayRow(ctx, std::move(conn), std::move(command), kPendingSavePayload, &ar::PrepareSaveCreditNoteToPendingAR,
                "pending credit note", true);
}

QCoro::Task<> ApplyPendingCreditNoteRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  net::InvoiceSlotState& state = SlotOf(conn);
  state.ReceiveBuffer = command.mid(kPendingApplyPayload);
  co_await Apply(ctx, conn, &ar::PrepareApplyPendingCreditNoteToARCard, "pending credit note application",
                 false);
  const QByteArray reply =
      state.TransactionResult == -1 ? QByteArray(kPendingRefused) : QByteArray(kUpdateAccepted);
  state.TransactionResult = 0;
  co_await Reply(conn, reply);
}

QCoro::Task<> ApplyDirectCreditNoteRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  net::InvoiceSlotState& state = SlotOf(conn);
  // The result is reset before the booking here, whereas the pay rows reset it after building
  // their reply.
  state.TransactionResult = 0;
  state.ReceiveBuffer = command.mid(kDirectPayload);
  co_await Apply(ctx, conn, &ar::PrepareDirectCreditNoteToARCard, "direct credit note", true);
  const QByteArray reply =
      state.TransactionResult == -1 ? QByteArray(kDirectRefused) : QByteArray(kUpdateAccepted);
  RepliesOf(conn).direct = reply;
  co_await Reply(conn, reply);
  SlotOf(conn).SavedRequest.clear();
}

QCoro::Task<> CreditNoteFollowUpRow(net::ConnRef conn) {
  return FollowUp(std::move(conn), &CreditNoteReplies::pay);
}

QCoro::Task<> DirectCreditNoteFollowUpRow(net::ConnRef conn) {
  return FollowUp(std::move(conn), &CreditNoteReplies::direct);
}

QCoro::Task<> SendPendingARCardLinesRow(ar::ARContext& ctx, net::ConnRef conn, QByteArray command) {
  net::InvoiceSlotState& state = SlotOf(conn);
  state.ReceiveBuffer = command.mid(kPendingListPayload);
  const QString payload = text::FromWire(state.ReceiveBuffer);
  // The payload holds the customer at 1..20 and the group at 21..40, both trimmed.
  const QString customer = text::Trim(text::Mid(payload, 1, 20));
  const QString group = text::Trim(text::Mid(payload, 21, 20));
  dao::Result<std::vector<QString>> lines = ar::PendingARCardLines(ctx, conn.slot(), customer, group);
  // A read failure is logged and then answered like an empty list.
  if (!lines) {
    qCWarning(lcCreditNotes) << "invoice slot" << conn.slot()
                             << "cannot read the pending credit notes:" << lines.error().description;
  }

  // A row the client does not acknowledge in time is not sent again; one still on its way is waited for.
  net::StreamRules rules;
  rules.field = net::AckField::Single;
  rules.onTimeout = net::StreamRules::OnTimeout::MoveOn;
  rules.whileQueued = net::StreamRules::WhileQueued::WaitNoWatchdog;
  // The first row and every later row wait the same reply period.
  rules.period = rules.firstPeriod = conn.connection().env().timings.replyPeriod;
  net::ReportStream stream(conn, rules);
  if (!lines || lines->empty()) {
    co_await stream.end(kPendingNone);
    co_return;
  }
  QByteArray last;
  for (const QString& line : *lines) {
    last = kPendingRow + text::ToWire(line);
    // A row the stream reports as not delivered ends the reply without the end marker.
    if (!co_await stream.record(last)) co_return;
  }
  // The end marker carries the text of the last row sent.
  co_await stream.end(kPendingEnd + last);
}

}  // namespace si::dispatch
