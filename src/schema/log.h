/*
 * Declares lcSchema, the logging category the schema upgrade files share.
 */
#pragma once

#include <QLoggingCategory>

namespace si::schema {
Q_DECLARE_LOGGING_CATEGORY(lcSchema)
}
