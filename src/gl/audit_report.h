#pragma once

#include <QString>

#include "gl/audit_grid.h"
#include "gl/review_list.h"

namespace dao {
class Engine;
}

// The review list saved for printing: SIGLAuditReport.Mdb in the program folder (no password), whose
// table SIGLAuditReportDocumentsToReview is made anew at each save and holds one record per grid row of
// every listed document.
namespace si::gl {

inline const QString kAuditReportFile = QStringLiteral("SIGLAuditReport.Mdb");
inline const QString kAuditReportTable = QStringLiteral("SIGLAuditReportDocumentsToReview");

struct AuditReportSave {
  int records = 0;
  QString failure;  // empty when every step worked
  bool ok() const { return failure.isEmpty(); }
};

// SaveScreenAudit: the file is made when missing, the table dropped and made again, then for each entry
// the rows of its document, from the document's first row (the one with its Seq) down to the blank
// row after it; the grid's last row is never saved. Blank cells are stored as Null, and so is the
// variance of a pair with a Null side. A record that cannot be stored, or a file or table that cannot
// be made, is reported (the records are stored together or not at all).
AuditReportSave SaveScreenAudit(dao::Engine& engine, const QString& programFolder, const AuditGrid& grid,
                                const ReviewList& review);

// The messages the save ends with.
QString AuditReportSavedText();
QString AuditReportFailedText(const QString& failure);

}  // namespace si::gl
