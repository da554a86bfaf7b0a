#include "gl/review_list.h"

#include "text/number_text.h"

namespace si::gl {

void ReviewList::AddDocumentToReview(const QString& document, int row) {
  for (const QString& entry : entries_) {
    const qsizetype mark = entry.indexOf(QStringLiteral(" $"));
    if ((mark < 0 ? entry : entry.left(mark)) == document) return;
  }
  entries_.append(document + QStringLiteral(" $") + QLatin1Char(' ') + QString::number(row));
}

std::optional<int> ReviewList::RowOf(const QString& entry) {
  const qsizetype mark = entry.indexOf(QLatin1Char('$'));
  if (mark < 0) return std::nullopt;
  return static_cast<int>(text::ParseNumber(QStringView(entry).mid(mark + 1)));
}

}  // namespace si::gl
