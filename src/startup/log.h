/*
 * Declares the startup logging category that the startup files log through.
 */
#pragma once

#include <QLoggingCategory>

namespace si::startup {
Q_DECLARE_LOGGING_CATEGORY(lcStartup)
}
