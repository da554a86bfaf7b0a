/*
 * Defines the lcNet logging category, si.net, for the connection core.
 */
#include "net/log.h"

namespace si::net {
Q_LOGGING_CATEGORY(lcNet, "si.net")
}
