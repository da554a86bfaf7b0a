/*
 * Runs the invoice intake steps of a transaction slot. Each step sets InvoiceIntakeState to its
 * odd arrival value, saves the command in SavedRequest, stages or posts, sets the even done value
 * and answers through Reply. Reply records the reply in the slot's IntakeSlot so that
 * IntakeFollowUp can repeat it. A refusal goes through StagingError or the failed branch of
 * EndOfInvoice, which keep the arrival state. EndOfInvoice posts through PostInGroup, which either
 * posts alone or hands a GroupPosting to the group commit. The group posts only while the slot is
 * still at kEndArrived, and puts the slot's posting fields back when the group does not commit.
 */
#include "invoice/intake_steps.h"

#include <QLoggingCategory>

#include "database/confirm_numbers.h"
#include "invoice/invoice_messages.h"
#include "invoice/invoice_posting.h"
#include "invoice/staging.h"
#include "net/connection.h"
#include "net/send.h"
#include "net/slot_posting.h"
#include "net/slot_state.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"

namespace si::invoice {

namespace {

Q_LOGGING_CATEGORY(lcIntake, "si.invoice.intake")

// Where each message starts in the command text (0-based): right after the 31-character header
// token; one character further for a line.
constexpr qsizetype kHeaderMessageStart = 31;
constexpr qsizetype kLineMessageStart = 32;

// Gives the resend count of an accepted reply. None has no limit, and Reply also passes no limit
// for every refusal, so a refusal is resent for as long as the watchdog fires.
std::optional<int> RetryLimit(IntakeStep step) {
  switch (step) {
    case IntakeStep::Request:
    case IntakeStep::Header:
      return 150;
    case IntakeStep::Line:
      return 4500;
    case IntakeStep::End:
      return 450;
    case IntakeStep::None:
      break;
  }
  return std::nullopt;
}

net::TransactionSlotState& SlotOf(const net::ConnRef& conn) {
  return conn.as<net::TransactionSlotState>();
}

IntakeSlot& IntakeOf(const net::ConnRef& conn) {
  return SlotOf(conn).extension<IntakeSlot>();
}

// Sends the reply of `step` and keeps it for the step's follow-up. An accepting reply has the step's
// retry limit and ends the step (SavedRequest emptied, also when the reply was given up); a refusal
// is resent as long as the watchdog fires.
QCoro::Task<> Reply(net::ConnRef conn, IntakeStep step, QByteArray text, bool accepted) {
  IntakeSlot& intake = IntakeOf(conn);
  // The reply is recorded before it is sent, so a follow-up can repeat it even when this send
  // reaches its limit.
  intake.lastStep = step;
  intake.lastReply = text;
  intake.lastReplyAccepted = accepted;
  const auto period = conn.connection().env().timings.replyPeriod;
  const auto policy = net::ReplyPolicy(conn, period, accepted ? RetryLimit(step) : std::nullopt);
  const net::SendEnd end = co_await net::acknowledgedSend(conn, std::move(text), policy);
  if (end == net::SendEnd::GaveUp) {
    qCInfo(lcIntake) << "transaction slot" << conn.slot() << "gave up a reply at its retry limit";
  }
  if (accepted) SlotOf(conn).SavedRequest.clear();
}

QCoro::Task<> StagingError(net::ConnRef conn, IntakeStep step, const dao::Error& error) {
  // LastErrorText is set before the refusal goes out, so it holds the cause while the refusal is
  // being resent.
  SlotOf(conn).LastErrorText = error.description;
  qCInfo(lcIntake) << "transaction slot" << conn.slot() << "refused a staging step:" << error.description;
  co_await Reply(conn, step, QByteArray(kInvoiceError), false);
}

// The posting, committed with the end steps ready beside it when the server gathers them. It posts
// what the slot has staged only while this end step's connection holds the slot and nothing has been
// staged there since.
QCoro::Task<PostingOutcome> PostInGroup(InvoiceContext& ctx, net::ConnRef conn) {
  net::TransactionSlotState& state = SlotOf(conn);
  IntakeSlot& intake = IntakeOf(conn);
  const qint16 slot = conn.slot();
  // Without a group commit the posting runs alone and nothing needs to be put back.
  if (!ctx.groupCommit) co_return PostStagedInvoice(ctx, slot, state, intake);
  dao::Result<PostingFiles> files = PostingFilesOf(ctx, slot);
  if (!files.ok()) co_return PostingOutcome{PostingOutcome::Kind::Failed, 0, files.error()};
  if (dao::Status prepared = PreparePostingTables(ctx, *files); !prepared)
    co_return PostingOutcome{PostingOutcome::Kind::Failed, 0, prepared.error()};
  // What the posting sets on the slot, put back when the group does not commit.
  const float number = state.CurrentConfirmNumber;
  const qint16 skip = state.SkipARSummaryFlag;
  const qint16 route = state.RouteFileType;
  const QString customer = intake.CurrentCustomerCode;
  PostingOutcome outcome;
  database::GroupPosting posting{
      files->summaryDb, {files->historyDb},
      [&]() -> dao::Status {
        // Runs inside the group's transaction; a failed outcome returns its error, which makes the
        // group fail.
        outcome = PostPreparedInvoice(ctx, slot, state, intake);
        if (outcome.kind == PostingOutcome::Kind::Failed) return outcome.error;
        return {};
      },
      [&] {
        state.CurrentConfirmNumber = number;
        state.SkipARSummaryFlag = skip;
        state.RouteFileType = route;
        intake.CurrentCustomerCode = customer;
      }};
  // Lets the group skip this slot once any other step has moved InvoiceIntakeState away from
  // kEndArrived, so an invoice that changed since is never posted.
  std::function<bool()> stillStaged = [&state] { return state.InvoiceIntakeState == kEndArrived; };
  const dao::Status committed =
      co_await net::PostForSlot(*ctx.groupCommit, conn, std::move(posting), std::move(stillStaged));
  // A failed group commit makes the result Failed, even when this slot's own posting succeeded.
  if (!committed.ok()) co_return PostingOutcome{PostingOutcome::Kind::Failed, 0, committed.error()};
  co_return outcome;
}

}  // namespace

QCoro::Task<> RequestToSendNewInvoice(InvoiceContext&, net::ConnRef conn, QByteArray command) {
  net::TransactionSlotState& state = SlotOf(conn);
  state.InvoiceIntakeState = kRequestArrived;
  state.SavedRequest = command;
  // The staged invoice is cleared before the slot is marked ready, so a repeated request drops any
  // half-staged invoice.
  ClearTempInvoiceTables(IntakeOf(conn));
  state.InvoiceIntakeState = kTablesCleared;
  co_await Reply(conn, IntakeStep::Request, QByteArray(kReadyToAccept), true);
}

QCoro::Task<> SendInvoiceHeader(InvoiceContext&, net::ConnRef conn, QByteArray command) {
  net::TransactionSlotState& state = SlotOf(conn);
  state.InvoiceIntakeState = kHeaderArrived;
  state.StagingMessage = command.mid(kHeaderMessageStart);
  state.SavedRequest = command;
  // A header that cannot be staged leaves the state at kHeaderArrived and answers with the error
  // reply.
  if (auto staged = SaveInvoiceHeaderToTemp(IntakeOf(conn), text::FromWire(state.StagingMessage));
      !staged.ok()) {
    co_await StagingError(conn, IntakeStep::Header, staged.error());
    co_return;
  }
  state.InvoiceIntakeState = kHeaderStaged;
  co_await Reply(conn, IntakeStep::Header, QByteArray(kHeaderAccepted), true);
}

QCoro::Task<> SendInvoiceDetail(InvoiceContext&, net::ConnRef conn, QByteArray command) {
  net::TransactionSlotState& state = SlotOf(conn);
  state.StagingMessage = command.mid(kLineMessageStart);
  const QString message = text::FromWire(state.StagingMessage);
  const std::optional<qint32> lineNumber = LineNumberOf(message);
  // A line number that cannot be read leaves EchoNumber at 0, and the line is then refused before
  // it is staged.
  state.EchoNumber = lineNumber.value_or(0);
  state.InvoiceIntakeState = kLineArrived;
  state.SavedRequest = command;
  if (!lineNumber) {
    // The error text quotes the 20 characters at 921, trimmed, exactly as the client sent them.
    const dao::Error invalid = dao::describedError(dao::ErrorCode::NumericOverflow,
                                                   QStringLiteral("The line number '%1' is no 32-bit number.")
                                                       .arg(text::Trim(text::Mid(message, 921, 20))));
    co_await StagingError(conn, IntakeStep::Line, invalid);
    co_return;
  }
  if (auto staged = SaveInvoiceDetailToTemp(IntakeOf(conn), message); !staged.ok()) {
    co_await StagingError(conn, IntakeStep::Line, staged.error());
    co_return;
  }
  state.InvoiceIntakeState = kLineStaged;
  co_await Reply(conn, IntakeStep::Line, QByteArray(kLineAccepted) + QByteArray::number(state.EchoNumber),
                 true);
}

QCoro::Task<> EndOfInvoice(InvoiceContext& ctx, net::ConnRef conn, QByteArray command) {
  net::TransactionSlotState& state = SlotOf(conn);
  state.InvoiceIntakeState = kEndArrived;
  state.SavedRequest = command;
  const PostingOutcome outcome = co_await PostInGroup(ctx, conn);
  if (outcome.kind == PostingOutcome::Kind::Failed) {
    // The staged invoice stays, so the end step can be sent again once the cause is gone.
    state.LastErrorText = outcome.error.description;
    // Besides the refusal, the cause is also written to ErrorRecord<slot> in the program folder
    // for the operator.
    WriteErrorRecord(ctx.programFolder, conn.slot(), outcome.error.description);
    qCWarning(lcIntake) << "transaction slot" << conn.slot()
                        << "could not post an invoice:" << outcome.error.description;
    co_await Reply(conn, IntakeStep::End, QByteArray(kInvoiceError), false);
    co_return;
  }
  // An invoice that was already logged still ends as posted and is answered with the confirm
  // number it was found under.
  if (outcome.kind == PostingOutcome::Kind::AlreadyLogged) {
    qCInfo(lcIntake) << "transaction slot" << conn.slot() << "invoice already logged with number"
                     << outcome.confirmNumber;
  }
  state.InvoiceIntakeState = kInvoicePosted;
  const QByteArray reply =
      QByteArray(kInvoiceCompleted) + text::ToWire(database::ConfirmNumberText(outcome.confirmNumber));
  co_await Reply(conn, IntakeStep::End, reply, true);
}

QCoro::Task<> IntakeFollowUp(net::ConnRef conn, IntakeStep step) {
  const IntakeSlot& intake = IntakeOf(conn);
  // Nothing is sent when the slot's last step was another one or no reply has been recorded yet;
  // the step's own period and limit are reused.
  if (intake.lastStep != step || intake.lastReply.isEmpty()) co_return;
  co_await Reply(conn, step, intake.lastReply, intake.lastReplyAccepted);
}

}  // namespace si::invoice
