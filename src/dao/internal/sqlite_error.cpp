/*
 * Turns a SQLite failure into the layer's Error. The result code chooses the kind of error,
 * narrowed by what the caller was doing. For generic SQL errors the connection's message text
 * decides, matching the messages the added SQL functions raise and SQLite's own wording for
 * missing tables and columns. A descriptor shortage is checked first, so it is reported under its
 * system cause.
 */
#include "dao/internal/sqlite_error.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

namespace dao::internal {

namespace {

// The quoted or trailing name in messages such as "no such table: main.T".
QString nameAfterColon(const QString& message) {
  // Takes what follows the last ':' and drops any schema prefix: "no such table: main.T" gives T,
  // and a message with no colon gives an empty name.
  const qsizetype colon = message.lastIndexOf(u':');
  QString name = colon < 0 ? QString() : message.mid(colon + 1).trimmed();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot >= 0) name = name.mid(dot + 1);
  return name;
}

// When a file could not be opened because the process or the system ran out of descriptors, the
// system's words for it: a missing file or a disk failure would name the wrong cause.
QString DescriptorShortage(sqlite3* db, int rc) {
  // rc may be an extended code, and its low byte is the primary code.
  if (!db || ((rc & 0xff) != SQLITE_CANTOPEN && (rc & 0xff) != SQLITE_IOERR)) return {};
  // sqlite3_system_errno gives the operating system's error number from the connection's last
  // failing system call.
  const int cause = sqlite3_system_errno(db);
  return cause == EMFILE || cause == ENFILE ? QString::fromLocal8Bit(std::strerror(cause)) : QString();
}

}  // namespace

Error sqliteError(sqlite3* db, int rc, Activity activity, const QString& item) {
  const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
  if (const QString shortage = DescriptorShortage(db, rc); !shortage.isEmpty()) {
    const QString text = item.isEmpty() ? shortage + QLatin1Char('.')
                                        : QStringLiteral("Could not open '%1': %2.").arg(item, shortage);
    return makeError(ErrorCode::IoError, 3043, text);
  }
  // Extended codes are reduced to their primary code here; only the constraint case looks at the
  // full code.
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      if (activity == Activity::Ddl) return makeError(ErrorCode::TableInUse, item);
      if (activity == Activity::Open) return makeError(ErrorCode::FileInUse, item);
      return makeError(ErrorCode::RecordLocked);
    case SQLITE_READONLY:
      return makeError(ErrorCode::ReadOnly);
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return makeError(ErrorCode::NotADatabase, item);
    case SQLITE_CONSTRAINT:
      // Unique and primary-key violations are duplicates, and any other constraint failure, such
      // as NOT NULL, reports a conversion error.
      if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)
        return makeError(ErrorCode::DuplicateKey);
      return makeError(ErrorCode::DataTypeConversion);
    case SQLITE_CANTOPEN:
      return activity == Activity::Open ? makeError(ErrorCode::FileNotFound, item)
                                        : makeError(ErrorCode::IoError);
    case SQLITE_ERROR:
      // Each comparison is against the whole message, which for the added functions is exactly the
      // text they raised.
      if (message == QLatin1String(kBadPatternMessage))
        return makeError(ErrorCode::SyntaxError, 93, QStringLiteral("Invalid pattern string"));
      if (message == QLatin1String(kOverflowMessage)) return makeError(ErrorCode::NumericOverflow);
      if (message == QLatin1String(kNotANumberMessage)) return makeError(ErrorCode::DataTypeConversion);
      // When no item is given, the table named in SQLite's message is used instead.
      if (message.startsWith(QLatin1String("no such table")))
        return makeError(ErrorCode::NoSuchTable, item.isEmpty() ? nameAfterColon(message) : item);
      if (message.startsWith(QLatin1String("no such column"))) return makeError(ErrorCode::NoSuchField);
      if (message.contains(QLatin1String("already exists")))
        return makeError(ErrorCode::TableExists, item.isEmpty() ? nameAfterColon(message) : item);
      return makeError(ErrorCode::SyntaxError, item);
    default:
      return makeError(ErrorCode::IoError);
  }
}

}  // namespace dao::internal
