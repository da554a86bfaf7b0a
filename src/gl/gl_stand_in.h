#pragma once

#include <QString>

#include <array>

#include "dao/database.h"
#include "dao/result.h"

namespace dao {
class Engine;
}

// A stand-in for the GL server's side of its files: the tables the audit reads, in this project's file
// format, and writers of their rows. The benchmarks and the tests make the GL server's data with it.
namespace si::gl {

inline constexpr int kMappingSlots = 9;

// A row of COAMappingFile<Site>: a transaction type's accounts per warehouse and level.
struct MappingRow {
  qint16 type = 0;
  QString warehouse;  // "" is stored as 20 blanks: a row for every warehouse
  qint16 level = 0;   // PGPSelection: 0 general, 1 principal, 2 product group, 3 item
  QString code;       // PGPCode
  std::array<QString, kMappingSlots> account;  // Account01..09; "" stored blank
  std::array<QString, kMappingSlots> dept;     // Dept01..09
  std::array<QString, kMappingSlots> journal;  // Journal01..09
};

// A line of SecondDetailsOfGL<yyyy><mm><Site>.
struct JournalLine {
  QString document;     // LocalTRNNumber
  QString account;      // stored right-aligned in 8
  QString department;   // stored right-aligned in 8
  QString description;  // begins with the item code for item-level lines
  double amount = 0;    // TransAmount
};

// Creates a GL file with its password (none when empty), in the general locale.
dao::Result<dao::Database> CreateGLFile(dao::Engine& engine, const QString& path, const QString& password);

dao::Status CreateMappingTable(dao::Database& db, const QString& table);
dao::Status CreateChartTable(dao::Database& db, const QString& table);
dao::Status CreateJournalTable(dao::Database& db, const QString& table);

dao::Status AddMappingRow(dao::Database& db, const QString& table, const MappingRow& row);
// A chart-of-accounts row: both codes stored right-aligned in 8.
dao::Status AddChartAccount(dao::Database& db, const QString& table, const QString& account,
                            const QString& department);
dao::Status AddJournalLine(dao::Database& db, const QString& table, const JournalLine& line);

}  // namespace si::gl
