/*
 * Cuts the fields of three report requests out of the command text by 1-based character position.
 * Each parser first decides whether the client sent the 20-character group field. If that field
 * holds "@@" (or, for the detail request, the command contains "dcp" in any case), the field is
 * taken as absent and the text is kept whole. Otherwise the field is removed, and every later read
 * uses the shortened text. The Turbo-detail parser runs the Turbo parser with T = 31 and reads its
 * own fields from that result's shortened text.
 */
#include "net/report_requests.h"

#include <algorithm>

#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::net {

using text::Mid;
using text::ParseNumber;
using text::Trim;

namespace {

QString GeneralFilter(QString filter) {
  // Only the exact word "General" is mapped; an empty filter stays empty.
  return filter == QLatin1String("General") ? QStringLiteral("$General$") : filter;
}

qint16 Digit(const QString& s, int position) {
  // A character that is not a digit, or whose number does not fit in qint16, reads as 0.
  return text::ToInt16(ParseNumber(Mid(s, position, 1))).value_or(0);
}

// The n characters from position, n read from the two characters before them; a negative or
// unreadable n selects nothing.
QString CountedField(const QString& s, int countPosition) {
  // Example: "05ABCDEFG" at countPosition 27 gives n = 5 and the field "ABCDE" from characters
  // 29-33; the length is capped at a million.
  const double n = ParseNumber(Mid(s, countPosition, 2));
  const int length = n > 0 ? static_cast<int>(std::min(n, 1e6)) : 0;
  return Trim(Mid(s, countPosition + 2, length));
}

}  // namespace

TurboRequest ParseTurboRequest(const QString& command, int t) {
  TurboRequest r;
  // With T = 31 the group field is characters 32-51.
  r.groupProductFilter = Trim(Mid(command, t + 1, 20));
  r.commandText = command;
  if (r.groupProductFilter.contains(QLatin1String("@@"))) {
    r.groupProductFilter.clear();
  } else {
    r.hadGroupField = true;
    r.groupFieldRest = Mid(command, t + 21);
    // After this cut, what was at T+21 sits at T+1, so the reads below see the fields that
    // followed the group field.
    r.commandText = command.left(t) + r.groupFieldRest;
  }
  r.groupProductFilter = GeneralFilter(r.groupProductFilter);
  r.lookupOption = Digit(r.commandText, t + 21);
  r.outletTypeFilter = Mid(r.commandText, t + 1, 20);
  r.reportSelection = Mid(r.commandText, t + 22);
  return r;
}

DetailRequest ParseDetailRequest(const QString& command) {
  DetailRequest r;
  r.groupProductFilter = Trim(Mid(command, 27, 20));
  r.commandText = command;
  if (r.groupProductFilter.contains(QLatin1String("@@")) ||
      command.toLower().contains(QLatin1String("dcp"))) {
    r.groupProductFilter.clear();
  } else {
    // Keeps characters 1-26 and joins on the text from character 47, dropping the group field at
    // 27-46.
    r.commandText = command.left(26) + Mid(command, 47);
  }
  r.groupProductFilter = GeneralFilter(r.groupProductFilter);
  r.customerCode = CountedField(r.commandText, 27);
  r.allCustomers = r.customerCode.toLower() == QLatin1String("allcustomers");
  if (r.allCustomers) r.reportSelection = Trim(Mid(r.commandText, 47));
  return r;
}

TurboDetailRequest ParseTurboDetailRequest(const QString& command) {
  TurboDetailRequest r;
  r.turbo = ParseTurboRequest(command, 31);
  const QString& c = r.turbo.commandText;
  // Count at 53-54 and code from 55, read from the text with the group field already removed.
  r.customerCode = CountedField(c, 53);
  r.allCustomers = r.customerCode == QLatin1String("AllCustomers");
  r.lookupOption = Digit(c, 52);
  if (r.allCustomers) {
    r.outletTypeFilter = Mid(c, 32, 20);
    r.reportSelection = Trim(Mid(c, 67));
  }
  return r;
}

}  // namespace si::net
