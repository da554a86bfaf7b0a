#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The checks every listening socket runs on a whole request frame before it looks at the command.
namespace si::net {

inline constexpr QByteArrayView kWrongVersion = "Wrong Version !";
inline constexpr QByteArrayView kInvalidPassword = "Invalid Password !";
inline constexpr qsizetype kVersionFieldWidth = 20;
inline constexpr qsizetype kPasswordFieldWidth = 20;
inline constexpr qsizetype kCommandStart = kVersionFieldWidth + kPasswordFieldWidth;  // 0-based

struct RequestIdentity {
  QByteArrayView versionField;  // this server's VersionField (compared trimmed, any letter case)
  QByteArrayView password;      // the password requests must carry (compared trimmed, case counts)
};

enum class EmptyBody {
  Refused,  // an empty body fails the version check like any other
  Silent,   // the invoice socket answers an empty body with nothing
};

struct CheckResult {
  enum class Kind {
    Command,          // passed: command holds the text from character 41 on
    PeerRejection,    // the body is the peer's own "Wrong Version !": close the connection
    WrongVersion,     // answer "Wrong Version !"
    InvalidPassword,  // answer "Invalid Password !"
    Ignored,          // nothing to do (an empty body where the socket stays silent)
  };
  Kind kind = Kind::Ignored;
  QByteArray command;
};

CheckResult CheckRequest(QByteArrayView body, const RequestIdentity& identity, EmptyBody emptyBody);

// Blanks (0x20 only) removed at both ends, as the runtime's Trim does.
QByteArrayView TrimBlanks(QByteArrayView s);

}  // namespace si::net
