#pragma once

#include <QString>
#include <optional>
#include <variant>
#include <vector>

#include "dao/result.h"
#include "dao/schema.h"

namespace dao::internal {

struct CreateTableStatement {
  QString table;
  std::vector<Field> fields;
};
struct CreateIndexStatement {
  QString table;
  Index index;
};
struct AddColumnStatement {
  QString table;
  Field field;
};
struct DropTableStatement {
  QString table;
};
// DELETE [*] FROM t: every row of one table.
struct DeleteAllStatement {
  QString table;
};
struct SelectIntoStatement {
  QString target;
  std::optional<QString> file;  // IN 'file'
  QString source;
};

using DdlStatement = std::variant<CreateTableStatement, CreateIndexStatement, AddColumnStatement,
                                  DropTableStatement, DeleteAllStatement, SelectIntoStatement>;

// Parses the DDL forms the server executes, and the one action query it uses (emptying a table). Keywords in
// any case, names bare or [bracketed], an optional trailing ";" and blanks. Types: Text(n) (n 1..255; Text
// alone 255), Integer (32-bit), Single, Double, Date, DateTime. Text fields made this way accept "". Anything
// else: SyntaxError.
Result<DdlStatement> parseDdl(const QString& text);

}  // namespace dao::internal
