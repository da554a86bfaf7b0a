/*
 * Frames outgoing bodies behind a fixed-width length field and reads the length an incoming field
 * announces, bounded by kMaxInboundBody.
 */
#include "net/frame.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "text/number_text.h"

namespace si::net {

QByteArray LengthField(qsizetype bodyLength) {
  // Example: 57 gives " 57" padded with blanks to ten characters. Nine digits fill the field
  // exactly.
  QByteArray field = ' ' + QByteArray::number(bodyLength);
  if (field.size() < kLengthFieldWidth) field.append(kLengthFieldWidth - field.size(), ' ');
  return field.left(kLengthFieldWidth);
}

QByteArray FrameMessage(QByteArrayView body) {
  QByteArray out;
  out.reserve(kLengthFieldWidth + body.size());
  out += LengthField(body.size());
  out += body;
  return out;
}

std::optional<qsizetype> AnnouncedLength(QByteArrayView lengthField) {
  const double n = text::ParseNumber(
      QString::fromLatin1(lengthField.first(std::min(lengthField.size(), kLengthFieldWidth))));
  // Non-finite, negative, fractional or oversized values give nullopt. For example " 2.5" and "
  // -3" are both refused.
  if (!std::isfinite(n) || n < 0 || n > static_cast<double>(kMaxInboundBody) || n != std::floor(n)) {
    return std::nullopt;
  }
  return static_cast<qsizetype>(n);
}

}  // namespace si::net
