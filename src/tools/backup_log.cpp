/*
 * Defines the si.tools.backup logging category used by backup and restore messages.
 */
#include "tools/backup_log.h"

namespace si::tools {
Q_LOGGING_CATEGORY(lcBackup, "si.tools.backup")
}
