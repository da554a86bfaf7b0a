/*
 * Defines the si.schema logging category that the schema upgrade files write their messages to.
 */
#include "schema/log.h"

namespace si::schema {
Q_LOGGING_CATEGORY(lcSchema, "si.schema")
}
