/*
 * Defines the si.statistics logging category for the statistics warnings.
 */
#include "statistics/log.h"

namespace si::statistics {
Q_LOGGING_CATEGORY(lcStatistics, "si.statistics")
}
