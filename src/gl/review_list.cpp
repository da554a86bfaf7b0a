#include "gl/review_list.h"

#include <cmath>
#include <limits>

#include "text/number_text.h"

namespace si::gl {

void ReviewList::AddDocumentToReview(const QString& document, int row) {
  if (listed_.contains(document)) return;
  const QString entry = document + QStringLiteral(" $") + QLatin1Char(' ') + QString::number(row);
  listed_.insert(entry.left(entry.indexOf(QStringLiteral(" $"))));
  entries_.append(entry);
}

std::optional<int> ReviewList::RowOf(const QString& entry) {
  const qsizetype mark = entry.indexOf(QLatin1Char('$'));
  if (mark < 0) return std::nullopt;
  const double row = std::trunc(text::ParseNumber(QStringView(entry).mid(mark + 1)));
  if (!(row >= std::numeric_limits<int>::min() && row <= std::numeric_limits<int>::max()))
    return std::nullopt;
  return static_cast<int>(row);
}

}  // namespace si::gl
