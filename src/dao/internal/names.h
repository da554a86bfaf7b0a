#pragma once

#include <QString>
#include <string>

namespace dao::internal {

// Table, field and index names: letters, digits and "_", 1 to 64 characters.
bool isValidName(const QString& name);
// Names the layer keeps for itself ("_dao_*", "sqlite_*", "_rid", "_ix*"), in any letter case.
bool isReservedName(const QString& name);
// "name" for SQL text, as UTF-8; doubles embedded quotes.
std::string quoted(const QString& name);
std::string quoted(const std::string& name);
// "schema"."name".
std::string qualified(const std::string& schema, const QString& name);

}  // namespace dao::internal
