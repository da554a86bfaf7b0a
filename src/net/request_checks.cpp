/*
 * Checks a request frame in a fixed order (empty body, the peer's own rejection, the version
 * field, the password) and returns the command text only when all of them pass.
 */
#include "net/request_checks.h"

#include <QString>

#include "text/cp1252.h"

namespace si::net {

QByteArrayView TrimBlanks(QByteArrayView s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  while (begin < end && s[begin] == ' ') ++begin;
  while (end > begin && s[end - 1] == ' ') --end;
  return s.sliced(begin, end - begin);
}

namespace {

bool SameVersion(QByteArrayView field, QByteArrayView ours) {
  const QByteArrayView a = TrimBlanks(field);
  const QByteArrayView b = TrimBlanks(ours);
  if (a == b) return true;
  // Fields of different lengths cannot match in any letter case, so decoding is skipped.
  if (a.size() != b.size()) return false;
  return text::FromWire(a).toUpper() == text::FromWire(b).toUpper();
}

}  // namespace

CheckResult CheckRequest(QByteArrayView body, const RequestIdentity& identity, EmptyBody emptyBody) {
  using Kind = CheckResult::Kind;
  if (body.isEmpty() && emptyBody == EmptyBody::Silent) return {Kind::Ignored, {}};
  // Tested before the version so that the peer's own rejection is not answered with another one.
  if (body == kWrongVersion) return {Kind::PeerRejection, {}};
  if (!SameVersion(body.first(std::min(body.size(), kVersionFieldWidth)), identity.versionField)) {
    return {Kind::WrongVersion, {}};
  }
  // Bytes 21-40; a body of 20 bytes or fewer has no password and compares as empty.
  const QByteArrayView password =
      body.size() > kVersionFieldWidth
          ? body.sliced(kVersionFieldWidth)
                .first(std::min(body.size() - kVersionFieldWidth, kPasswordFieldWidth))
          : QByteArrayView();
  if (TrimBlanks(password) != TrimBlanks(identity.password)) return {Kind::InvalidPassword, {}};
  return {Kind::Command,
          body.size() > kCommandStart ? body.sliced(kCommandStart).toByteArray() : QByteArray()};
}

}  // namespace si::net
