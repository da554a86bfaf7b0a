/*
 * Reads and writes registry-style values in the settings store, naming each root by its registry
 * hive name. Number values are rounded to a 32-bit integer and stored as decimal text.
 */
#include "startup/registry.h"

#include <cmath>
#include <limits>

#include "platform/settings_store.h"
#include "text/number_text.h"

namespace si::startup {

namespace {

QString RootName(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                           : QStringLiteral("HKEY_LOCAL_MACHINE");
}

// The data of a number value as the registry would hold it: a 32-bit integer (rounded half to even).
bool NumberData(const QString& data, QString& stored) {
  const double value = text::ParseNumber(data);
  // nearbyint under the default rounding mode turns 2.5 into 2 and 3.5 into 4. A value outside the
  // qint32 range, such as 3e9, is refused.
  const double rounded = std::nearbyint(value);
  if (rounded < std::numeric_limits<qint32>::min() || rounded > std::numeric_limits<qint32>::max()) {
    return false;
  }
  stored = QString::number(static_cast<qint32>(rounded));
  return true;
}

}  // namespace

void ReadRegistryString(const platform::SettingsStore& store, RegistryRoot root, const QString& subKey,
                        const QString& valueName, QString& output) {
  if (!store.contains(RootName(root), subKey, valueName)) return;
  QString value = store.readString(RootName(root), subKey, valueName);
  // Only one trailing NUL is dropped.
  if (value.endsWith(QChar(u'\0'))) value.chop(1);
  output = value;
}

bool WriteRegistryValue(platform::SettingsStore& store, RegistryRoot root, const QString& subKey, int kind,
                        const QString& valueName, QString& data) {
  QString stored;
  switch (kind) {
    case kRegText:
    case kRegBinary:
      stored = data;
      break;
    case kRegNumber:
      if (!NumberData(data, stored)) {
        data.clear();
        return false;
      }
      break;
    // An unknown kind leaves both the store and data as they were and reports success.
    default:
      return true;
  }
  if (!store.writeString(RootName(root), subKey, valueName, stored)) {
    // A store write that fails also empties data, just as a refused number does.
    data.clear();
    return false;
  }
  return true;
}

}  // namespace si::startup
