// Adds 100,000 rows of 20 columns through the database layer (AddNew, setValue by position, Update, all
// in one transaction) and the same rows through raw prepared SQLite statements on a table of the same
// layout, then prints both times and their ratio. Goal: the layer at most 1.5 times the raw time.

#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "dao/database.h"
#include "dao/engine.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "dao/workspace.h"

namespace {

// Rows inserted on each path per round; viaLayer aborts unless the table's record count equals
// this afterwards.
constexpr int kRows = 100'000;
// Each path runs this many times on a fresh file, and main keeps only the fastest time of each.
constexpr int kRounds = 3;

// One column's layout, shared by both paths: viaLayer passes name, type and size to createField,
// while viaRawSqlite uses only name and type to build its CREATE TABLE and INSERT text.
struct Column {
  const char* name;
  dao::FieldType type;
  int size;
};

// The order here must match the order of values in makeRows, since viaLayer sets by position i and
// the raw path binds position i + 1. It holds 8 Text, 4 Long, 2 Integer, 4 Double, 1 Single and 1
// Date column.
const Column kColumns[] = {
    {"NumberInvoice", dao::FieldType::Text, 20},
    {"CustomerCode", dao::FieldType::Text, 20},
    {"SalesmanCode", dao::FieldType::Text, 10},
    {"OutletCode", dao::FieldType::Text, 20},
    {"ItemCode", dao::FieldType::Text, 20},
    {"ItemName", dao::FieldType::Text, 50},
    {"Unit", dao::FieldType::Text, 10},
    {"Note", dao::FieldType::Text, 20},
    {"Qty", dao::FieldType::Long, 0},
    {"Bonus", dao::FieldType::Long, 0},
    {"LineNo", dao::FieldType::Long, 0},
    {"Confirm", dao::FieldType::Long, 0},
    {"Status", dao::FieldType::Integer, 0},
    {"PaymentMethod", dao::FieldType::Integer, 0},
    {"Price", dao::FieldType::Double, 0},
    {"Gross", dao::FieldType::Double, 0},
    {"Discount", dao::FieldType::Double, 0},
    {"Net", dao::FieldType::Double, 0},
    {"Rate", dao::FieldType::Single, 0},
    {"DateInvoice", dao::FieldType::Date, 0},
};
// 20 here, which is the length every row vector in makeRows must have.
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

// All rows are built once, before any timing, so value construction is not measured, and both
// paths insert the same values. For r = 42 the row starts "INV00000042", "C42", "S3" (42 % 13),
// "OUT42", "ITEM42", and Qty 42, Bonus 0, LineNo 3 (42 % 20 + 1).
std::vector<std::vector<dao::Value>> makeRows() {
  std::vector<std::vector<dao::Value>> rows(kRows);
  for (int r = 0; r < kRows; ++r) {
    auto& row = rows[r];
    row.reserve(kColumnCount);
    // Width 8, base 10, zero fill: r = 42 gives "INV00000042", unique per row for r below
    // 100,000,000.
    row.emplace_back(QStringLiteral("INV%1").arg(r, 8, 10, QLatin1Char('0')));
    row.emplace_back(QStringLiteral("C%1").arg(r % 997));
    row.emplace_back(QStringLiteral("S%1").arg(r % 13));
    row.emplace_back(QStringLiteral("OUT%1").arg(r % 211));
    row.emplace_back(QStringLiteral("ITEM%1").arg(r % 503));
    row.emplace_back(QStringLiteral("Item name number %1").arg(r % 503));
    row.emplace_back(QStringLiteral("PCS"));
    // A single space, so Note is never an empty string.
    row.emplace_back(QStringLiteral(" "));
    row.push_back(dao::Value::lng(r % 50));
    row.push_back(dao::Value::lng(r % 3));
    row.push_back(dao::Value::lng(r % 20 + 1));
    row.push_back(dao::Value::lng(r));
    row.push_back(dao::Value::integer(r % 2));
    row.push_back(dao::Value::integer(1));
    row.push_back(dao::Value::dbl(1000.5 + r % 77));
    row.push_back(dao::Value::dbl((r % 50) * 1000.5));
    row.push_back(dao::Value::dbl(0.05));
    row.push_back(dao::Value::dbl((r % 50) * 950.475));
    row.push_back(dao::Value::single(0.1));
    // The date value cycles through 365 consecutive values as r grows.
    row.push_back(dao::Value::date(38353 + r % 365));
  }
  return rows;
}

// Converts a steady_clock duration to fractional seconds for printing and comparing.
double seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// Each round writes its own file (layer0.db, layer1.db, ...), so every round starts from an empty
// table. Creating the table and opening the recordset happen before the clock starts, so only the
// inserts and the commit are timed. Any failure ends the program through qFatal.
double viaLayer(const QString& folder, const std::vector<std::vector<dao::Value>>& rows, int round) {
  dao::Engine engine;
  const QString path = folder + QStringLiteral("/layer%1.db").arg(round);
  auto db = engine.defaultWorkspace().createDatabase(path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"),
                                                     QStringLiteral("pw"));
  if (!db) qFatal("create: %s", qPrintable(db.error().description));
  dao::TableDef def = db->createTableDef(QStringLiteral("Lines"));
  for (const Column& c : kColumns)
    def.createField(QString::fromLatin1(c.name), c.type, c.size).allowZeroLength = true;
  // The table must be appended before openRecordset can find "Lines".
  if (!def.append()) qFatal("append failed");
  auto rs = db->openRecordset(QStringLiteral("Lines"));
  if (!rs) qFatal("open failed");

  const auto start = std::chrono::steady_clock::now();
  // One transaction around all 100,000 rows, the same unit of work as BEGIN IMMEDIATE ... COMMIT
  // on the raw path.
  auto tx = db->beginTransaction();
  if (!tx) qFatal("begin failed");
  for (const auto& row : rows) {
    if (!rs->addNew()) qFatal("addNew failed");
    // Positional setValue relies on the field order created from kColumns matching the value order
    // in each row.
    for (int i = 0; i < kColumnCount; ++i)
      if (!rs->setValue(i, row[i])) qFatal("setValue failed");
    if (auto s = rs->update(); !s) qFatal("update: %s", qPrintable(s.error().description));
  }
  if (!tx->commit()) qFatal("commit failed");
  // The time is taken before the count check, so the check is not measured.
  const double elapsed = seconds(std::chrono::steady_clock::now() - start);
  if (*rs->recordCount() != kRows) qFatal("wrong count");
  return elapsed;
}

// Accepts SQLITE_OK for exec and prepare and SQLITE_DONE for stepping an INSERT. Any other code,
// SQLITE_ROW included, ends the program with SQLite's message.
void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) qFatal("%s: %s", what, sqlite3_errmsg(db));
}

double viaRawSqlite(const QString& folder, const std::vector<std::vector<dao::Value>>& rows, int round) {
  sqlite3* db = nullptr;
  // The two arg calls fill %1 with the folder and then %2 with the round, giving e.g. raw0.db.
  check(sqlite3_open(QStringLiteral("%1/raw%2.db").arg(folder).arg(round).toUtf8().constData(), &db), db,
        "open");
  // Sets the journal mode and full syncing before the table is created, so the commit pays for a
  // synced write.
  check(sqlite3_exec(db, "PRAGMA journal_mode=TRUNCATE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr),
        db, "pragma");
  std::string create = "CREATE TABLE Lines (\"_rid\" INTEGER PRIMARY KEY AUTOINCREMENT";
  std::string insert = "INSERT INTO Lines (";
  std::string marks;
  for (const Column& c : kColumns) {
    // Text maps to TEXT COLLATE NOCASE and Long or Integer to INTEGER. Everything else (Double,
    // Single, Date) maps to REAL, which matches the default branch of the bind switch.
    const char* type = c.type == dao::FieldType::Text ? "TEXT COLLATE NOCASE"
                       : (c.type == dao::FieldType::Long || c.type == dao::FieldType::Integer) ? "INTEGER"
                                                                                               : "REAL";
    create += std::string(", \"") + c.name + "\" " + type;
    // An empty marks string marks the first column, so no comma is written before it. After 20
    // columns, marks holds 20 "?" separated by ", ".
    insert += std::string(marks.empty() ? "" : ", ") + "\"" + c.name + "\"";
    marks += marks.empty() ? "?" : ", ?";
  }
  // STRICT makes SQLite check every bound value against the declared column type.
  create += ") STRICT";
  insert += ") VALUES (" + marks + ")";
  check(sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr), db, "create");
  sqlite3_stmt* stmt = nullptr;
  // Prepared once outside the timed loop and reused for every row through reset.
  check(sqlite3_prepare_v2(db, insert.c_str(), -1, &stmt, nullptr), db, "prepare");

  const auto start = std::chrono::steady_clock::now();
  // IMMEDIATE takes the write lock at once rather than at the first insert.
  check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
  // Text goes as the layer binds it: converted to UTF-8 once, bound without SQLite's own copy.
  std::vector<QByteArray> utf8(kColumnCount);
  for (const auto& row : rows) {
    for (int i = 0; i < kColumnCount; ++i) {
      const dao::Value& v = row[i];
      switch (v.kind()) {
        case dao::ValueKind::Text:
          // SQLITE_STATIC has SQLite keep the pointer rather than copy, so utf8[i] must stay alive
          // until the step below. It is overwritten only while the next row is bound.
          utf8[i] = v.rawText().toUtf8();
          sqlite3_bind_text(stmt, i + 1, utf8[i].constData(), int(utf8[i].size()), SQLITE_STATIC);
          break;
        case dao::ValueKind::Integer:
        case dao::ValueKind::Long:
          // Integer and Long values are both bound as 64-bit integers.
          sqlite3_bind_int64(stmt, i + 1, v.rawInteger());
          break;
        case dao::ValueKind::Null:
          sqlite3_bind_null(stmt, i + 1);
          break;
        // Every other kind (Double, Single, Date) is bound as a double through rawReal.
        default:
          sqlite3_bind_double(stmt, i + 1, v.rawReal());
      }
    }
    check(sqlite3_step(stmt), db, "step");
    // Reset readies the statement for the next row. The old bindings remain, but every column is
    // rebound before the next step.
    sqlite3_reset(stmt);
  }
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  const double elapsed = seconds(std::chrono::steady_clock::now() - start);
  // The statement is finalized and the file closed after the clock stops, outside the measured
  // time.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) qFatal("no temporary folder");
  const auto rows = makeRows();
  // Starting at 1e9 makes the first min take the measured time.
  double layer = 1e9, raw = 1e9;
  // Alternate the two, keep the best of each: the machine is shared.
  for (int round = 0; round < kRounds; ++round) {
    // Each round runs raw first and then the layer, so a passing slowdown tends to hit both, and
    // the minimum of each is kept.
    raw = std::min(raw, viaRawSqlite(dir.path(), rows, round));
    layer = std::min(layer, viaLayer(dir.path(), rows, round));
  }
  std::printf("rows: %d, columns: %d, best of %d rounds\n", kRows, kColumnCount, kRounds);
  std::printf("raw prepared statements: %.3f s (%.2f us/row)\n", raw, raw * 1e6 / kRows);
  std::printf("database layer:          %.3f s (%.2f us/row)\n", layer, layer * 1e6 / kRows);
  // Above 1.00 the layer is slower than raw. For example, 3.0 s against 2.0 s prints 1.50, just at
  // the goal.
  std::printf("ratio layer / raw:       %.2f (goal: at most 1.50)\n", layer / raw);
  return 0;
}
