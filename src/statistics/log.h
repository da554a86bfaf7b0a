/*
 * Declares the statistics logging category so other files can log under it.
 */
#pragma once

#include <QLoggingCategory>

namespace si::statistics {
Q_DECLARE_LOGGING_CATEGORY(lcStatistics)
}
