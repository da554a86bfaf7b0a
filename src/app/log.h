/*
 * Declares lcApp, the application's logging category, for qCInfo and qCCritical.
 */
#pragma once

#include <QLoggingCategory>

namespace si::app {
Q_DECLARE_LOGGING_CATEGORY(lcApp)
}
