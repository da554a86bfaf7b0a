#pragma once

#include "gl/audit_grid.h"
#include "gl/audit_log.h"
#include "gl/item_comparison.h"
#include "gl/review_list.h"

// The rows that close a document in the audit grid: the S/T row (the document's sums, this server's
// against the GL journal's) and the SI Header row (the header's totals against the S/T row as shown).
namespace si::gl {

// The SI Header row's AR and TAX figures, with the extra discount and its tax added back.
double HeaderARFigure(const InvoiceHeader& header);
double HeaderTaxFigure(const InvoiceHeader& header);

// Closes the current document at its break or at the end of the log: a document with a compared
// line gets its S/T row, its SI Header row (without figures when the document has no header) and an
// empty row before the next document (at a break, not at the end of the log, whose last grid row is
// empty anyway); the sums are cleared and the sequence number raised. A document without a compared
// line gets no row. Differences put the document on the review list.
void CloseDocument(AuditRunState& state, AuditGrid& grid, ReviewList& review, const InvoiceHeader* header,
                   bool atBreak);

}  // namespace si::gl
