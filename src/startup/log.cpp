/*
 * Defines the startup logging category under the name si.startup.
 */
#include "startup/log.h"

namespace si::startup {
Q_LOGGING_CATEGORY(lcStartup, "si.startup")
}
