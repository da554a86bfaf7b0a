#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

#include "invoice/layout_row.h"

namespace si::invoice {

// The invoice a transaction slot is staging: the header (none until one was staged) and the lines in
// arrival order. The rows are checked against their columns as they arrive and written to the slot's
// staging tables inside the posting's transaction; the staging tables are re-made at every start, so
// a staged invoice needs no commit of its own.
struct StagedInvoice {
  std::optional<LayoutRow> header;
  std::vector<LayoutRow> lines;

  void clear() {
    header.reset();
    lines.clear();
  }
};

// The steps of the intake; a follow-up names the step whose reply it asks for again.
enum class IntakeStep { None, Request, Header, Line, End };

// The intake's values of one transaction slot beside the connection core's per-slot fields. They
// survive a reconnect, as the slot's other values do: a follow-up on a new connection finds them.
struct IntakeSlot {
  StagedInvoice staged;
  // TotalExtraDiscountAmount of the header staged last on the slot; the line shares of the extra
  // discount are taken from it.
  double StagedExtraDiscount = 0;
  // OutletCode of the invoice posted last on the slot (the cost records' outlet).
  QString CurrentCustomerCode;

  // The last step served and the reply it sent (also a refusal), which its follow-up repeats.
  IntakeStep lastStep = IntakeStep::None;
  QByteArray lastReply;
  bool lastReplyAccepted = false;
};

}  // namespace si::invoice
