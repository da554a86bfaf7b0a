/*
 * Builds the intake's posting steps for the invoice route: plain functions for the AR card and AR
 * summary, a lambda for the statistics that carries the program folder, and a lambda that counts
 * AR card rows. Each step works on the PostingStepContext it is handed, writing results back into
 * its state.
 */
#include "dispatch/invoice_route.h"

#include "ar/ar_card_posting.h"
#include "ar/ar_summary_posting.h"
#include "ar/ar_tables.h"
#include "invoice/intake_slot.h"
#include "invoice/invoice_posting.h"
#include "net/slot_state.h"
#include "statistics/sales_statistics.h"

namespace si::dispatch {

namespace {

dao::Status PostToARCard(invoice::PostingStepContext& step) {
  dao::Result<ar::ARCardPosting> posting =
      ar::PostInvoiceToARCard(step.summaryDb, step.slot, step.confirmNumber,
                              {step.siteSuffix, step.workingDate}, step.nextConfirmNumber);
  // A failed AR card posting returns its error unchanged and leaves SkipARSummaryFlag as it was.
  if (!posting) return posting.error();
  // Assigned on every successful call, 0 when booked and -1 otherwise, so a value left by an
  // earlier invoice on the slot never carries over.
  step.state.SkipARSummaryFlag = posting->booked ? 0 : -1;
  return {};
}

dao::Status PostToARSummary(invoice::PostingStepContext& step) {
  return ar::PostInvoiceToARSummary(step.summaryDb, step.slot, step.siteSuffix);
}

dao::Status PostToSalesStatistics(const QString& programFolder, invoice::PostingStepContext& step) {
  // The statistics roll themselves back and log why; the invoice goes on without them.
  dao::Status posted = statistics::UpdateSalesStatisticsInSavepoint(step.summaryDb, step.historyDb, step.slot,
                                                                    step.periodCode);
  if (!posted) {
    step.state.LastErrorText = posted.error().description;
    invoice::WriteErrorRecord(programFolder, step.slot, posted.error().description);
  }
  // Success in every case, failed statistics included.
  return {};
}

}  // namespace

invoice::InvoicePostingSteps InvoicePostingRoute(const QString& programFolder) {
  invoice::InvoicePostingSteps steps;
  steps.postToARCard = &PostToARCard;
  steps.postToARSummary = &PostToARSummary;
  // programFolder is captured by value, so the steps do not depend on the caller's string staying
  // alive.
  steps.postToSalesStatistics = [programFolder](invoice::PostingStepContext& step) {
    return PostToSalesStatistics(programFolder, step);
  };
  steps.arCardRows = [](const invoice::StagedInvoice& staged) -> qint64 {
    // A staged invoice with no header counts zero AR card rows.
    if (!staged.header) return 0;
    return ar::ARCardRowCount(staged.header->value(QStringLiteral("PaymentMethod")),
                              staged.header->value(QStringLiteral("Installment")));
  };
  return steps;
}

}  // namespace si::dispatch
