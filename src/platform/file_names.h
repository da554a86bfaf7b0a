#pragma once

#include <QString>

namespace si::platform {

// Turns a path as the server's code spells it ("SvrSI\\SvTrnSI2026.ABC", "SVRSI/...") into the path of
// the file on disk. "\\" is a folder separator. Each component that has no exact match in its folder is
// matched ignoring letter case, so "SvTrnSI", "SVTRNSI" and "SvTRNSI" name one file. Components that do
// not exist (yet) are kept as spelled, so the result can also name a file about to be created.
QString ResolvePath(const QString& path);

// ResolvePath(programFolder + "/" + relative).
QString ResolveUnder(const QString& programFolder, const QString& relative);

// The entry `name` (one component) of `folder`, matched ignoring case as ResolvePath matches. The folder
// is taken as it is written: a stored path such as a backup folder's, in which "\\" is a character of a
// name, not a separator.
QString EntryIn(const QString& folder, const QString& name);

}  // namespace si::platform
