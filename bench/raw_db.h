#pragma once

// A raw SQLite handle for the benchmarks' storage floors: what they write by plain prepared statements,
// beside what the server writes through the database layer. A statement that fails says so on stderr.

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace si::bench {

struct Raw {
  sqlite3* db = nullptr;
  Raw() = default;
  Raw(const Raw&) = delete;
  Raw& operator=(const Raw&) = delete;
  ~Raw() { sqlite3_close(db); }
  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::fprintf(stderr, "raw: %s: %s\n", sql.c_str(), error ? error : "?");
      sqlite3_free(error);
    }
  }
  sqlite3_stmt* prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      std::fprintf(stderr, "raw: %s: %s\n", sql.c_str(), sqlite3_errmsg(db));
    return statement;
  }
};

}  // namespace si::bench
