#include "dao/internal/statement.h"

#include <sqlite3.h>

#include <algorithm>

#include "dao/internal/connection.h"

namespace dao::internal {

Statement::~Statement() {
  if (!stmt_) return;
  if (!cached_ || cached_->released) {
    sqlite3_finalize(stmt_);
    if (cached_) cached_->stmt = nullptr;
  } else {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  if (cached_) cached_->borrowed = false;
}

void Statement::bind(int index, const Value& value) {
  switch (value.kind()) {
    case ValueKind::Null:
      bindNull(index);
      break;
    case ValueKind::Text:
      bindText(index, value.rawText());
      break;
    case ValueKind::Integer:
    case ValueKind::Long:
      bindInt64(index, value.rawInteger());
      break;
    case ValueKind::Single:
    case ValueKind::Double:
    case ValueKind::Date:
      bindDouble(index, value.rawReal());
      break;
  }
}

void Statement::bindText(int index, const QString& text) {
  constexpr qsizetype kShortText = 64;
  constexpr std::size_t kShortTextBytes = 1024;
  const qsizetype n = text.size();
  if (n <= kShortText &&
      std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
    if (shortTexts_.capacity() < kShortTextBytes) shortTexts_.reserve(kShortTextBytes);
    const std::size_t at = shortTexts_.size();
    if (at + static_cast<std::size_t>(n) <= shortTexts_.capacity()) {
      shortTexts_.resize(at + static_cast<std::size_t>(n));
      char* out = shortTexts_.data() + at;
      for (QChar c : text) *out++ = static_cast<char>(c.unicode());
      sqlite3_bind_text(stmt_, index + 1, shortTexts_.data() + at, static_cast<int>(n), SQLITE_STATIC);
      return;
    }
  }
  // Text without surrogates is handed over as UTF-8, converted here once instead of by SQLite at every
  // use; text with surrogates goes as UTF-16, so that SQLite makes of it what it always did.
  const bool surrogates = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSurrogate(); });
  if (surrogates) {
    sqlite3_bind_text16(stmt_, index + 1, text.utf16(), static_cast<int>(text.size() * sizeof(char16_t)),
                        SQLITE_TRANSIENT);
    return;
  }
  texts_.push_back(text.toUtf8());
  const QByteArray& utf8 = texts_.back();
  sqlite3_bind_text(stmt_, index + 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
}

void Statement::bindUtf8(int index, const QByteArray& text) {
  sqlite3_bind_text(stmt_, index + 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void Statement::bindInt64(int index, qint64 value) {
  sqlite3_bind_int64(stmt_, index + 1, value);
}
void Statement::bindDouble(int index, double value) {
  sqlite3_bind_double(stmt_, index + 1, value);
}
void Statement::bindNull(int index) {
  sqlite3_bind_null(stmt_, index + 1);
}

void Statement::bindBlob(int index, const QByteArray& data) {
  sqlite3_bind_blob(stmt_, index + 1, data.constData(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
}

Result<bool> Statement::step(Activity activity, const QString& item) {
  const bool writes = conn_ && !sqlite3_stmt_readonly(stmt_);
  if (writes)
    if (const Error* refused = conn_->noteWrite()) return *refused;
  const sqlite3_int64 changesBefore = writes ? sqlite3_total_changes64(db_) : 0;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) {
    if (writes && sqlite3_total_changes64(db_) != changesBefore) conn_->noteRowsWritten();
    return false;
  }
  const int code = sqlite3_extended_errcode(db_);
  Error error = sqliteError(db_, code, activity, item);
  sqlite3_reset(stmt_);
  // A read that finds no room fails in temporary storage, not in the connection's files.
  if (conn_) conn_->noteFailure(error, writes && (code & 0xff) == SQLITE_FULL);
  return error;
}

Status Statement::run(Activity activity, const QString& item) {
  for (;;) {
    Result<bool> row = step(activity, item);
    if (!row) return row.error();
    if (!*row) return {};
  }
}

bool Statement::isNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}
qint64 Statement::int64(int column) const {
  return sqlite3_column_int64(stmt_, column);
}
double Statement::real(int column) const {
  return sqlite3_column_double(stmt_, column);
}

QString Statement::text(int column) const {
  // The files hold UTF-8: read as stored, so SQLite makes no UTF-16 copy of its own.
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int bytes = sqlite3_column_bytes(stmt_, column);
  return data ? QString::fromUtf8(data, bytes) : QString();
}

std::string_view Statement::utf8(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int bytes = sqlite3_column_bytes(stmt_, column);
  return data ? std::string_view(data, static_cast<std::size_t>(bytes)) : std::string_view();
}

QByteArray Statement::blob(int column) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
  return QByteArray(data, sqlite3_column_bytes(stmt_, column));
}

void Statement::appendValues(int first, const std::vector<Field>& fields, std::vector<Value>& values) const {
  values.reserve(values.size() + fields.size());
  int column = first;
  for (const Field& field : fields) {
    // One type look-up per column, and the number read as such: rows are read at every move.
    switch (sqlite3_column_type(stmt_, column)) {
      case SQLITE_NULL:
        values.emplace_back();
        break;
      case SQLITE_FLOAT:
        if (field.type == FieldType::Double) {
          values.push_back(Value::dbl(sqlite3_column_double(stmt_, column)));
          break;
        }
        [[fallthrough]];
      default:
        values.push_back(value(column, field.type));
        break;
    }
    ++column;
  }
}

void Statement::appendValues(int first, const std::vector<Field>& fields, RowBlock& block) const {
  int column = first;
  // As value() reads each type. The column's value is fetched once and read with the value calls, which
  // convert as the column calls do: rows are read by the thousand, and each column call costs a look-up
  // of its own. The statement is used by this thread alone, as an unprotected value requires.
  for (const Field& field : fields) {
    sqlite3_value* cell = sqlite3_column_value(stmt_, column);
    if (sqlite3_value_type(cell) == SQLITE_NULL) {
      block.appendNull();
    } else {
      switch (field.type) {
        case FieldType::Text: {
          // Read as stored, so neither SQLite nor a QString makes a copy of its own.
          const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(cell));
          const int bytes = sqlite3_value_bytes(cell);
          block.appendUtf8(data ? std::string_view(data, static_cast<std::size_t>(bytes))
                                : std::string_view());
          break;
        }
        case FieldType::Integer:
        case FieldType::Long:
          block.appendInteger(field.type == FieldType::Integer ? ValueKind::Integer : ValueKind::Long,
                              sqlite3_value_int64(cell));
          break;
        case FieldType::Single:
          block.appendReal(ValueKind::Single, Value::single(sqlite3_value_double(cell)).rawReal());
          break;
        case FieldType::Double:
        case FieldType::Date:
          block.appendReal(field.type == FieldType::Double ? ValueKind::Double : ValueKind::Date,
                           sqlite3_value_double(cell));
          break;
      }
    }
    ++column;
  }
}

Value Statement::value(int column, FieldType type) const {
  if (isNull(column)) return Value();
  switch (type) {
    case FieldType::Text:
      return Value::text(text(column));
    case FieldType::Integer:
      return Value::integer(int64(column));
    case FieldType::Long:
      return Value::lng(int64(column));
    case FieldType::Single:
      return Value::single(real(column));
    case FieldType::Double:
      return Value::dbl(real(column));
    case FieldType::Date:
      return Value::date(real(column));
  }
  return Value();
}

}  // namespace dao::internal
