#pragma once

#include <QString>

#include <functional>

#include "dao/database.h"
#include "dao/result.h"
#include "database/current_period.h"

namespace si::net {
struct TransactionSlotState;
}

namespace si::invoice {

struct StagedInvoice;
struct IntakeSlot;

// What a posting step of the invoice route gets. Everything here is valid only during the call.
//
// The call runs inside the invoice's posting transaction, which spans the summary file (SvrSumSI) and
// the current week's history file (SvTrnSI<yyyy>): every write made through summaryDb and historyDb
// (or any other handle of those two files) commits or rolls back with the invoice. A step must not
// yield, open another file for writing or begin a transaction of its own other than a nested one
// (a savepoint) on summaryDb.
struct PostingStepContext {
  qint16 slot;                       // the transaction-family slot the invoice came on
  net::TransactionSlotState& state;  // SkipARSummaryFlag, CurrentConfirmNumber, ...
  const IntakeSlot& intake;          // StagedExtraDiscount, CurrentCustomerCode
  const StagedInvoice& staged;       // the staged header and lines (also written to the staging
                                     // tables tmpInvoiceHeader<slot> and tmpInvoiceDetail<slot>)
  dao::Database& summaryDb;          // SvrSumSI
  dao::Database& historyDb;          // SvTrnSI<year of the current week>
  const database::CurrentPeriod& currentPeriod;
  QString periodCode;  // the current week's PeriodCode, e.g. "20240302"
  double workingDate;  // day serial
  QString siteSuffix;  // the trimmed SiteCode that ends the table names
  int confirmNumber;   // the invoice's own number (its header log row carries it)
  // Takes the next confirmation number inside this transaction (one for each further installment row)
  // and puts it into state.CurrentConfirmNumber; rolled back with the invoice.
  std::function<dao::Result<int>()> nextConfirmNumber;
};

using PostingStep = std::function<dao::Status(PostingStepContext&)>;

// The postings of the invoice route that live in other subsystems, connected by the application.
// The route, by the staged header's TypeOfThisFile:
//   below 2 (a sale): postToARCard; then postToARSummary unless the AR-card step set
//                     state.SkipARSummaryFlag (which the route then clears); the item cost records;
//                     postToSalesStatistics;
//   2: postToSalesStatistics only;   3: the item cost records only;   any other value: nothing more.
// An empty step is skipped. A step that returns an error rolls the whole invoice back (period logs,
// cost records, the other steps, the confirmation number): the client gets "@@SendingInvoice-Error@@"
// and the slot's ErrorRecord file the error's description. A step whose failure must not cost the
// invoice (the statistics) runs its writes in a savepoint of its own, rolls that back itself, logs
// (also into the slot's ErrorRecord file), and returns success.
struct InvoicePostingSteps {
  PostingStep postToARCard;
  PostingStep postToARSummary;
  PostingStep postToSalesStatistics;
  // The rows postToARCard books for a staged invoice (0 when none). Each row after the first takes a
  // number of its own and the completion carries the last, so an invoice sent again is answered so.
  std::function<qint64(const StagedInvoice&)> arCardRows{};
};

}  // namespace si::invoice
