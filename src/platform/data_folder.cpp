/*
 * Resolves the folder's spelling on disk and creates what is missing; mkpath's result is ignored.
 */
#include "platform/data_folder.h"

#include <QDir>

#include "platform/file_names.h"

namespace si::platform {

void MakeDataFolder(const QString& programFolder, const QString& name) {
  const QString path = ResolveUnder(programFolder, name);
  (void)QDir().mkpath(path);
}

}  // namespace si::platform
