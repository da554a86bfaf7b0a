/*
 * Turns an ErrorCode into the engine's error number and description. kErrorTexts holds one entry
 * per code, and makeError scans it for the first match, putting the item into "%1" where the text
 * has it. For example, makeError(TableExists, "Orders") gives 3010 and "Table 'Orders' already
 * exists.". NoSuchField and NoSuchIndex share number 3265 and one text. describedError keeps a
 * code's usual number but replaces its description, and the three-argument makeError takes both
 * number and description from the caller.
 */
#include "dao/error.h"

#include <array>

namespace dao {

namespace {

// One code's entry. The number is the one callers see, and more than one code can carry the same
// number.
struct ErrorText {
  ErrorCode code;
  int number;
  const char* text;  // "%1" stands for the item
};

// The engine's own wording; callers store these texts and one of them compares a prefix.
constexpr std::array kErrorTexts{
    ErrorText{ErrorCode::FileNotFound, 3024, "Could not find file '%1'."},
    ErrorText{ErrorCode::FileExists, 3204, "Database already exists."},
    ErrorText{ErrorCode::NotADatabase, 3343, "Unrecognized database format '%1'."},
    ErrorText{ErrorCode::InvalidPassword, 3031, "Not a valid password."},
    ErrorText{ErrorCode::FileInUse, 3045, "Could not use '%1'; file already in use."},
    ErrorText{ErrorCode::ExclusiveRequired, 3621, "Can't change password on a shared open database."},
    ErrorText{ErrorCode::ReadOnly, 3027, "Cannot update. Database or object is read-only."},
    ErrorText{ErrorCode::NoSuchTable, 3078,
              "The database engine cannot find the input table or query '%1'.  Make sure it exists and "
              "that its name is spelled correctly."},
    ErrorText{ErrorCode::TableExists, 3010, "Table '%1' already exists."},
    ErrorText{ErrorCode::NoSuchField, 3265, "Item not found in this collection."},
    ErrorText{ErrorCode::FieldExists, 3191, "Cannot define field more than once."},
    ErrorText{ErrorCode::NoSuchIndex, 3265, "Item not found in this collection."},
    ErrorText{ErrorCode::IndexExists, 3375, "Table already has an index named '%1'."},
    ErrorText{ErrorCode::FieldTooSmall, 3163,
              "The field is too small to accept the amount of data you attempted to add.  Try inserting "
              "or pasting less data."},
    ErrorText{ErrorCode::ZeroLengthNotAllowed, 3315, "Field '%1' cannot be a zero-length string."},
    ErrorText{ErrorCode::NumericOverflow, 6, "Overflow"},
    ErrorText{ErrorCode::DataTypeConversion, 3421, "Data type conversion error."},
    ErrorText{ErrorCode::InvalidUseOfNull, 94, "Invalid use of Null"},
    ErrorText{ErrorCode::NoCurrentRecord, 3021, "No current record."},
    ErrorText{ErrorCode::UpdateWithoutEdit, 3020, "Update or CancelUpdate without AddNew or Edit."},
    ErrorText{ErrorCode::DuplicateKey, 3022,
              "The changes you requested to the table were not successful because they would create "
              "duplicate values in the index, primary key, or relationship.  Change the data in the "
              "field or fields that contain duplicate data, remove the index, or redefine the index to "
              "permit duplicate entries and try again."},
    ErrorText{ErrorCode::RecordLocked, 3218, "Could not update; currently locked."},
    ErrorText{ErrorCode::TableLocked, 3261, "Table '%1' is exclusively locked by another user."},
    ErrorText{ErrorCode::TableInUse, 3211,
              "The database engine could not lock table '%1' because it is already in use by another "
              "person or process."},
    ErrorText{ErrorCode::ObjectClosed, 3420, "Object invalid or no longer set."},
    ErrorText{ErrorCode::SyntaxError, 3134, "Syntax error in '%1'."},
    ErrorText{ErrorCode::IoError, 3043, "Disk or network error."},
};

}  // namespace

Error makeError(ErrorCode code, const QString& item) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.code != code) continue;
    QString text = QString::fromLatin1(entry.text);
    // The item is substituted only when the text has a placeholder, since QString::arg on a text
    // without one warns and leaves it unchanged.
    if (text.contains(QLatin1String("%1"))) text = text.arg(item);
    return Error{code, entry.number, text};
  }
  // This is reached only for a code missing from kErrorTexts. Every enumerator in error.h
  // currently has an entry.
  return Error{code, 3000, QStringLiteral("Reserved error; there is no message for this error.")};
}

Error makeError(ErrorCode code, int number, const QString& description) {
  return Error{code, number, description};
}

Error describedError(ErrorCode code, const QString& description) {
  // The number is looked up through makeError with an empty item; only its number is kept, and the
  // caller's description replaces the text.
  return Error{code, makeError(code).number, description};
}

}  // namespace dao
