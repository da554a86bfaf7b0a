#pragma once

#include <QString>

#include "ar/ar_context.h"
#include "dao/result.h"

// An outlet's new sub-route, salesman or type passed on to the AR summary, and a document's new
// salesman onto its AR card rows. Rows are rewritten in place: keys, amounts and counts stay. Old and
// new values are compared exactly (letter case counts); rows are selected as the engine compares text,
// without regard to case, by trimmed codes (one blank for an empty one, as they are stored). Each
// change is one transaction: every selected row or none.
namespace si::ar {

// The OutletChangeRecord: 20-character fields, trimmed.
struct OutletChange {
  QString outlet;  // blank: every outlet
  QString newSubRoute;
  QString oldSubRoute;
  QString newSalesman;
  QString oldSalesman;
  QString productGroupOrNewType;  // the group of the 120-character form, the new type of the 140 one
  QString oldType;                // the 140-character form only
};
OutletChange OutletChangeOf(const QString& record);

// The 140-character form: the outlet's rows (with a blank outlet every row) of the old sub-route and
// salesman get the new ones when either differs; the outlet's rows of the old type get the new type
// when that differs. The number of rows rewritten.
dao::Result<int> ChangeOutletPropertiesInARSummary(ARContext& ctx, int slot, const OutletChange& change);

// The 120-character form: the rows of the old sub-route, old salesman and product group (of the outlet,
// or of every outlet when it is blank) get the new sub-route and salesman, compared or not.
dao::Result<int> ChangeOutletRouteInARSummaryGroup(ARContext& ctx, int slot, const OutletChange& change);

// The ARCardSalesmanRecord: DateTRN (a DayNumber, its leading number), NumberTRN, the new SalesmanCode
// (20 each) and the new PersonInCharge (50), trimmed.
struct ARCardSalesman {
  double day = 0;
  QString number;
  QString salesman;
  QString personInCharge;
};
ARCardSalesman ARCardSalesmanOf(const QString& record);

// Every AR card row of that DateTRN and NumberTRN, of any customer and kind, gets the salesman and the
// person in charge. A missing card changes nothing; a failing write rolls back and is returned.
dao::Result<int> UpdateARCardSalesman(ARContext& ctx, int slot, const ARCardSalesman& update);

}  // namespace si::ar
