#pragma once

#include <QString>

#include "dao/database.h"
#include "dao/error.h"
#include "invoice/error_files.h"
#include "invoice/intake_slot.h"
#include "invoice/invoice_context.h"

namespace si::net {
struct TransactionSlotState;
}

namespace si::invoice {

struct PostingOutcome {
  enum class Kind {
    Posted,         // logs, cost records and the route committed; confirmNumber is the slot's number
    AlreadyLogged,  // the header log of the current or the previous week holds the invoice: nothing
                    // written, no number taken; confirmNumber is the one its completion carried (its
                    // last installment's)
    Failed,         // nothing written, no number taken; error says why
  };
  Kind kind = Kind::Failed;
  int confirmNumber = 0;
  dao::Error error{};
};

// The files an end step posts into (SvrSumSI, the current week's year's history file), opened through
// the slot's handles; an error where the posting cannot run (no current week, a file that will not open).
struct PostingFiles {
  dao::Database summaryDb;
  dao::Database historyDb;
};
dao::Result<PostingFiles> PostingFilesOf(InvoiceContext& ctx, qint16 slot);
// SvrSumSI alone, through the slot's handle while it is open on that file (an open through the open
// protocol costs more than a posting's row writes).
dao::Result<dao::Database> PostingSummaryOf(InvoiceContext& ctx, qint16 slot);

// The current week's logs at the current layout (a pair swapped in from a support file may be of an
// older one); outside any transaction, before the posting's. The AR tables of SvrSumSI come so from
// its opener.
dao::Status PreparePostingTables(InvoiceContext& ctx, PostingFiles& files);

// The end of an invoice: in one transaction over SvrSumSI and the current week's history file, after
// the checks (a current week, a staged header, not already logged), takes the next confirmation
// number, writes the staged invoice into the slot's staging tables, posts it into the period logs
// and follows the posting route by its TypeOfThisFile (AR card and summary, item cost records, sales
// statistics). Any failure rolls all of it back, the number included; the statistics step takes back
// only its own writes when it fails (see InvoicePostingSteps). A header or line a period log will not
// store is named in the slot's ErrorHeader or ErrorDetail file; the caller writes ErrorRecord with the
// reason. On success the slot's CurrentConfirmNumber holds the last number taken, RouteFileType the
// invoice's TypeOfThisFile and the intake's CurrentCustomerCode its outlet. Never yields.
//
// PostStagedInvoice posts alone, in a transaction of its own, the route's tables prepared first.
// PostPreparedInvoice posts inside a transaction a group committer opened (its own is then a
// savepoint); its caller prepared the route's tables before the group's transaction began.
PostingOutcome PostStagedInvoice(InvoiceContext& ctx, qint16 slot, net::TransactionSlotState& state,
                                 IntakeSlot& intake);
PostingOutcome PostPreparedInvoice(InvoiceContext& ctx, qint16 slot, net::TransactionSlotState& state,
                                   IntakeSlot& intake);

}  // namespace si::invoice
