/*
 * Defines the si.calendar logging category declared in log.h.
 */
#include "calendar/log.h"

namespace si::calendar {
Q_LOGGING_CATEGORY(lcCalendar, "si.calendar")
}
