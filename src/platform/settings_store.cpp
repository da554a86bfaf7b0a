#include "platform/settings_store.h"

#include <QDir>
#include <QSettings>
#include <QStringList>

#include <utility>

namespace si::platform {

namespace {

// A value name as one QSettings key component: "/" and "\\" would split it, so they (and "%") are
// percent-encoded; the unnamed default value is "@", as registry exports write it.
QString ValueComponent(const QString& valueName) {
  if (valueName.isEmpty()) return QStringLiteral("@");
  if (valueName == QLatin1String("@")) return QStringLiteral("%40");
  QString out;
  out.reserve(valueName.size());
  for (const QChar c : valueName) {
    if (c == QLatin1Char('%')) {
      out += QLatin1String("%25");
    } else if (c == QLatin1Char('/')) {
      out += QLatin1String("%2F");
    } else if (c == QLatin1Char('\\')) {
      out += QLatin1String("%5C");
    } else {
      out += c;
    }
  }
  return out;
}

QString SettingsKey(const QString& root, const QString& keyPath, const QString& valueName) {
  QStringList parts;
  parts << root.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString path = keyPath;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  parts << path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  parts << ValueComponent(valueName);
  return parts.join(QLatin1Char('/'));
}

}  // namespace

SettingsStore::SettingsStore(const QString& programFolder)
    : fileName_(QDir(programFolder).filePath(QStringLiteral("si-server.ini"))) {}

// Each operation has its own QSettings: its status() keeps the first error for good, and a store that
// failed once must report later writes that succeed. Instances in one process share QSettings' cache.

QString SettingsStore::readString(const QString& root, const QString& keyPath, const QString& valueName,
                                  const QString& fallback) const {
  const QSettings settings(fileName_, QSettings::IniFormat);
  const QVariant value = settings.value(SettingsKey(root, keyPath, valueName));
  if (!value.isValid()) return fallback;
  // An unquoted hand-edited value with commas reads back as a list.
  if (value.userType() == QMetaType::QStringList) return value.toStringList().join(QLatin1Char(','));
  return value.toString();
}

bool SettingsStore::writeString(const QString& root, const QString& keyPath, const QString& valueName,
                                const QString& value) {
  QSettings settings(fileName_, QSettings::IniFormat);
  const QString key = SettingsKey(root, keyPath, valueName);
  const QVariant previous = settings.value(key);
  settings.setValue(key, value);
  settings.sync();
  if (settings.status() == QSettings::NoError) return true;
  // Not written: the shared cache must not hand the value out later either.
  if (previous.isValid()) {
    settings.setValue(key, previous);
  } else {
    settings.remove(key);
  }
  return false;
}

bool SettingsStore::removeValue(const QString& root, const QString& keyPath, const QString& valueName) {
  QSettings settings(fileName_, QSettings::IniFormat);
  const QString key = SettingsKey(root, keyPath, valueName);
  // QSettings::remove() takes every key below this one too; a sub-key of the same name must stay.
  QList<std::pair<QString, QVariant>> below;
  settings.beginGroup(key);
  for (const QString& child : settings.allKeys())
    below.append({key + QLatin1Char('/') + child, settings.value(child)});
  settings.endGroup();
  settings.remove(key);
  for (const auto& [childKey, childValue] : below) settings.setValue(childKey, childValue);
  settings.sync();
  return settings.status() == QSettings::NoError;
}

bool SettingsStore::contains(const QString& root, const QString& keyPath, const QString& valueName) const {
  const QSettings settings(fileName_, QSettings::IniFormat);
  return settings.contains(SettingsKey(root, keyPath, valueName));
}

QString SettingsStore::fileName() const {
  return fileName_;
}

}  // namespace si::platform
