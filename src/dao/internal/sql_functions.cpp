#include "dao/internal/sql_functions.h"

#include <sqlite3.h>

#include <cmath>

#include "dao/internal/ascii_case.h"
#include "dao/internal/like_pattern.h"
#include "dao/internal/sqlite_error.h"
#include "dao/value.h"
#include "text/number_text.h"

namespace dao::internal {

namespace {

// Text of an SQL value as the engine would convert it: numbers without a trailing ".0".
QString valueText(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
      return numberText(sqlite3_value_double(v));
    default: {
      const auto* data = static_cast<const char16_t*>(sqlite3_value_text16(v));
      const int bytes = sqlite3_value_bytes16(v);
      return data ? QString::fromUtf16(data, bytes / 2) : QString();
    }
  }
}

// Where `needle` first occurs in `haystack` from `from` on (counting from 0), ignoring the case of ASCII
// letters; -1 when nowhere.
qsizetype indexIgnoringAsciiCase(const QString& haystack, const QString& needle, qsizetype from) {
  const qsizetype m = needle.size();
  for (qsizetype i = from; i + m <= haystack.size(); ++i) {
    qsizetype k = 0;
    while (k < m && foldAscii(haystack[i + k]) == foldAscii(needle[k])) ++k;
    if (k == m) return i;
  }
  return -1;
}

void deletePattern(void* p) {
  delete static_cast<LikePattern*>(p);
}

void likeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  auto* pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
  if (!pattern) {
    std::optional<LikePattern> compiled = LikePattern::compile(valueText(argv[0]));
    if (!compiled) {
      sqlite3_result_error(ctx, kBadPatternMessage, -1);
      return;
    }
    pattern = new LikePattern(std::move(*compiled));
    sqlite3_set_auxdata(ctx, 0, pattern, deletePattern);
    pattern = static_cast<LikePattern*>(sqlite3_get_auxdata(ctx, 0));
    if (!pattern) {
      // SQLite could not keep the compiled pattern (out of memory); compile for this call only.
      std::optional<LikePattern> once = LikePattern::compile(valueText(argv[0]));
      sqlite3_result_int(ctx, once && once->matches(valueText(argv[1])) ? 1 : 0);
      return;
    }
  }
  sqlite3_result_int(ctx, pattern->matches(valueText(argv[1])) ? 1 : 0);
}

void instrFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL ||
      sqlite3_value_type(argv[2]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const qint64 start = std::max<qint64>(1, sqlite3_value_int64(argv[0]));
  const QString haystack = valueText(argv[1]);
  const QString needle = valueText(argv[2]);
  if (start > haystack.size() + 1) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  const qsizetype found = indexIgnoringAsciiCase(haystack, needle, start - 1);
  sqlite3_result_int64(ctx, found < 0 ? 0 : found + 1);
}

void dayDiffFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // The date part of a serial is its whole part toward zero: -1.25 is day -1 at 06:00.
  const double a = std::trunc(sqlite3_value_double(argv[0]));
  const double b = std::trunc(sqlite3_value_double(argv[1]));
  const double days = b - a;
  // A serial an older or foreign file holds may lie beyond every day: such a difference stays a Double
  // (not a number, as of two infinities, is Null).
  constexpr double kBeyond = 9223372036854775808.0;  // 2^63
  if (days >= -kBeyond && days < kBeyond) {
    sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(days));
  } else {
    sqlite3_result_double(ctx, days);
  }
}

void checkFiniteFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int type = sqlite3_value_type(argv[0]);
  if (type == SQLITE_INTEGER) {
    sqlite3_result_value(ctx, argv[0]);
    return;
  }
  if (type != SQLITE_FLOAT) {
    sqlite3_result_error(ctx, kNotANumberMessage, -1);
    return;
  }
  const double x = sqlite3_value_double(argv[0]);
  if (!std::isfinite(x)) {
    sqlite3_result_error(ctx, kOverflowMessage, -1);
    return;
  }
  sqlite3_result_double(ctx, x);
}

void checkFiniteRoundedFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // A whole number has no places to lose.
  if (sqlite3_value_type(argv[0]) != SQLITE_FLOAT) {
    checkFiniteFunction(ctx, argc, argv);
    return;
  }
  const double x = sqlite3_value_double(argv[0]);
  if (!std::isfinite(x)) {
    sqlite3_result_error(ctx, kOverflowMessage, -1);
    return;
  }
  sqlite3_result_double(ctx, si::text::RoundHalfEven(x, sqlite3_value_int(argv[1])));
}

}  // namespace

bool registerSqlFunctions(sqlite3* db) {
  constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  return sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunction, nullptr, nullptr) ==
             SQLITE_OK &&
         sqlite3_create_function(db, "jinstr", 3, flags, nullptr, instrFunction, nullptr, nullptr) ==
             SQLITE_OK &&
         sqlite3_create_function(db, "daydiff", 2, flags, nullptr, dayDiffFunction, nullptr, nullptr) ==
             SQLITE_OK &&
         sqlite3_create_function(db, "checkfinite", 1, flags, nullptr, checkFiniteFunction, nullptr,
                                 nullptr) == SQLITE_OK &&
         sqlite3_create_function(db, "checkfinite", 2, flags, nullptr, checkFiniteRoundedFunction, nullptr,
                                 nullptr) == SQLITE_OK;
}

}  // namespace dao::internal
