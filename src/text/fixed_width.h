#pragma once

#include <QString>
#include <QStringView>

// Fixed-width fields of the wire and of stored records. Positions are 1-based, as the protocol
// describes them; lengths are in characters (one byte each on the wire).
namespace si::text {

// Characters start..start+length-1 of s; what lies beyond the end of s is simply missing (never an
// error), as the runtime's Mid does. start < 1 is taken as 1; length < 0 means "to the end".
QString Mid(QStringView s, int start, int length = -1);

// s cut or blank-padded on the right to exactly width characters (text fields: left-justified).
QString PadRight(QStringView s, int width);

// s blank-padded on the left to width characters (right-justified); cut on the left when longer.
QString PadLeft(QStringView s, int width);

// Leading and trailing blanks (U+0020 only) removed, as the runtime's Trim does; other white
// space stays.
QString Trim(QStringView s);
// The same as a view of s.
QStringView TrimmedView(QStringView s);
QString TrimLeft(QStringView s);
QString TrimRight(QStringView s);

}  // namespace si::text
