#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "integrity/integrity_context.h"
#include "net/conn_ref.h"

// The recalculation of one period's invoices from their lines: a header whose stored totals differ
// is rewritten, and its AR card and AR summary rows are corrected and the invoice archived when it is
// now settled, each invoice all or nothing over the period's file, SvrSumSI and the archive year's file
// (a savepoint of the run's one transaction, committed when the walk ends or stops). The run does not
// wait: the server serves nothing else until the reply goes out.
namespace si::integrity {

inline constexpr char kRecalculatedARIsFinished[] = "@@RecalculatedARIsFinished@@";
inline constexpr char kRecalculatedARIsError[] = "@@RecalculatedARIsError@@";

// One invoice line's columns (a missing amount is 0; BonusValue and PersenDiscountValue are 0 in
// tables of older layouts).
struct InvoiceLine {
  double priceSet = 0;  // unit price including tax
  double priceTax = 0;  // tax rate in percent
  double orderQty = 0;
  double bonusValue = 0;
  double persenDiscount = 0;
  double persenDiscountValue = 0;  // the stored discount amount; used unchanged when not 0
  double fixDiscount = 0;
  double cogs = 0;
  double bonusCOGS = 0;
};

struct RecalculatedTotals {
  double lineNetSum = 0;
  double lineTaxSum = 0;
  double lineCOGSSum = 0;
  double lineDiscountSum = 0;
  double lineGrossSum = 0;
};

// Adds one line: gross and tax rounded half to even to cents, the bonus value in the gross and the
// item discount, the costs as stored. A tax rate of -100 gives a unit price of 0.
void AddLine(RecalculatedTotals& totals, const InvoiceLine& line);

// The stored header totals the decision compares; nullopt where the column holds no value.
struct StoredTotals {
  std::optional<double> subTotalAmount;
  std::optional<double> totalCOGS;
  std::optional<double> totalItemDiscountAmount;
  double totalExtraDiscountAmount = 0;
};

// Whether the header must be rewritten: the subtotal (unless the recomputed one rounds to 0) or the
// cost differ in whole units, or the item discount in cents. A missing stored total counts as equal.
bool HeaderTotalsDiffer(const StoredTotals& stored, const RecalculatedTotals& totals);

struct HeaderTotals {
  double subTotalAmount = 0;
  double totalTaxAmount = 0;  // the extra discount carries tax at one tenth of its amount
  double totalNetValue = 0;
  double totalCOGS = 0;
  double totalItemDiscountAmount = 0;
  double grossSales = 0;
};
HeaderTotals RewrittenTotals(double totalExtraDiscountAmount, const RecalculatedTotals& totals);

// The walk over the period's headers through the report slot's summary handle, without waiting: true when
// it reached the last header. Why it stopped, or which invoices it left alone, goes to lastErrorText.
bool RecalculatePeriod(IntegrityContext& context, int slot, const QString& period, QString& lastErrorText);

// "@@RecalculateAR@@" with the period code (trimmed) on a report connection. The period's file is opened
// for update and never created. Answers "@@RecalculatedARIsFinished@@" after the last header, else
// "@@RecalculatedARIsError@@" (no file or tables for the period, a failed correction: the invoices
// corrected before it stay corrected). Named in the slot's LastErrorText: the invoices booked in
// installments and the return documents whose new value cannot be told to one note entry, both left
// whole, header included; and the invoices the run leaves over-paid, kept on the card for the operator.
QCoro::Task<> RecalculateAR(IntegrityContext& context, net::ConnRef conn, QString period);

}  // namespace si::integrity
