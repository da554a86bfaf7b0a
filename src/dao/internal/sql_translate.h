#pragma once

#include <QString>
#include <string>
#include <vector>

#include "dao/internal/catalog.h"
#include "dao/result.h"

namespace dao::internal {

// Turns a WHERE condition or ORDER BY list written in the engine's forms (see dao/query.h) into SQLite
// text over `table`: columns checked against the catalog and quoted, "{n}" replaced by the quoted
// column columns[n], functions mapped (InStr -> jinstr, LCase -> lower, Len -> length, Left -> substr,
// IsNull(x) -> -(x IS NULL), DateDiff('d',a,b) -> daydiff(a,b)), True/False as -1/0, #m/d/yyyy# as a
// day serial, & as ||. Text results of functions compare ignoring case like the columns do.
// `parameters` receives the number of "?" placeholders, `fields` (when given) the positions of the
// table's fields the condition names, `textParameters` (when given) one char per placeholder, nonzero
// for one compared (=, <>, <, >, <=, >=) with a Text column: a number bound there must go as the text a
// Text field stores for it, since SQLite would compare its own text of it ("10.0" against '10').
Result<std::string> translateCondition(const char* text, const TableInfo& table,
                                       const std::vector<QString>& columns, int* parameters,
                                       std::vector<int>* fields = nullptr,
                                       std::vector<char>* textParameters = nullptr);
Result<std::string> translateOrderBy(const char* text, const TableInfo& table,
                                     const std::vector<QString>& columns);

}  // namespace dao::internal
