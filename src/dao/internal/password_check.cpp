/*
 * Builds and checks a salted SHA-256 key check for a password; each check gets a fresh salt, so
 * keyMatches recomputes the digest with the stored salt.
 */
#include "dao/internal/password_check.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace dao::internal {

namespace {

QByteArray digestOf(const QByteArray& salt, const QString& password) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(salt);
  hash.addData(password.toUtf8());
  return hash.result();
}

}  // namespace

KeyCheck makeKeyCheck(const QString& password) {
  if (password.isEmpty()) return {};
  QByteArray salt(16, '\0');
  // The 16 bytes are filled as four 32-bit words from the system generator.
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), salt.size() / 4);
  return KeyCheck{salt, digestOf(salt, password)};
}

bool keyMatches(const KeyCheck& check, const QString& password) {
  if (!check.hasPassword()) return true;
  return digestOf(check.salt, password) == check.digest;
}

}  // namespace dao::internal
