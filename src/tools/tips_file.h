#pragma once

#include <QString>

#include <array>
#include <optional>

#include "dao/database.h"
#include "dao/result.h"
#include "database/open_protocol.h"

// The tips file Psalm.<Site> in the program folder (keyed with the local password): the words of the
// tips of the day in TipsOfTheDay, the rotation state in the one row of DateCounter.
namespace si::tools {

inline const QString kTipsTable = QStringLiteral("TipsOfTheDay");
inline const QString kDateCounterTable = QStringLiteral("DateCounter");

// The six texts of a tip: word, source; local word, source; company's word, source.
using TipWords = std::array<QString, 6>;

// Opens the tips file, creating an empty file when there is none.
dao::Result<dao::Database> OpenTipsFile(database::OpenProtocol& protocol);
// TipsOfTheDay with its index, then DateCounter with its row (LastDisplay the day before the working
// date, daily or weekly, no tip shown yet).
dao::Status CreateTipsTables(dao::Database& db, double workingDate, bool daily);

// The rows of TipsOfTheDay (0 when the table is missing).
dao::Result<qint64> TipCount(dao::Database& db);
// The words of the first row numbered `number`; nullopt when none carries it.
dao::Result<std::optional<TipWords>> TipWithNumber(dao::Database& db, int number);

}  // namespace si::tools
