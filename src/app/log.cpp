/*
 * Defines the si.app logging category lcApp that log.h declares.
 */
#include "app/log.h"

namespace si::app {
Q_LOGGING_CATEGORY(lcApp, "si.app")
}
