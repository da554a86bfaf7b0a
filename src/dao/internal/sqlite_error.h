#pragma once

#include <QString>

#include "dao/error.h"

struct sqlite3;

namespace dao::internal {

// What the layer was doing when SQLite failed; decides what a lock conflict means to the caller.
enum class Activity { Read, Write, Ddl, Open };

// The layer's error for SQLite's result code `rc` on `db`. Lock conflicts (BUSY, LOCKED) are
// RecordLocked on reads and writes, TableInUse on DDL and FileInUse on opens; I/O failures are IoError,
// and so is a file that cannot be opened for want of descriptors, described as such.
// `item` is the table or file the description names.
Error sqliteError(sqlite3* db, int rc, Activity activity, const QString& item = {});

// The message the added SQL functions raise for a bad LIKE pattern.
inline constexpr const char* kBadPatternMessage = "Invalid pattern string";
// checkfinite() refusing a sum: +-infinity, or no number at all (NaN, which SQLite turns into Null).
inline constexpr const char* kOverflowMessage = "Overflow";
inline constexpr const char* kNotANumberMessage = "Not a number";

}  // namespace dao::internal
