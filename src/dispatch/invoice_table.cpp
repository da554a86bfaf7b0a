/*
 * Lists the invoice socket's command rows and connects each operation name to the function that
 * serves it. The CommandTable base receives the rows and the name "invoice" and runs whatever
 * operation is connected under a matching row's name. The three tokens of row 8 have no operation.
 * The credit-note, pending-list and balance rows share one ARContext, built once in the
 * constructor from context.invoice.
 */
#include "dispatch/invoice_table.h"

#include "dispatch/ar_binding.h"
#include "dispatch/ar_position_rows.h"
#include "dispatch/invoice_credit_note_rows.h"
#include "dispatch/invoice_station_rows.h"

#include <stdexcept>

#include "reports/details_si.h"

namespace si::dispatch {

namespace {

using C = net::TokenCompare;
using K = net::CommandRowKind;

}  // namespace

const std::vector<net::CommandRow>& InvoiceRows() {
  // Built on first call and returned as the same vector afterwards. Each row holds its number, its
  // token, the comparison, a field of 1, its kind and its operation name. "@@TestModule@@" is
  // served by the GetOutletGroupARBalance operation.
  static const std::vector<net::CommandRow> rows = {
      {1, "@@TestModule@@", C::Prefix, 1, K::Operation, "GetOutletGroupARBalance"},
      {2, "@@SendCNToPayInvoiceNumber-FoUp@@", C::Prefix, 1, K::FollowUp, "CreditNoteFollowUp"},
      {3, "@@SaveToPendingAR@@SendCNToPayInvoiceNumber@@", C::Prefix, 1, K::Operation,
       "SaveCreditNoteToPendingAR"},
      {4, "@@SendCNToUpdateAR@@", C::Prefix, 1, K::Operation, "ApplyPendingCreditNoteToARCard"},
      {5, "@@SendCNDirect-FoUp@@", C::Prefix, 1, K::FollowUp, "DirectCreditNoteFollowUp"},
      {6, "@@SendCNDirectToUpdateAR@@", C::Prefix, 1, K::Operation, "ApplyDirectCreditNoteToARCard"},
      {7, "@@SendCNToPayInvoiceNumber@@", C::Prefix, 1, K::Operation, "ApplyCreditNoteToInvoice"},
      {8, "(ItemList-Accepted)", C::Prefix, 1, K::AckState1, nullptr},
      {8, "@@AllDetailsSIisAccepted@@", C::Prefix, 1, K::AckState1, nullptr},
      {8, "@@AllPrincipalsAccepted@@", C::Prefix, 1, K::AckState1, nullptr},
      {9, "@@TESTTCPIP@@", C::Prefix, 1, K::Operation, "TestConnectionPassword"},
      {10, "@@GetDateDetailsSI@@", C::Prefix, 1, K::Operation, "SendDateTimeDetailsAccess"},
      {11, "@@GetAllDetailsSI@@", C::Prefix, 1, K::Operation, "SendAllDetailsSI"},
      {12, "@@GetAllARCardPending@@", C::Prefix, 1, K::Operation, "SendPendingARCardLines"},
      {13, "(INFOSERVER)", C::Prefix, 1, K::Operation, "CheckInfoServer"},
  };
  return rows;
}

// process_ is initialised before the body runs, so the info-server lambda can read it.
InvoiceTable::InvoiceTable(ServingContext& context, net::ProcessHooks process)
    : net::CommandTable(InvoiceRows(), QStringLiteral("invoice")), process_(std::move(process)) {
  // The connection test needs nothing from the serving context.
  connectOperation(QStringLiteral("TestConnectionPassword"),
                   [](net::CommandRequest r) { return TestConnectionPassword(r.conn, r.command); });
  // context.invoice is captured by reference, so the serving context must outlive the table.
  connectOperation(
      QStringLiteral("SendDateTimeDetailsAccess"),
      [&ctx = context.invoice](net::CommandRequest r) { return GetDateDetails(ctx, r.conn, r.command); });
  // A missing report context is found at request time, not at construction, and the request fails
  // with std::logic_error.
  connectOperation(QStringLiteral("SendAllDetailsSI"), [&context](net::CommandRequest r) -> QCoro::Task<> {
    if (!context.reports) throw std::logic_error("the AR reports are not wired");
    return reports::SendAllDetailsSI(*context.reports, std::move(r));
  });
  // Capturing this means endProcess is read from process_ on each request.
  connectOperation(QStringLiteral("CheckInfoServer"), [this, &context](net::CommandRequest r) {
    return CheckInfoServer(context, process_.endProcess, r.conn, r.command);
  });

  // The credit notes, the pending list and the outlet's balance.
  auto ar = MakeARContext(context.invoice);
  // Turns a free row function into an operation that passes *ar together with the request's
  // connection and command text.
  auto bind = [ar](QCoro::Task<> (*row)(ar::ARContext&, net::ConnRef, QByteArray)) {
    return [ar, row](net::CommandRequest r) { return row(*ar, r.conn, r.command); };
  };
  // Row 1's token is served here.
  connectOperation(QStringLiteral("GetOutletGroupARBalance"), bind(&GetOutletGroupARBalanceRow));
  // The two follow-ups take only the connection, because they resend the reply the slot has kept.
  connectOperation(QStringLiteral("CreditNoteFollowUp"),
                   [](net::CommandRequest r) { return CreditNoteFollowUpRow(r.conn); });
  connectOperation(QStringLiteral("SaveCreditNoteToPendingAR"), bind(&SavePendingCreditNoteRow));
  connectOperation(QStringLiteral("ApplyPendingCreditNoteToARCard"), bind(&ApplyPendingCreditNoteRow));
  connectOperation(QStringLiteral("DirectCreditNoteFollowUp"),
                   [](net::CommandRequest r) { return DirectCreditNoteFollowUpRow(r.conn); });
  connectOperation(QStringLiteral("ApplyDirectCreditNoteToARCard"), bind(&ApplyDirectCreditNoteRow));
  connectOperation(QStringLiteral("ApplyCreditNoteToInvoice"), bind(&ApplyCreditNoteToInvoiceRow));
  // Row 12, the pending AR card lines of a customer and product group.
  connectOperation(QStringLiteral("SendPendingARCardLines"), bind(&SendPendingARCardLinesRow));
}

}  // namespace si::dispatch
