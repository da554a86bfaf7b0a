/*
 * Declares lcDao so other files can log through that category.
 */
#pragma once

#include <QLoggingCategory>

namespace dao {
Q_DECLARE_LOGGING_CATEGORY(lcDao)
}
