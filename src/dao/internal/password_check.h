#pragma once

#include <QByteArray>
#include <QString>

namespace dao::internal {

// A file's password is a key check, not security: the file itself is not encrypted and anyone can
// read it with the sqlite3 shell. The check only lets the layer refuse a wrong password the way the
// engine did. It keeps a random salt and SHA-256(salt || UTF-8 password); a file without a password
// keeps neither and opens with any password.
struct KeyCheck {
  QByteArray salt;
  QByteArray digest;

  bool hasPassword() const { return !digest.isEmpty(); }
};

// The check for `password`; an empty password gives an empty check.
KeyCheck makeKeyCheck(const QString& password);
bool keyMatches(const KeyCheck& check, const QString& password);

}  // namespace dao::internal
