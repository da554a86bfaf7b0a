#pragma once

#include <QString>

#include "dao/database.h"
#include "dao/result.h"

namespace si::platform {
class WaitWindow;
}

// The gross sales of every invoice of a yearly history file, recomputed once from its lines: every
// header log gains GrossSales, each invoice's value without tax before discounts plus its bonus goods;
// lines without a percent-discount amount get it. The marker table ReCalcID records that the file is
// done, so later handshakes only read the marker.
namespace si::schema {

struct RecalculationRun {
  bool& forceRecalculation;  // the calendar window's hidden switch: one more run over a marked file
  double workingDate = 0;    // day serial, the marker's ReCalcDate
  double timeOfDay = 0;      // fraction of a day, the marker's ReCalcTime
  platform::WaitWindow* wait = nullptr;
};

enum class RecalculationOutcome {
  AlreadyDone,   // the marker says so and no run was forced: nothing read or written beyond it
  Recalculated,  // every header log was visited and the marker is written
  Stopped,       // a header log failed: the logs done so far stay, no marker, the next handshake redoes it
};

// Each header log is recomputed in a transaction of its own, after its week's detail log is brought to
// the current layout (an older week's lines gain their discount columns first, so their percent-discount
// amounts are worked out too); the marker is written last. A header log without its detail log, or one
// whose lines refuse the current layout or that refuses the GrossSales column, is skipped and logged.
dao::Result<RecalculationOutcome> RecalculateGrossSales(dao::Database& history, const QString& siteSuffix,
                                                        RecalculationRun& run);

// One header log that lacks GrossSales (a log of a week no handshake reached since the column came):
// the week's detail log at the current layout, then the column and each invoice's gross sales from
// those lines, in one transaction. A log that has the column, or whose detail log is missing, is left
// alone; a change the log or its lines refuse is returned, the header log then as it was.
dao::Status AddGrossSalesToHeaderLog(dao::Database& history, const QString& headerTable,
                                     const QString& detailTable);

// The percent-discount amount of one line by the discount rules of the invoice log: the line value,
// before tax when the line says so, then either the single rate or the cascade of Disc1..Disc16.
struct LineDiscount {
  double orderQty = 0;
  double priceSet = 0;
  double priceTax = 0;
  bool discountBeforeTax = false;
  bool incremental = false;
  double persenDiscount = 0;
  double disc[16] = {};
};
double LineDiscountAmount(const LineDiscount& line);

}  // namespace si::schema
