/*
 * Declares lcIntegrity so each integrity source can log under one shared category.
 */
#pragma once

#include <QLoggingCategory>

namespace si::integrity {
Q_DECLARE_LOGGING_CATEGORY(lcIntegrity)
}
