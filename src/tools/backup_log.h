/*
 * Declares the lcBackup logging category for backup and restore messages.
 */
#pragma once

#include <QLoggingCategory>

namespace si::tools {
Q_DECLARE_LOGGING_CATEGORY(lcBackup)
}
