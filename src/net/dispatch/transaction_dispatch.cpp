/*
 * Maps transaction commands to rows of a fixed table and turns them into work. route() takes the
 * first row in table order whose token matches. Acknowledgement rows write straight into the
 * slot's state and yield no request. Operation rows look up an operation the constructor connected
 * by name and wrap it in a Request that runs later with the command and the row number.
 * unconnectedOperations() lists the row operations that no connectOperation call has registered.
 */
#include "net/dispatch/transaction_dispatch.h"

#include "invoice/credit_note_count.h"
#include "invoice/intake_steps.h"
#include "invoice/return_booking.h"
#include "net/connection.h"
#include "net/dispatch/transaction_station_rows.h"
#include "net/log.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "text/cp1252.h"
#include "text/number_text.h"

namespace si::net {

namespace {

using C = TransactionCompare;
using K = TransactionRowKind;

}  // namespace

const std::vector<TransactionRow>& TransactionRows() {
  // Built once on first use. Each row gives its number, its token, how it is compared, a 1-based
  // position used by At rows, its kind and, for operations, the name connectOperation must use.
  static const std::vector<TransactionRow> rows = {
      {1, "@@VerifyARSummaryWithMasterCustomer@@", C::Prefix, 1, K::Operation,
       "VerifyARSummaryWithMasterCustomer"},
      {2, "@@Re-SendMissedARData@@", C::Prefix, 1, K::Operation, "StoreResentARLine"},
      {3, "@@Re-SendMissedDataHeader@@", C::Prefix, 1, K::Operation, "StoreResentInvoiceHeader"},
      {4, "@@Re-SendMissedDataDetail@@", C::Prefix, 1, K::Operation, "StoreResentInvoiceDetail"},
      {5, "@@EOF-ResendDetail@@", C::Prefix, 1, K::Operation, "EndOfResentInvoice"},
      {6, "@@UpdateDetailARCard@@", C::Prefix, 1, K::Operation, "UpdateARCardSalesman"},
      {7, "@@UpdateStatusFaktur@@", C::Prefix, 1, K::Operation, "UpdateInvoiceStatus"},
      {8, "@@SendingGiroToClearanceAR-FoUp@@", C::Prefix, 1, K::Operation, "GiroClearanceFollowUp"},
      {9, "@@SendingGiroToClearanceAR@@", C::Prefix, 1, K::Operation, "ApplyGiroClearance"},
      {10, "@@chequebilyetgirocancellation@@", C::LowerPrefix, 1, K::Operation, "CancelGiroOnInvoice"},
      {11, "@@denychequebilyetgiro@@", C::LowerPrefix, 1, K::Operation, "CheckGiroDenial"},
      {12, "@@findinvoicereference@@", C::LowerPrefix, 1, K::Operation, "FindInvoiceReference"},
      {13, "@@getallreference@@", C::LowerPrefix, 1, K::Operation, "SendAllReferencesSinceYesterday"},
      {14, "@@DualAgreeInfo-Accepted@@", C::Prefix, 1, K::AckState1, nullptr},
      {15, "@@SendingARGiroPayment@@", C::Prefix, 1, K::Operation, "RegisterGiroOnInvoice"},
      {16, "@@SIInvoiceList-Accepted@@", C::Exactly, 1, K::AckInvoiceList, nullptr},
      {17, "@@GetInvoiceListOutlet@@", C::Prefix, 1, K::Operation, "SendInvoiceListOutlet"},
      {18, "@@ChangingCustomerProperties-UpdateMasterSI@@", C::Prefix, 1, K::Operation,
       "ChangeOutletInARSummary"},
      {19, "@@InitializeNewCustomer@@", C::Prefix, 1, K::Operation, "SendTotalInvoicePosition"},
      {20, "@@ARCardHistory-Accepted@@", C::Prefix, 1, K::AckState1, nullptr},
      {21, "@@GetARCardHistory@@", C::Prefix, 1, K::Operation, "SendARCardHistory"},
      {22, "@@SendingARDirectToARCard@@", C::Prefix, 1, K::Operation, "PostARDirectEntry"},
      {23, "@@SendingARPayment-FoUp@@", C::Prefix, 1, K::Operation, "ARPaymentFollowUp"},
      {24, "@@SendingARPayment@@", C::Prefix, 1, K::Operation, "ApplyARPayment"},
      {25, "@@SaveCallCycle@@", C::At, 2, K::Operation, "SaveCallCycle"},
      {26, "@@SendingInvoiceNumber-Accepted@@", C::Prefix, 1, K::AckInvoiceItems, nullptr},
      {27, "@@FINDInvoiceNumber@@", C::At, 33, K::Operation, "SendInvoiceItems"},
      {28, "@@EOF-DetailInvoice-FoUp@@", C::Prefix, 1, K::Operation, "EndOfInvoiceFollowUp"},
      {29, "@@EOF-DetailInvoice@@", C::Prefix, 1, K::Operation, "EndOfInvoice"},
      {30, "@@SendInvoiceDetailToSIServer-FoUp@@", C::Prefix, 1, K::Operation, "InvoiceLineFollowUp"},
      {31, "@@SendInvoiceDetailToSIServer@@", C::Prefix, 1, K::Operation, "SendInvoiceDetail"},
      {32, "@@RequestToSendNewInvoice-FoUp@@", C::Prefix, 1, K::Operation, "NewInvoiceFollowUp"},
      {33, "@@RequestToSendNewInvoice@@", C::Prefix, 1, K::Operation, "RequestToSendNewInvoice"},
      {34, "@@SendInvoiceHeaderToSIServer-FoUp@@", C::Prefix, 1, K::Operation, "InvoiceHeaderFollowUp"},
      {35, "@@SendInvoiceHeaderToSIServer@@", C::Prefix, 1, K::Operation, "SendInvoiceHeader"},
      {36, "@@TestDateFile@@", C::At, 33, K::Operation, "SendSummaryFileDate"},
      {37, "@@TEST@@", C::At, 33, K::Operation, "TestStationRegistration"},
      {38, "@@GetTotalCNFromSILog@@", C::Prefix, 1, K::Operation, "SendTotalCNFromSI"},
  };
  return rows;
}

namespace {

// Prefix needs the command to start with the token. LowerPrefix lowers only the first token-length
// bytes, so "@@FindInvoiceReference@@" matches row 12. At compares the token at a 1-based
// position: row 25 skips one leading byte and needs at least 18 bytes for its 17-byte token.
// Exactly needs the whole command to equal the token.
bool Matches(const TransactionRow& row, QByteArrayView command) {
  const qsizetype n = row.token.size();
  switch (row.compare) {
    case C::Prefix:
      return command.startsWith(row.token);
    case C::LowerPrefix:
      return command.size() >= n && command.first(n).toByteArray().toLower() == row.token;
    case C::At:
      return command.size() >= row.position - 1 + n && command.sliced(row.position - 1, n) == row.token;
    case C::Exactly:
      return command == row.token;
  }
  // Reached only for a compare value outside the enumerators handled above.
  return false;
}

// The numeric value of the text after a token, as the wire reads numbers.
double NumberAfter(QByteArrayView command, qsizetype tokenLength) {
  // The token length is clamped to the command's size, so a command shorter than it parses an
  // empty remainder.
  return text::ParseNumber(text::FromWire(command.sliced(std::min(tokenLength, command.size()))));
}

QCoro::Task<> EndOfResentInvoice(ConnRef conn) {
  const auto period = conn.connection().env().timings.replyPeriod;
  co_await acknowledgedSend(conn, QByteArrayLiteral("@@ReSendingAllInvoice-Completed@@"),
                            ReplyPolicy(conn, period, 450));
}

}  // namespace

// Returns the 0-based table index, not the row number, so row 1 is index 0; returns -1 when no row
// matches.
int MatchTransactionRow(QByteArrayView command) {
  const auto& rows = TransactionRows();
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    if (Matches(rows[i], command)) return i;
  }
  return -1;
}

TransactionDispatcher::TransactionDispatcher(invoice::InvoiceContext& context) : context_(context) {
  using invoice::IntakeStep;
  auto& ctx = context_;
  // Adapts an intake step taking the context, the connection and the command to the operation
  // signature. The context is held by reference, so it must outlive the dispatcher.
  auto intake = [&ctx](QCoro::Task<> (*step)(invoice::InvoiceContext&, ConnRef, QByteArray)) {
    return [&ctx, step](TransactionRequest r) { return step(ctx, r.conn, r.command); };
  };
  // The follow-up rows share IntakeFollowUp and differ only in the step they pass.
  auto followUp = [](IntakeStep step) {
    return [step](TransactionRequest r) { return invoice::IntakeFollowUp(r.conn, step); };
  };
  connectOperation(QStringLiteral("RequestToSendNewInvoice"), intake(&invoice::RequestToSendNewInvoice));
  connectOperation(QStringLiteral("SendInvoiceHeader"), intake(&invoice::SendInvoiceHeader));
  connectOperation(QStringLiteral("SendInvoiceDetail"), intake(&invoice::SendInvoiceDetail));
  connectOperation(QStringLiteral("EndOfInvoice"), intake(&invoice::EndOfInvoice));
  connectOperation(QStringLiteral("NewInvoiceFollowUp"), followUp(IntakeStep::Request));
  connectOperation(QStringLiteral("InvoiceHeaderFollowUp"), followUp(IntakeStep::Header));
  connectOperation(QStringLiteral("InvoiceLineFollowUp"), followUp(IntakeStep::Line));
  connectOperation(QStringLiteral("EndOfInvoiceFollowUp"), followUp(IntakeStep::End));
  connectOperation(QStringLiteral("EndOfResentInvoice"),
                   [](TransactionRequest r) { return EndOfResentInvoice(r.conn); });
  connectOperation(QStringLiteral("SaveCallCycle"), intake(&invoice::SaveCallCycle));
  connectOperation(QStringLiteral("SendSummaryFileDate"), intake(&SendSummaryFileDate));
  connectOperation(QStringLiteral("TestStationRegistration"), intake(&TestStationRegistration));
  connectOperation(QStringLiteral("SendTotalCNFromSI"), intake(&invoice::SendTotalCNFromSI));
}

// Stores the operation only when some row names it; an unknown name returns false and is dropped.
// A repeated name replaces the earlier operation.
bool TransactionDispatcher::connectOperation(const QString& name, TransactionOperation operation) {
  for (const TransactionRow& row : TransactionRows()) {
    if (row.operation && name == QLatin1String(row.operation)) {
      operations_[name] = std::move(operation);
      return true;
    }
  }
  return false;
}

QStringList TransactionDispatcher::unconnectedOperations() const {
  QStringList names;
  for (const TransactionRow& row : TransactionRows()) {
    if (row.operation && !operations_.count(QLatin1String(row.operation)))
      names << QLatin1String(row.operation);
  }
  return names;
}

std::optional<Request> TransactionDispatcher::route(const ConnRef& conn, const QByteArray& command) {
  const int index = MatchTransactionRow(command);
  if (index < 0) return std::nullopt;
  const TransactionRow& row = TransactionRows()[index];
  // Throws ConnectionGone before any row is handled if the slot no longer belongs to this
  // connection's generation.
  SlotState& state = conn.state();
  switch (row.kind) {
    case K::AckState1:
      state.AckState = 1;
      state.changed();
      return std::nullopt;
    case K::AckInvoiceList:
      state.AckNumber = NumberAfter(command, 36);
      state.AckState = 1;
      state.ReceiveBuffer.clear();
      state.changed();
      return std::nullopt;
    case K::AckInvoiceItems: {
      // A number outside 16 bits is a malformed acknowledgement: ignored.
      const QByteArray rest = command.mid(row.token.size()).trimmed();
      const auto value = text::ToInt16(text::ParseNumber(text::FromWire(rest)));
      if (!value) {
        qCInfo(lcNet) << "transaction slot" << conn.slot() << "ignores an acknowledgement out of range";
        return std::nullopt;
      }
      // "@@SendingInvoiceNumber-Accepted@@ 7" leaves "7" after the token, so AckState becomes 7.
      state.AckState = *value;
      state.ReceiveBuffer.clear();
      state.changed();
      return std::nullopt;
    }
    case K::Operation:
      break;
  }
  const QString name = QLatin1String(row.operation);
  const auto found = operations_.find(name);
  // An operation row whose name was never connected is logged and ignored.
  if (found == operations_.end()) {
    qCDebug(lcNet) << "transaction slot" << conn.slot() << "row" << row.number
                   << "has no serving operation yet";
    return std::nullopt;
  }
  // The operation, the row number and the command are captured by value, so the request can run
  // later from the queue with the ConnRef that startNext supplies.
  return Request{name, [operation = found->second, number = row.number, command](ConnRef c) {
                   return operation(TransactionRequest{std::move(c), number, command});
                 }};
}

}  // namespace si::net
