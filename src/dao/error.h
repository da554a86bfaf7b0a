#pragma once

#include <QString>

namespace dao {

// Kinds of failure a caller can tell apart. Each carries the engine's error number and a description
// worded as the engine words it, because callers keep the description as their last error text.
enum class ErrorCode {
  FileNotFound,
  FileExists,
  NotADatabase,
  InvalidPassword,
  FileInUse,
  ExclusiveRequired,
  ReadOnly,
  NoSuchTable,
  TableExists,
  NoSuchField,
  FieldExists,
  NoSuchIndex,
  IndexExists,
  FieldTooSmall,
  ZeroLengthNotAllowed,
  NumericOverflow,
  DataTypeConversion,
  InvalidUseOfNull,
  NoCurrentRecord,
  UpdateWithoutEdit,
  DuplicateKey,
  RecordLocked,
  TableLocked,
  TableInUse,
  ObjectClosed,
  SyntaxError,
  IoError,
};

struct Error {
  ErrorCode code;
  int number;
  QString description;
};

// The error of `code` with its usual number and description. `item` names the table, field, index or
// file the description mentions; descriptions that mention none ignore it.
Error makeError(ErrorCode code, const QString& item = {});

// The same code with another of the engine's numbers and descriptions for it.
Error makeError(ErrorCode code, int number, const QString& description);

// The error of `code` with its usual number and a description of the case at hand.
Error describedError(ErrorCode code, const QString& description);

}  // namespace dao
