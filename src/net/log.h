/*
 * Declares lcNet so every file of the core can log under it.
 */
#pragma once

#include <QLoggingCategory>

namespace si::net {
Q_DECLARE_LOGGING_CATEGORY(lcNet)
}
