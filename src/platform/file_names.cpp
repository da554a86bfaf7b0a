#include "platform/file_names.h"

#include <QDir>
#include <QFileInfo>

namespace si::platform {

namespace {

// The entry of `folder` whose name equals `name` ignoring case; `name` itself when there is an exact
// match or none at all.
QString MatchEntry(const QString& folder, const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return name;
  const QDir dir(folder.isEmpty() ? QStringLiteral("/") : folder);
  if (QFileInfo::exists(dir.filePath(name))) return name;
  const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  QString found;
  for (const QString& entry : entries) {
    if (entry.compare(name, Qt::CaseInsensitive) != 0) continue;
    // Several spellings on disk: take the first in sorted order so the choice is stable.
    if (found.isEmpty() || entry < found) found = entry;
  }
  return found.isEmpty() ? name : found;
}

}  // namespace

QString ResolvePath(const QString& path) {
  QString normalized = path;
  normalized.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const bool absolute = normalized.startsWith(QLatin1Char('/'));
  const QStringList parts = normalized.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString current = absolute ? QStringLiteral("") : QStringLiteral(".");
  QString result = absolute ? QStringLiteral("") : QString();
  for (const QString& part : parts) {
    const QString folder = current.isEmpty() ? QStringLiteral("/") : current;
    const QString matched = MatchEntry(folder, part);
    current = current.isEmpty() ? QStringLiteral("/") + matched : current + QLatin1Char('/') + matched;
    result = result.isNull() ? matched : result + QLatin1Char('/') + matched;
  }
  if (absolute && result.isEmpty()) return QStringLiteral("/");
  return result;
}

QString ResolveUnder(const QString& programFolder, const QString& relative) {
  return ResolvePath(programFolder + QLatin1Char('/') + relative);
}

QString EntryIn(const QString& folder, const QString& name) {
  return folder + QLatin1Char('/') + MatchEntry(folder, name);
}

}  // namespace si::platform
