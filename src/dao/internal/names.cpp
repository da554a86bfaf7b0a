/*
 * Checks table, field and index names against the layer's rules on the QString, and quotes them
 * for SQL text as UTF-8 bytes, so a QString is converted before its quotes are doubled.
 */
#include "dao/internal/names.h"

namespace dao::internal {

bool isValidName(const QString& name) {
  // The size is counted in UTF-16 units; since only ASCII passes the loop below, that equals the
  // character count.
  if (name.isEmpty() || name.size() > 64) return false;
  for (QChar c : name) {
    const char16_t u = c.unicode();
    const bool ok =
        (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
    if (!ok) return false;
  }
  return true;
}

bool isReservedName(const QString& name) {
  return name.startsWith(QLatin1String("_dao_"), Qt::CaseInsensitive) ||
         name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
         name.compare(QLatin1String("_rid"), Qt::CaseInsensitive) == 0 ||
         name.startsWith(QLatin1String("_ix"), Qt::CaseInsensitive);
}

std::string quoted(const std::string& name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    // Doubling a quote keeps it inside the identifier: a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string quoted(const QString& name) {
  return quoted(name.toStdString());
}

std::string qualified(const std::string& schema, const QString& name) {
  return quoted(schema) + '.' + quoted(name);
}

}  // namespace dao::internal
