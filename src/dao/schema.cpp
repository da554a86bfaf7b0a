/*
 * Gives each FieldType the size a field takes when none is given, and a display name. Both
 * switches cover all six enumerators, so the trailing returns of 0 and of an empty string are
 * reached only by a value outside the enumeration.
 */
#include "dao/schema.h"

namespace dao {

int defaultFieldSize(FieldType type) {
  switch (type) {
    case FieldType::Text:
      return 50;
    case FieldType::Integer:
      return 2;
    case FieldType::Long:
    case FieldType::Single:
      return 4;
    case FieldType::Double:
    case FieldType::Date:
      return 8;
  }
  return 0;
}

QString fieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::Text:
      return QStringLiteral("Text");
    case FieldType::Integer:
      return QStringLiteral("Integer");
    case FieldType::Long:
      return QStringLiteral("Long");
    case FieldType::Single:
      return QStringLiteral("Single");
    case FieldType::Double:
      return QStringLiteral("Double");
    case FieldType::Date:
      return QStringLiteral("Date");
  }
  return {};
}

}  // namespace dao
