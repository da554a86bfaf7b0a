#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "integrity/integrity_context.h"
#include "net/conn_ref.h"

// The cross-check of the AR summary against the customer master of the call-cycle server and against
// the AR card's sales lines (TypeOfTRN 9 and 16), for one product group or all. Findings go to the
// missing-data databases; the client hears of the progress every 100 rows and gets one closing message.
namespace si::integrity {

inline constexpr char kVerifyARIsDone[] = "@@VerifyARDetailsAndSummaryARIsDone@@";
inline constexpr char kSummaryPassProgress[] = "@@VerifyingSummaryOutletsToDetailsInProgress@@";
inline constexpr char kCardPassProgress[] = "@@VerifyingARDetailsToSummaryOutletsInProgress@@";

// "@@VerifyARDetailsToSummaryOutlets@@" with the product-group filter (trimmed; empty: all groups).
// Pass 1 walks the summary rows: a salesman the master knows otherwise is taken over (the finding
// recorded), an outlet the master does not know is recorded, and each row's count and amounts are
// rewritten from its card lines, or the row recorded when it has none. A look-up without answer counts
// as agreement. Pass 2 walks the card's sales lines: a line without summary row is recorded, the row
// added when the master knows the customer, and each customer and group's totals re-read from the card
// and written at once. A row that cannot be saved is skipped and logged. The look-up link is closed
// at the end, and the end message goes out only then.
QCoro::Task<> VerifyARDetailsToSummaryOutlets(IntegrityContext& context, net::ConnRef conn, QString filter);

}  // namespace si::integrity
