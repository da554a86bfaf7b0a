/*
 * Declares lcDispatch, the logging category the dispatch code writes to.
 */
#pragma once

#include <QLoggingCategory>

namespace si::dispatch {
Q_DECLARE_LOGGING_CATEGORY(lcDispatch)
}
