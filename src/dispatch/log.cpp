/*
 * Defines the dispatch logging category, named "si.dispatch".
 */
#include "dispatch/log.h"

namespace si::dispatch {
Q_LOGGING_CATEGORY(lcDispatch, "si.dispatch")
}
