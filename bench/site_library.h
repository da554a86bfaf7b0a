#pragma once

// The system library of a benchmark's program folder, initialised, for site "BEN" unless named.

#include <QString>

#include "dao/engine.h"
#include "database/open_protocol.h"
#include "platform/system_library.h"

namespace si::bench {

struct SiteLibrary : platform::SystemLibrary {
  SiteLibrary(const QString& folder, dao::Engine& engine, const QString& site = QStringLiteral("BEN"))
      : SystemLibrary(folder, site, database::MakeFormatProbe(engine)) {
    Initialize();
  }
};

}  // namespace si::bench
