#pragma once

struct sqlite3;

namespace dao::internal {

// Adds the engine's functions to a connection:
//   like(pattern, text)      the engine's LIKE (see like_pattern.h), so "x LIKE ?" and "x NOT LIKE ?"
//                            follow it; Null gives Null, numbers match as their text, a bad pattern
//                            is an error
//   jinstr(start, s, t)      1-based position of t in s from start, ignoring ASCII case; 0 when absent
//   daydiff(a, b)            whole days from serial a to serial b (the date parts), like DateDiff "d"
//   checkfinite(x)           x, a finite number; an error for +-infinity (an overflow) and for Null
//                            (SQLite's NaN), as a Double field refuses them
//   checkfinite(x, n)        the same, a real x rounded to n places, half to even on its decimal value
//                            (si::text::RoundHalfEven: a zero is 0, never -0)
bool registerSqlFunctions(sqlite3* db);

}  // namespace dao::internal
