#pragma once

#include <QString>
#include <cstddef>
#include <vector>

#include "dao/value.h"

namespace dao {

// SQL text for WHERE and ORDER BY. It can only be made from a string literal, so no value or name from
// outside ever becomes SQL text: values go in as "?" parameters, client-chosen columns as "{n}" (see
// Query::column).
class SqlFragment {
 public:
  template <std::size_t N>
  consteval SqlFragment(const char (&text)[N]) : text_(text) {}
  const char* text() const { return text_; }

 private:
  const char* text_;
};

// "Select * from <table> [Where ...] [Order by ...]" in the engine's expression forms:
//   column names (bare or [bracketed]), = <> < > <= >=, And Or Not, parentheses, Is Null,
//   LIKE / NOT LIKE with * ? # [..] [!..], InStr (ignores case), LCase, UCase, Len, Trim, LTrim, RTrim,
//   Left, IsNull(x) = True, DateDiff('d', a, b), True, False, #m/d/yyyy# dates, & for joining text.
// Text comparisons ignore the case of ASCII letters (trailing blanks count); rows come in ORDER BY order,
// then stored order.
class Query {
 public:
  explicit Query(QString table) : table_(std::move(table)) {}

  Query& where(SqlFragment condition, std::vector<Value> parameters = {}) {
    where_ = condition.text();
    parameters_ = std::move(parameters);
    return *this;
  }
  Query& orderBy(SqlFragment order) {
    orderBy_ = order.text();
    return *this;
  }
  // A column chosen at run time; the fragments name it "{n}", n being the number returned (from 0).
  // It must be a field of the table, or the query does not open (NoSuchField).
  int column(const QString& name) {
    columns_.push_back(name);
    return static_cast<int>(columns_.size()) - 1;
  }

  // Reads and writes only these fields, in this order, as "Select a, b from <table>" does: a narrow
  // recordset over a wide table, which reads and writes less per row. Every name must be a field of the
  // table (NoSuchField otherwise); an AutoNumber field is always part of it, last when not named. A row
  // added through it holds Null in the other fields. None named: every field.
  Query& select(std::vector<QString> fields) {
    fields_ = std::move(fields);
    return *this;
  }

  // Only the first row the query gives, as "Select Top 1" does: a dynaset or snapshot holds that row or
  // none (a table-type recordset walks the whole table regardless).
  Query& firstRow() {
    rowLimit_ = 1;
    return *this;
  }
  // At most the first n rows (n > 0) the query gives, as "Select Top n" does (a table-type recordset
  // walks the whole table regardless).
  Query& firstRows(int n) {
    rowLimit_ = n > 0 ? n : 0;
    return *this;
  }

  const QString& table() const { return table_; }
  const char* whereText() const { return where_; }
  const char* orderByText() const { return orderBy_; }
  const std::vector<Value>& parameters() const { return parameters_; }
  const std::vector<QString>& columns() const { return columns_; }
  const std::vector<QString>& selectedFields() const { return fields_; }
  bool firstRowOnly() const { return rowLimit_ == 1; }
  int rowLimit() const { return rowLimit_; }  // 0: every row

 private:
  QString table_;
  const char* where_ = nullptr;
  const char* orderBy_ = nullptr;
  std::vector<Value> parameters_;
  std::vector<QString> columns_;
  std::vector<QString> fields_;
  int rowLimit_ = 0;
};

}  // namespace dao
