/*
 * A data file is the site's when its name is not dot-led and its suffix matches the site code,
 * case ignored.
 */
#include "tools/site_files.h"

#include <QFileInfo>

namespace si::tools {

bool IsDataFileName(const QString& name, const QString& site) {
  return !name.startsWith(QLatin1Char('.')) &&
         QFileInfo(name).suffix().compare(site, Qt::CaseInsensitive) == 0;
}

}  // namespace si::tools
