#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// The message frame every socket carries: a 10-character length field, then exactly that many body
// bytes (one byte a character).
namespace si::net {

inline constexpr qsizetype kLengthFieldWidth = 10;
// Largest body we accept: what we read is at most tens of KB; a larger announcement is a confused or
// hostile peer.
inline constexpr qsizetype kMaxInboundBody = 1 << 20;

// " 57       ": a blank (the sign place), the decimal length, blanks up to 10 characters.
QByteArray LengthField(qsizetype bodyLength);

// LengthField of the body, then the body: one frame, handed to the socket in one write.
QByteArray FrameMessage(QByteArrayView body);

// The length a 10-character length field announces, read as the runtime's blank-tolerant number
// parse does (no number reads 0). nullopt when it is not a whole number in 0..kMaxInboundBody.
std::optional<qsizetype> AnnouncedLength(QByteArrayView lengthField);

}  // namespace si::net
