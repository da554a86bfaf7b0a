/*
 * Defines lcIntegrity, the logging category of the integrity code, under the name "si.integrity".
 */
#include "integrity/log.h"

namespace si::integrity {
Q_LOGGING_CATEGORY(lcIntegrity, "si.integrity")
}
