/*
 * Builds the transaction socket's command table and binds its operations. TransactionRows lists
 * each row's number, token, compare form, position, kind and operation name, and the constructor
 * connects every named operation to a coroutine through connectOperation. The invoice rows reach
 * the InvoiceContext through intake, the follow-ups reach IntakeFollowUp with their step, and the
 * payment, giro, AR-direct and AR card rows use one AR context made from it through money. The
 * customer-master verification and the AR card history read the optional integrity and reports
 * members of ServingContext and throw when those are missing at the time the row is served.
 */
#include "dispatch/transaction_table.h"

#include <memory>
#include <stdexcept>

#include "dispatch/ar_binding.h"
#include "dispatch/ar_position_rows.h"
#include "dispatch/transaction_ar_rows.h"
#include "dispatch/transaction_money_rows.h"
#include "dispatch/transaction_station_rows.h"
#include "integrity/customer_master_runs.h"
#include "invoice/credit_note_count.h"
#include "ar/ar_tables.h"
#include "invoice/intake_steps.h"
#include "invoice/invoice_lists.h"
#include "invoice/invoice_log_lookups.h"
#include "invoice/resent_invoice.h"
#include "invoice/return_booking.h"
#include "net/connection.h"
#include "net/send.h"
#include "reports/card_history.h"

namespace si::dispatch {

namespace {

using C = net::TokenCompare;
using K = net::CommandRowKind;

// The customer-master verification runs on element 0 as a job of its own; the station hears nothing.
QCoro::Task<> StartCustomerMasterVerification(ServingContext& context, net::ConnRef conn) {
  // This is checked when the row is served, not when the table is built, so a table without
  // integrity fails only on this row.
  if (!context.integrity) throw std::logic_error("the customer-master verification is not wired");
  const net::NetEnv& env = conn.connection().env();
  // The verification is started and not awaited: this coroutine ends at once, and the station gets
  // no reply whatever the verification finds.
  integrity::StartVerifyARSummaryWithMasterCustomer(
      context.integrity->own, ar::ARSummaryTableName(context.integrity->siteSuffix()), env.scheduler, env.registry);
  co_return;
}

QCoro::Task<> EndOfResentInvoice(net::ConnRef conn) {
  // This send uses the full reply period, not the short one the station rows use.
  const auto period = conn.connection().env().timings.replyPeriod;
  co_await net::acknowledgedSend(conn, QByteArrayLiteral("@@ReSendingAllInvoice-Completed@@"),
                                 net::ReplyPolicy(conn, period, 450));
}

}  // namespace

const std::vector<net::CommandRow>& TransactionRows() {
  // The vector is built once, on the first call, and the same one is handed to the CommandTable
  // base. Rows at position 33 have the 32-character station prefix before their token. The four
  // rows with no operation name (14, 16, 20, 26) have nothing to bind; every other name is
  // connected in the constructor.
  static const std::vector<net::CommandRow> rows = {
      {1, "@@VerifyARSummaryWithMasterCustomer@@", C::Prefix, 1, K::Operation,
       "VerifyARSummaryWithMasterCustomer"},
      {2, "@@Re-SendMissedARData@@", C::Prefix, 1, K::Operation, "StoreResentARLine"},
      {3, "@@Re-SendMissedDataHeader@@", C::Prefix, 1, K::Operation, "StoreResentInvoiceHeader"},
      {4, "@@Re-SendMissedDataDetail@@", C::Prefix, 1, K::Operation, "StoreResentInvoiceDetail"},
      {5, "@@EOF-ResendDetail@@", C::Prefix, 1, K::Operation, "EndOfResentInvoice"},
      {6, "@@UpdateDetailARCard@@", C::Prefix, 1, K::Operation, "UpdateARCardSalesman"},
      {7, "@@UpdateStatusFaktur@@", C::Prefix, 1, K::Operation, "UpdateInvoiceStatus"},
      {8, "@@SendingGiroToClearanceAR-FoUp@@", C::Prefix, 1, K::FollowUp, "GiroClearanceFollowUp"},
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
      {23, "@@SendingARPayment-FoUp@@", C::Prefix, 1, K::FollowUp, "ARPaymentFollowUp"},
      {24, "@@SendingARPayment@@", C::Prefix, 1, K::Operation, "ApplyARPayment"},
      {25, "@@SaveCallCycle@@", C::At, 2, K::Operation, "SaveCallCycle"},
      {26, "@@SendingInvoiceNumber-Accepted@@", C::Prefix, 1, K::AckInvoiceItems, nullptr},
      {27, "@@FINDInvoiceNumber@@", C::At, 33, K::Operation, "SendInvoiceItems"},
      {28, "@@EOF-DetailInvoice-FoUp@@", C::Prefix, 1, K::FollowUp, "EndOfInvoiceFollowUp"},
      {29, "@@EOF-DetailInvoice@@", C::Prefix, 1, K::Operation, "EndOfInvoice"},
      {30, "@@SendInvoiceDetailToSIServer-FoUp@@", C::Prefix, 1, K::FollowUp, "InvoiceLineFollowUp"},
      {31, "@@SendInvoiceDetailToSIServer@@", C::Prefix, 1, K::Operation, "SendInvoiceDetail"},
      {32, "@@RequestToSendNewInvoice-FoUp@@", C::Prefix, 1, K::FollowUp, "NewInvoiceFollowUp"},
      {33, "@@RequestToSendNewInvoice@@", C::Prefix, 1, K::Operation, "RequestToSendNewInvoice"},
      {34, "@@SendInvoiceHeaderToSIServer-FoUp@@", C::Prefix, 1, K::FollowUp, "InvoiceHeaderFollowUp"},
      {35, "@@SendInvoiceHeaderToSIServer@@", C::Prefix, 1, K::Operation, "SendInvoiceHeader"},
      {36, "@@TestDateFile@@", C::At, 33, K::Operation, "SendSummaryFileDate"},
      {37, "@@TEST@@", C::At, 33, K::Operation, "TestStationRegistration"},
      {38, "@@GetTotalCNFromSILog@@", C::Prefix, 1, K::Operation, "SendTotalCNFromSI"},
  };
  return rows;
}

TransactionTable::TransactionTable(ServingContext& context)
    : net::CommandTable(TransactionRows(), QStringLiteral("transaction")) {
  using invoice::IntakeStep;
  auto& ctx = context.invoice;
  // intake turns an invoice step that takes the InvoiceContext, the connection and the command
  // into a handler of a CommandRequest. It captures the context itself, which the ServingContext
  // keeps alive as long as the tables.
  auto intake = [&ctx](QCoro::Task<> (*step)(invoice::InvoiceContext&, net::ConnRef, QByteArray)) {
    return [&ctx, step](net::CommandRequest r) { return step(ctx, r.conn, r.command); };
  };
  // followUp ignores the command and passes only the connection and the fixed intake step to
  // IntakeFollowUp.
  auto followUp = [](IntakeStep step) {
    return [step](net::CommandRequest r) { return invoice::IntakeFollowUp(r.conn, step); };
  };
  // The four intake steps pair with the follow-up rows below, which name the matching IntakeStep:
  // Request, Header, Line and End.
  connectOperation(QStringLiteral("RequestToSendNewInvoice"), intake(&invoice::RequestToSendNewInvoice));
  connectOperation(QStringLiteral("SendInvoiceHeader"), intake(&invoice::SendInvoiceHeader));
  connectOperation(QStringLiteral("SendInvoiceDetail"), intake(&invoice::SendInvoiceDetail));
  connectOperation(QStringLiteral("EndOfInvoice"), intake(&invoice::EndOfInvoice));
  connectOperation(QStringLiteral("NewInvoiceFollowUp"), followUp(IntakeStep::Request));
  connectOperation(QStringLiteral("InvoiceHeaderFollowUp"), followUp(IntakeStep::Header));
  connectOperation(QStringLiteral("InvoiceLineFollowUp"), followUp(IntakeStep::Line));
  connectOperation(QStringLiteral("EndOfInvoiceFollowUp"), followUp(IntakeStep::End));
  // The context is captured by reference, so integrity is read again at each call.
  connectOperation(QStringLiteral("VerifyARSummaryWithMasterCustomer"), [&context](net::CommandRequest r) {
    return StartCustomerMasterVerification(context, r.conn);
  });
  connectOperation(QStringLiteral("EndOfResentInvoice"),
                   [](net::CommandRequest r) { return EndOfResentInvoice(r.conn); });
  connectOperation(QStringLiteral("StoreResentInvoiceHeader"), intake(&invoice::StoreResentInvoiceHeader));
  connectOperation(QStringLiteral("StoreResentInvoiceDetail"), intake(&invoice::StoreResentInvoiceDetail));
  connectOperation(QStringLiteral("FindInvoiceReference"), intake(&invoice::FindInvoiceReference));
  connectOperation(QStringLiteral("SendAllReferencesSinceYesterday"),
                   intake(&invoice::SendAllReferencesSinceYesterday));
  connectOperation(QStringLiteral("UpdateInvoiceStatus"), intake(&invoice::UpdateInvoiceStatus));
  connectOperation(QStringLiteral("SendInvoiceListOutlet"), intake(&invoice::SendInvoiceListOutlet));
  connectOperation(QStringLiteral("SendInvoiceItems"), intake(&invoice::SendInvoiceItems));
  connectOperation(QStringLiteral("SaveCallCycle"), intake(&invoice::SaveCallCycle));
  // The station rows take the InvoiceContext too, so they use the same adapter.
  connectOperation(QStringLiteral("SendSummaryFileDate"), intake(&SendSummaryFileDate));
  connectOperation(QStringLiteral("TestStationRegistration"), intake(&TestStationRegistration));
  connectOperation(QStringLiteral("SendTotalCNFromSI"), intake(&invoice::SendTotalCNFromSI));
  // The request is moved whole into the card history, which takes the full CommandRequest rather
  // than just the connection and command.
  connectOperation(QStringLiteral("SendARCardHistory"), [&context](net::CommandRequest r) -> QCoro::Task<> {
    if (!context.reports) throw std::logic_error("the AR reports are not wired");
    return reports::SendARCardHistory(*context.reports, std::move(r));
  });

  // The payment, giro and AR-direct rows, and the customer's invoice position.
  auto ar = MakeARContext(ctx);
  auto money = [ar](QCoro::Task<> (*row)(ar::ARContext&, net::ConnRef, QByteArray)) {
    return [ar, row](net::CommandRequest r) { return row(*ar, r.conn, r.command); };
  };
  connectOperation(QStringLiteral("ApplyARPayment"), money(&ApplyARPaymentRow));
  // The follow-ups need only the connection, because their replies are kept on the slot.
  connectOperation(QStringLiteral("ARPaymentFollowUp"),
                   [](net::CommandRequest r) { return ARPaymentFollowUpRow(r.conn); });
  connectOperation(QStringLiteral("ApplyGiroClearance"), money(&ApplyGiroClearanceRow));
  connectOperation(QStringLiteral("GiroClearanceFollowUp"),
                   [](net::CommandRequest r) { return GiroClearanceFollowUpRow(r.conn); });
  connectOperation(QStringLiteral("RegisterGiroOnInvoice"), money(&RegisterGiroRow));
  connectOperation(QStringLiteral("CancelGiroOnInvoice"), money(&CancelGiroRow));
  connectOperation(QStringLiteral("CheckGiroDenial"), money(&DenyGiroRow));
  connectOperation(QStringLiteral("PostARDirectEntry"), money(&PostARDirectRow));
  // Three rows from other files share the same ARContext signature and are bound through the same
  // adapter.
  connectOperation(QStringLiteral("SendTotalInvoicePosition"), money(&SendTotalInvoicePositionRow));
  connectOperation(QStringLiteral("StoreResentARLine"), money(&StoreResentARLineRow));
  connectOperation(QStringLiteral("ChangeOutletInARSummary"), money(&ChangeOutletInARSummaryRow));
  connectOperation(QStringLiteral("UpdateARCardSalesman"), money(&UpdateARCardSalesmanRow));
}

}  // namespace si::dispatch
