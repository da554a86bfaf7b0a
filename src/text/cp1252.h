#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The wire carries one byte a character in Windows-1252. Conversion happens here, at the socket
// boundary, and nowhere else.
namespace si::text {

// A character that Windows-1252 cannot carry becomes "?" (one byte, so field positions hold).
QByteArray ToWire(QStringView s);
// The same into `out`, replacing what it held: a report reuses one buffer for its records.
void WriteWire(QStringView s, QByteArray& out);

// Every byte becomes one character; the five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) map to the C1 control of the same value, so a round trip keeps every byte.
QString FromWire(QByteArrayView bytes);

}  // namespace si::text
