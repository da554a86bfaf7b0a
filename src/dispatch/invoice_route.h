#pragma once

#include <QString>

#include "invoice/posting_route.h"

namespace si::dispatch {

// The postings of the invoice route that the AR and statistics subsystems serve, as the intake's
// posting steps; ErrorRecord<slot> files go to programFolder.
//   AR card:    books a credit sale (one row, or one per installment, each further row numbered
//               through the step's number source, so the slot's CurrentConfirmNumber ends on the
//               number of the last row, which the completion carries); for an invoice it does not
//               book it sets SkipARSummaryFlag, so the route skips the summary.
//   AR summary: adds the booked invoice to its outlet and product group's row.
//   statistics: the invoice's lines and bonus goods in a savepoint of their own. Their failure costs
//               the invoice nothing: the savepoint is rolled back, the failure logged and written to
//               ErrorRecord<slot>, and the step succeeds.
// A failure of either AR step fails the step, and with it the whole invoice. Before the posting's
// transaction the AR card gets the payment columns it lacks (as a payment does), since the AR-card
// step writes ReferenceNumber.
invoice::InvoicePostingSteps InvoicePostingRoute(const QString& programFolder);

}  // namespace si::dispatch
