/*
 * Builds a table's fixed SQL texts once in the constructor from its quoted field names and
 * schema-qualified name. Texts that depend on the caller are kept in caches: updates by set of
 * written fields, additions by encoded field key, checked additions by key plus condition, and
 * selects by query. A cache that reaches its bound is cleared whole, so anything it returned
 * earlier stops being kept then.
 */
#include "dao/internal/table_sql.h"

#include <algorithm>

#include "dao/internal/names.h"
#include "dao/internal/sql_translate.h"
#include "dao/internal/statement.h"
#include "dao/query.h"
#include "dao/recordset.h"

namespace dao::internal {

namespace {

// Bounds on the kept texts: the sets of written fields and the queries of a table are few in practice,
// but client-chosen columns could make many.
constexpr std::size_t kMaxUpdates = 256;
constexpr std::size_t kMaxSelects = 64;

// The number in the message is how many parameters are missing: 3 expected and 1 given report 2.
Error parameterCountError(int expected, std::size_t given) {
  return makeError(
      ErrorCode::SyntaxError, 3061,
      QStringLiteral("Too few parameters. Expected %1.").arg(expected - static_cast<int>(given)));
}

}  // namespace

// A projection shares the whole table's PlannerState, so both see what is noted through either;
// any other table gets a state of its own.
TableSql::TableSql(std::shared_ptr<const TableInfo> table, std::string schema,
                   const std::shared_ptr<TableSql>& whole)
    : table_(std::move(table)),
      schema_(std::move(schema)),
      planner_(whole ? whole->planner_ : std::make_shared<PlannerState>()) {
  std::string fieldList, placeholders;
  for (const Field& f : table_->fields) {
    if (!fieldList.empty()) {
      fieldList += ", ";
      placeholders += ", ";
    }
    fieldList += quoted(f.name);
    placeholders += '?';
  }
  // For fields A and B, columns is "_rid", "A", "B" and placeholders is ?, ?. insert names only
  // the fields, not "_rid".
  columns = "\"_rid\", " + fieldList;
  from = qualified(schema_, table_->name);
  const std::string select = "SELECT " + columns + " FROM " + from;
  first = SqlText(select + " ORDER BY \"_rid\" LIMIT 1");
  last = SqlText(select + " ORDER BY \"_rid\" DESC LIMIT 1");
  next = SqlText(select + " WHERE \"_rid\" > ? ORDER BY \"_rid\" LIMIT 1");
  previous = SqlText(select + " WHERE \"_rid\" < ? ORDER BY \"_rid\" DESC LIMIT 1");
  byId = SqlText(select + " WHERE \"_rid\" = ?");
  count = SqlText("SELECT count(*) FROM " + from);
  insert = SqlText("INSERT INTO " + from + " (" + fieldList + ") VALUES (" + placeholders + ")");
  remove = SqlText("DELETE FROM " + from + " WHERE \"_rid\" = ?");
  // The "_rid" values go as one JSON array text expanded by json_each, so any number of them needs
  // a single parameter.
  countAmong =
      SqlText("SELECT count(*) FROM " + from + " WHERE \"_rid\" IN (SELECT value FROM json_each(?))");
  // Raises the counter of the _dao_tables row bound by name and returns the value it had before,
  // in one statement.
  autoNumber = SqlText("UPDATE " + quoted(schema_) +
                       "._dao_tables SET next_autonumber = next_autonumber + 1 WHERE name = ? "
                       "RETURNING next_autonumber - 1");
}

// Keyed by the written string itself. For "\1\0\1" over fields A, B, C the text is SET "A" = ?,
// "C" = ? WHERE "_rid" = ?, so values bind in field order with "_rid" last. Chars beyond the field
// count are ignored.
const SqlText& TableSql::update(const std::string& written) {
  auto it = updates_.find(written);
  if (it != updates_.end()) return it->second;
  if (updates_.size() >= kMaxUpdates) updates_.clear();
  std::string sql = "UPDATE " + from + " SET ";
  bool any = false;
  for (std::size_t i = 0; i < written.size() && i < table_->fields.size(); ++i) {
    if (!written[i]) continue;
    if (any) sql += ", ";
    any = true;
    sql += quoted(table_->fields[i].name) + " = ?";
  }
  sql += " WHERE \"_rid\" = ?";
  return updates_.emplace(written, SqlText(std::move(sql))).first->second;
}

const TableSql::AddSql& TableSql::addTo(const std::string& fields) {
  auto it = additions_.find(fields);
  if (it != additions_.end()) return it->second;
  if (additions_.size() >= kMaxUpdates) additions_.clear();
  const auto fieldAt = [&](std::size_t k) {
    return static_cast<std::size_t>(static_cast<unsigned char>(fields[3 * k])) |
           static_cast<std::size_t>(static_cast<unsigned char>(fields[3 * k + 1])) << 8;
  };
  // The places of the sum an amount makes, -1 for none.
  const auto decimalsAt = [&](std::size_t k) { return static_cast<int>(fields[3 * k + 2]) - 1; };
  // Three chars per entry; a trailing partial entry is ignored.
  const std::size_t count = fields.size() / 3;
  AddSql add;
  add.written.assign(table_->fields.size(), '\0');
  std::string sql = "UPDATE " + from + " SET ";
  // Key [C, 2 places][A, none][C, none] gives "C" = checkfinite(checkfinite(coalesce("C", 0) + ?,
  // 2) + ?), "A" = checkfinite(coalesce("A", 0) + ?), with order 0, 2, 1.
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t field = fieldAt(k);
    // A field listed again was summed in full when first met, so its later entries are skipped
    // here.
    if (add.written[field]) continue;
    add.written[field] = 1;
    if (k > 0) sql += ", ";
    const std::string name = quoted(table_->fields[field].name);
    std::string sum = "coalesce(" + name + ", 0)";
    for (std::size_t j = k; j < count; ++j) {
      if (fieldAt(j) != field) continue;
      const int decimals = decimalsAt(j);
      sum = "checkfinite(" + sum + " + ?" + (decimals < 0 ? std::string() : ", " + std::to_string(decimals)) +
            ")";
      // Records each amount's place in the key in the order its "?" appears, which bindAmounts
      // follows.
      add.order.push_back(static_cast<int>(j));
    }
    sql += name + " = " + sum;
  }
  sql += " WHERE \"_rid\" = ?";
  add.sql = SqlText(std::move(sql));
  return additions_.emplace(fields, std::move(add)).first->second;
}

// Field 300 with 2 places encodes as 44, 1, 3. Places above 15 are cut to 15, and negative places
// give 0.
Result<std::string> TableSql::additionFields(std::span<const FieldAmount> amounts) const {
  std::string key;
  key.reserve(3 * amounts.size());
  for (const FieldAmount& a : amounts) {
    if (a.field < 0 || a.field >= static_cast<int>(table_->fields.size()))
      return makeError(ErrorCode::NoSuchField);
    if (table_->fields[a.field].type != FieldType::Double) return makeError(ErrorCode::DataTypeConversion);
    key += static_cast<char>(a.field & 0xff);
    key += static_cast<char>(a.field >> 8);
    key += static_cast<char>(a.decimals < 0 ? 0 : std::min(a.decimals, 15) + 1);
  }
  return key;
}

// The count bound equals the position where the caller binds "_rid".
int TableSql::bindAmounts(Statement& stmt, const AddSql& add, std::span<const FieldAmount> amounts) {
  int p = 0;
  for (int k : add.order) stmt.bindDouble(p++, amounts[k].amount);
  return p;
}

const SqlText& TableSql::addToIfMeets(const std::string& fields, const SelectSql& select) {
  // The field list's length first, so that no field list and condition read as another pair.
  std::string key = std::to_string(fields.size()) + ':' + fields + select.condition;
  auto it = checkedAdditions_.find(key);
  if (it != checkedAdditions_.end()) return it->second;
  if (checkedAdditions_.size() >= kMaxUpdates) checkedAdditions_.clear();
  // Copies addTo's text at once, since addTo may clear additions_.
  std::string sql = addTo(fields).sql.text;
  if (!select.condition.empty()) sql += " AND (" + select.condition + ")";
  return checkedAdditions_.emplace(std::move(key), SqlText(std::move(sql))).first->second;
}

// textParameters may be shorter than parameters; those beyond it are bound by their own kind.
void TableSql::SelectSql::bind(Statement& stmt, int first, const std::vector<Value>& parameters) const {
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const Value& value = parameters[i];
    const int at = first + static_cast<int>(i);
    if (i < textParameters.size() && textParameters[i] && value.isNumber()) {
      stmt.bindText(at, value.toTextOr());
    } else {
      stmt.bind(at, value);
    }
  }
}

// The where and orderBy texts are compared as pointers, so a query hits the cache only with the
// same text pointers, the same dynaset flag, row limit and columns.
Result<const TableSql::SelectSql*> TableSql::select(const Query& query, bool dynaset) {
  const bool firstRow = query.firstRowOnly();
  const int rowLimit = query.rowLimit();
  for (const auto& cached : selects_) {
    if (cached->where == query.whereText() && cached->orderBy == query.orderByText() &&
        cached->dynaset == dynaset && cached->rowLimit == rowLimit && cached->columns == query.columns()) {
      // A match with the wrong parameter count fails each time without being rebuilt.
      if (cached->parameters != static_cast<int>(query.parameters().size()))
        return parameterCountError(cached->parameters, query.parameters().size());
      return &cached->sql;
    }
  }
  SelectSql made;
  // A dynaset reads "_rid" alone unless it is a projection or first-row query; a snapshot always
  // reads the fields.
  made.readsFields = !dynaset || projected() || firstRow;
  std::string sql = "SELECT " + (made.readsFields ? columns : std::string("\"_rid\"")) + " FROM " + from;
  std::string condition;
  int parameters = 0;
  if (query.whereText()) {
    Result<std::string> translated =
        translateCondition(query.whereText(), table_->whole(), query.columns(), &parameters,
                           &made.conditionFields, &made.textParameters);
    if (!translated) return translated.error();
    condition = std::move(*translated);
    sql += " WHERE " + condition;
    made.condition = condition;
  }
  if (parameters != static_cast<int>(query.parameters().size()))
    return parameterCountError(parameters, query.parameters().size());
  sql += " ORDER BY ";
  if (query.orderByText()) {
    Result<std::string> order = translateOrderBy(query.orderByText(), table_->whole(), query.columns());
    if (!order) return order.error();
    sql += *order + ", ";
  }
  // "_rid" always ends the order, so rows with equal sort keys keep a fixed order: ORDER BY x
  // becomes x, "_rid".
  sql += "\"_rid\"";
  // The layer's own count, never a value from outside.
  if (rowLimit > 0) sql += " LIMIT " + std::to_string(rowLimit);
  made.sql = SqlText(std::move(sql));
  if (dynaset && firstRow && !query.orderByText()) {
    std::string still = "SELECT " + columns + " FROM " + from + " WHERE \"_rid\" = ?";
    if (!condition.empty()) still += " AND (" + condition + ")";
    made.stillFirst = SqlText(std::move(still));
  }
  // Clearing destroys the earlier SelectSql objects, so pointers handed out before no longer refer
  // to kept entries.
  if (selects_.size() >= kMaxSelects) selects_.clear();
  selects_.push_back(
      std::make_unique<CachedSelect>(CachedSelect{query.whereText(), query.orderByText(), dynaset, rowLimit,
                                                  query.columns(), parameters, std::move(made)}));
  return &selects_.back()->sql;
}

}  // namespace dao::internal
