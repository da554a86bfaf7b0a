#pragma once

#include <QString>

// Code texts as the GL server's files hold them and as its queries compare them.
namespace si::gl {

// An account or department code as the GL files store it: trimmed, 8 blanks put in front, the last 8
// characters kept (a longer code keeps its last 8; an empty one becomes 8 blanks).
QString RightAligned8(const QString& code);

// The key a text compares by in the GL files' queries: ASCII letters in one case, every other
// character (trailing blanks too) as it is.
QString CompareKey(const QString& text);

}  // namespace si::gl
