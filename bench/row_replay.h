#pragma once

// Replays a posting's rows by raw statements: the storage floor of a benchmark whose posting writes
// many tables, some rows found and changed, some added.

#include <sqlite3.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace si::bench {

// The rows a posting wrote into a server's files, found by comparing copies of the files from before
// and after it, and written again by raw prepared statements, as often as wanted. A row that existed and
// changed is looked up by its indexed columns that did not change, then updated by the differences (numbers
// as deltas, `m = coalesce(m, 0) + ?`, anything else set); a row added is inserted whole, looked up first
// where its table also holds changed rows (find or add).
class RowReplay {
 public:
  // One of the files: its schema in the connection (holding the copy from after the posting), the copy
  // from before it, and what to call it.
  struct File {
    std::string schema;
    QString before;
    std::string label;
  };

  // db: a connection over the "after" copies; skipped: tables the caller writes itself.
  RowReplay(sqlite3* db, std::vector<File> files, const std::set<std::string>& skipped)
      : db_(db), files_(std::move(files)) {
    for (const File& file : files_) {
      const std::string schema = file.schema;
      Exec("ATTACH '" + file.before.toStdString() + "' AS " + Before(schema));
      for (const std::string& table :
           Names(db_, "SELECT name FROM " + schema +
                          ".sqlite_master WHERE type = 'table' AND name NOT "
                          "LIKE 'sqlite%' AND name NOT LIKE '\\_dao%' ESCAPE '\\'")) {
        if (!skipped.count(table)) compare(schema, table);
      }
      Exec("DETACH " + Before(schema));
    }
  }
  ~RowReplay() {
    for (Write& w : writes_) {
      sqlite3_finalize(w.find);
      sqlite3_finalize(w.write);
      for (const Param& p : w.params) sqlite3_value_free(p.value);
    }
  }
  RowReplay(const RowReplay&) = delete;
  RowReplay& operator=(const RowReplay&) = delete;

  // Writes the rows of `schema` once, inside the caller's transaction.
  void write(const std::string& schema) {
    for (Write& w : writes_) {
      if (w.schema != schema) continue;
      sqlite3_int64 rid = w.rid;
      if (w.find) {
        for (int i = 0; i < static_cast<int>(w.keys.size()); ++i) {
          sqlite3_bind_value(w.find, i + 1, w.params[w.keys[i]].value);
        }
        const bool found = sqlite3_step(w.find) == SQLITE_ROW;
        if (found) rid = sqlite3_column_int64(w.find, 0);
        sqlite3_reset(w.find);
        if (w.update && !found) {
          std::fprintf(stderr, "raw: the row of %s to update is not found\n", w.table.c_str());
          continue;
        }
      }
      int i = 0;
      for (const Param& p : w.params) {
        if (!p.written) continue;
        if (p.delta) {
          sqlite3_bind_double(w.write, ++i, *p.delta);
        } else {
          sqlite3_bind_value(w.write, ++i, p.value);
        }
      }
      if (w.update) sqlite3_bind_int64(w.write, ++i, rid);
      if (sqlite3_step(w.write) != SQLITE_DONE || (w.update && sqlite3_changes(db_) != 1)) {
        std::fprintf(stderr, "raw: %s of %s: %s\n", w.update ? "update" : "insert", w.table.c_str(),
                     sqlite3_errmsg(db_));
      }
      sqlite3_reset(w.write);
    }
  }

  // The rows it adds to the file of `schema`.
  int added(const std::string& schema) const {
    return static_cast<int>(std::count_if(writes_.begin(), writes_.end(),
                                          [&](const Write& w) { return w.schema == schema && !w.update; }));
  }

  // What it writes, per file: rows looked up and updated, rows added (looked up first or not).
  std::string describe() const {
    std::string text;
    for (const File& file : files_) {
      const std::string& schema = file.schema;
      int tables = 0, updated = 0, found = 0, added = 0;
      std::string last;
      for (const Write& w : writes_) {
        if (w.schema != schema) continue;
        if (w.table != last) ++tables;
        last = w.table;
        (w.update ? updated : w.find ? found : added) += 1;
      }
      text += (text.empty() ? "" : "; ") + file.label + ": " + std::to_string(tables) + " tables, " +
              std::to_string(updated) + " rows updated, " + std::to_string(found) +
              " added after a look-up, " + std::to_string(added) + " added";
    }
    if (deleted_) text += "; " + std::to_string(deleted_) + " rows deleted (not replayed)";
    return text;
  }

 private:
  // A column's value in the statement: set as stored after the invoice, or added as a difference.
  struct Param {
    std::string column;
    sqlite3_value* value = nullptr;
    std::optional<double> delta;
    bool written = true;  // false: a key that stays
  };
  struct Write {
    std::string schema, table;
    bool update = false;
    std::vector<Param> params;
    std::vector<int> keys;  // positions in params of the look-up's columns
    sqlite3_int64 rid = 0;  // an updated row's, where no column to look it up by stays
    sqlite3_stmt* find = nullptr;
    sqlite3_stmt* write = nullptr;
  };

  static std::vector<std::string> Names(sqlite3* db, const std::string& sql, int column = 0) {
    std::vector<std::string> names;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)));
    }
    sqlite3_finalize(stmt);
    return names;
  }
  static std::string Quoted(const std::string& name) { return "\"" + name + "\""; }
  static std::string Before(const std::string& schema) { return "b_" + schema; }
  static bool Numeric(sqlite3_value* v) {
    const int type = sqlite3_value_type(v);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
  }
  static bool Same(sqlite3_value* a, sqlite3_value* b) {
    const int type = sqlite3_value_type(a);
    if (Numeric(a) && Numeric(b)) return sqlite3_value_double(a) == sqlite3_value_double(b);
    if (type != sqlite3_value_type(b)) return false;
    if (type == SQLITE_NULL) return true;
    const int n = sqlite3_value_bytes(a);
    return n == sqlite3_value_bytes(b) && std::memcmp(sqlite3_value_blob(a), sqlite3_value_blob(b), n) == 0;
  }
  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "raw: %s: %s\n", sql.c_str(), sqlite3_errmsg(db_));
    }
  }
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "raw: cannot prepare %s: %s\n", sql.c_str(), sqlite3_errmsg(db_));
    }
    return stmt;
  }

  // The table's rows changed and added by the invoice, as writes.
  void compare(const std::string& schema, const std::string& table) {
    const std::string after = schema + "." + Quoted(table);
    const std::string before = Before(schema) + "." + Quoted(table);
    std::vector<std::string> columns;
    for (const std::string& name : Names(db_, "PRAGMA " + schema + ".table_info(" + Quoted(table) + ")", 1)) {
      if (name != "_rid") columns.push_back(name);
    }
    std::set<std::string> indexed;
    for (const std::string& index :
         Names(db_, "PRAGMA " + schema + ".index_list(" + Quoted(table) + ")", 1)) {
      for (const std::string& name :
           Names(db_, "PRAGMA " + schema + ".index_info(" + Quoted(index) + ")", 2)) {
        indexed.insert(name);
      }
    }
    std::string list;
    for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + Quoted(c);
    const bool existed =
        !Names(db_, "SELECT name FROM " + Before(schema) + ".sqlite_master WHERE name = '" + table + "'")
             .empty();
    const std::size_t first = writes_.size();
    std::vector<std::string> keyColumns(indexed.begin(), indexed.end());
    if (existed) {
      deleted_ += std::stoi(
          Names(db_, "SELECT count(*) FROM " + before + " WHERE _rid NOT IN (SELECT _rid FROM " + after + ")")
              .front());
      // Changed rows: after's columns, then before's.
      std::string both;
      for (const std::string& c : columns) both += ", a." + Quoted(c);
      for (const std::string& c : columns) both += ", b." + Quoted(c);
      sqlite3_stmt* rows =
          Prepare("SELECT a._rid" + both + " FROM " + after + " a JOIN " + before + " b ON a._rid = b._rid");
      const int n = static_cast<int>(columns.size());
      while (sqlite3_step(rows) == SQLITE_ROW) {
        Write w{schema, table, true, {}, {}, sqlite3_column_int64(rows, 0), nullptr, nullptr};
        bool changed = false;
        for (int i = 0; i < n; ++i) {
          sqlite3_value* a = sqlite3_column_value(rows, 1 + i);
          sqlite3_value* b = sqlite3_column_value(rows, 1 + n + i);
          Param p{columns[i], sqlite3_value_dup(a), std::nullopt, !Same(a, b)};
          if (p.written && Numeric(a) && (Numeric(b) || sqlite3_value_type(b) == SQLITE_NULL)) {
            p.delta = sqlite3_value_double(a) - (Numeric(b) ? sqlite3_value_double(b) : 0.0);
          }
          changed = changed || p.written;
          w.params.push_back(p);
        }
        if (!changed) {
          for (const Param& p : w.params) sqlite3_value_free(p.value);
          continue;
        }
        std::string sets;
        for (int i = 0; i < n; ++i) {
          const Param& p = w.params[i];
          if (!p.written) {
            if (indexed.count(p.column)) w.keys.push_back(i);
            continue;
          }
          const std::string c = Quoted(p.column);
          sets += (sets.empty() ? "" : ", ") + c + (p.delta ? " = coalesce(" + c + ", 0) + ?" : " = ?");
        }
        w.write = Prepare("UPDATE " + after + " SET " + sets + " WHERE _rid = ?");
        writes_.push_back(std::move(w));
      }
      sqlite3_finalize(rows);
      if (writes_.size() > first) {
        keyColumns.clear();
        for (int k : writes_[first].keys) keyColumns.push_back(columns[k]);
      }
    }
    const bool findOrAdd = writes_.size() > first;
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i) marks += i ? ", ?" : "?";
    sqlite3_stmt* rows = Prepare("SELECT " + list + " FROM " + after +
                                 (existed ? " WHERE _rid NOT IN (SELECT _rid FROM " + before + ")" : ""));
    while (sqlite3_step(rows) == SQLITE_ROW) {
      Write w{schema, table, false, {}, {}, 0, nullptr, nullptr};
      for (std::size_t i = 0; i < columns.size(); ++i) {
        w.params.push_back(Param{columns[i],
                                 sqlite3_value_dup(sqlite3_column_value(rows, static_cast<int>(i))),
                                 std::nullopt, true});
        if (findOrAdd && std::count(keyColumns.begin(), keyColumns.end(), columns[i])) {
          w.keys.push_back(static_cast<int>(i));
        }
      }
      w.write = Prepare("INSERT INTO " + after + " (" + list + ") VALUES (" + marks + ")");
      writes_.push_back(std::move(w));
    }
    sqlite3_finalize(rows);
    // The look-ups, by the indexed columns the row keeps.
    for (std::size_t i = first; i < writes_.size(); ++i) {
      Write& w = writes_[i];
      if (w.keys.empty()) continue;
      std::string where;
      for (int k : w.keys) where += (where.empty() ? "" : " AND ") + Quoted(columns[k]) + " IS ?";
      w.find = Prepare("SELECT _rid FROM " + after + " WHERE " + where + " LIMIT 1");
    }
  }

  sqlite3* db_;
  std::vector<File> files_;
  std::vector<Write> writes_;
  int deleted_ = 0;
};

}  // namespace si::bench
