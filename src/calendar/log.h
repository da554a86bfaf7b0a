/*
 * Declares lcCalendar, the logging category of the calendar code.
 */
#pragma once

#include <QLoggingCategory>

namespace si::calendar {
Q_DECLARE_LOGGING_CATEGORY(lcCalendar)
}
