/*
 * Defines lcDao, the Qt logging category named si.dao.
 */
#include "dao/log.h"

namespace dao {
Q_LOGGING_CATEGORY(lcDao, "si.dao")
}
