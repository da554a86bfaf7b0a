#pragma once

#include <QString>

// Which files are the site's own: those a backup copies, a restore puts back and a restore's list may
// name. One rule for all three, so that what a backup holds is what a start takes from a list.
namespace si::tools {

// The folder of the backups and their catalogues, under the program folder.
inline const QString kBackupPrefix = QStringLiteral("BAK-KEMB");
// The data folder under the program folder, and the stems of the site's two files beside it (the site
// code is their extension).
inline const QString kDataFolder = QStringLiteral("SVRSI");
inline const QString kMainFileStems[] = {QStringLiteral("MainSI."), QStringLiteral("MainLocalSI.")};

// Whether `name`, a file of the data folder, is one of the site's that a backup holds: visible, of the
// site's extension (letter case ignored).
bool IsDataFileName(const QString& name, const QString& site);

}  // namespace si::tools
