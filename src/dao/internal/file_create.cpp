/*
 * Creates a new database file in two stages. createDatabaseFile checks the destination, then
 * buildFile writes the catalog schema and the single metadata row into a fresh temporary sibling
 * in one transaction. The finished file is then renamed into place without replacing anything.
 * Temporaries are removed on every path, and the folder is synced only after a successful rename.
 */
#include "dao/internal/file_create.h"

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "dao/internal/catalog.h"
#include "dao/internal/file_ops.h"
#include "dao/internal/password_check.h"
#include "dao/internal/statement.h"

namespace dao::internal {

namespace {

Status buildFile(const QString& temp, const QString& locale, const QString& password) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      QFile::encodeName(temp).constData(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE | SQLITE_OPEN_NOMUTEX, nullptr);
  const auto fail = [&](Activity activity) {
    Error error = sqliteError(db, sqlite3_extended_errcode(db), activity, temp);
    sqlite3_close_v2(db);
    return error;
  };
  if (rc != SQLITE_OK) return fail(Activity::Open);
  // The schema and the metadata row share one transaction, so a failure leaves no half-written
  // catalog behind.
  const std::string schema = std::string("BEGIN;") + catalogSchemaSql();
  if (sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return fail(Activity::Ddl);
  const KeyCheck key = makeKeyCheck(password);
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db,
                         "INSERT INTO _dao_meta (id, format, locale, salt, key_check) VALUES (1, ?, ?, ?, ?)",
                         -1, &raw, nullptr) != SQLITE_OK)
    return fail(Activity::Ddl);
  {
    Statement stmt(db, raw);
    stmt.bindUtf8(0, kFormatCode);
    stmt.bindText(1, locale);
    // Without a password the salt and key_check parameters stay unbound, which SQLite stores as
    // NULL.
    if (key.hasPassword()) {
      stmt.bindBlob(2, key.salt);
      stmt.bindBlob(3, key.digest);
    }
    // This path closes the database itself rather than calling fail(), and passes on the
    // statement's own error.
    if (Status s = stmt.run(Activity::Ddl); !s) {
      sqlite3_close_v2(db);
      return s;
    }
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) return fail(Activity::Ddl);
  sqlite3_close_v2(db);
  // The data is flushed before the rename, so the file that appears under its final name is
  // complete.
  return syncFile(temp) ? Status() : makeError(ErrorCode::IoError);
}

}  // namespace

Status createDatabaseFile(const QString& path, const QString& locale, const QString& password) {
  const QFileInfo info(path);
  if (info.exists()) return makeError(ErrorCode::FileExists);
  if (!QFileInfo(info.absolutePath()).isDir())
    return makeError(ErrorCode::FileNotFound, 3044,
                     QStringLiteral("'%1' is not a valid path.").arg(info.absolutePath()));
  const QString temp = temporarySibling(path);
  Status built = buildFile(temp, locale, password);
  // The rename is tried only after a good build; it gives FileExists if the path appeared since
  // the check above.
  if (built) built = renameNoReplace(temp, path);
  // After a successful rename the temporary name is gone; after a failure these calls clear the
  // partial file and any leftover journal.
  QFile::remove(temp);
  QFile::remove(temp + QStringLiteral("-journal"));
  if (built) syncFolder(info.absolutePath());
  return built;
}

}  // namespace dao::internal
