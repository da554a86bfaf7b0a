/*
 * Shared helpers for the AR posting tests: short constructors for text, double and integer values,
 * reading a whole table into column-to-value maps, and appending one row. ARFiles opens the
 * summary and period-history files of a temporary program folder for one slot and creates that
 * slot's staged header and detail tables in the summary file. A test replaces the staged header,
 * begins a transaction across both files, posts, and then commits or rolls back.
 */
#pragma once

#include <gtest/gtest.h>
#include <QMap>
#include <QString>

#include <initializer_list>
#include <utility>
#include <vector>

#include "dao/recordset.h"
#include "dao/transaction.h"
#include "database/current_period.h"
#include "database/layouts/invoice_layouts.h"
#include "database/openers.h"
#include "support/database_fixture.h"

namespace si::ar::test {

using Row = QMap<QString, dao::Value>;
using Columns = std::initializer_list<std::pair<const char*, dao::Value>>;

inline dao::Value T(const char* text) {
  return dao::Value::text(QString::fromUtf8(text));
}
inline dao::Value D(double number) {
  return dao::Value::dbl(number);
}
inline dao::Value I(qint64 number) {
  return dao::Value::integer(number);
}

// Every row of a table in stored order, each as column name -> value.
inline std::vector<Row> ReadRows(dao::Database& db, const QString& table) {
  std::vector<Row> rows;
  dao::Result<dao::Recordset> rs = db.openRecordset(table);
  if (!rs) {
    ADD_FAILURE() << table.toStdString() << ": " << rs.error().description.toStdString();
    return rows;
  }
  while (!rs->eof()) {
    Row row;
    for (const dao::Field& field : rs->fields()) row[field.name] = rs->value(field.name).value();
    rows.push_back(row);
    // A failed moveNext is recorded but does not stop the loop; eof is its only exit.
    EXPECT_TRUE(rs->moveNext().ok());
  }
  return rows;
}

// Only the named columns are set. The ASSERT_* macros return from this helper alone, so a caller
// carries on after a failed row unless it checks for fatal failures.
inline void AddRow(dao::Database& db, const QString& table, Columns columns) {
  dao::Result<dao::Recordset> rs = db.openRecordset(table);
  ASSERT_TRUE(rs.ok()) << rs.error().description.toStdString();
  ASSERT_TRUE(rs->addNew().ok());
  for (const auto& [name, value] : columns) {
    dao::Status set = rs->setValue(QString::fromLatin1(name), value);
    ASSERT_TRUE(set.ok()) << name << ": " << set.error().description.toStdString();
  }
  dao::Status stored = rs->update();
  ASSERT_TRUE(stored.ok()) << stored.error().description.toStdString();
}

// The summary file and the current week's history file of a temporary program folder, opened for one
// transaction-family slot, with the slot's staging tables.
struct ARFiles {
  // Selects the files the openers return and the numbered staging tables.
  static constexpr int kSlot = 3;
  static constexpr double kWorkingDate = 46000;  // 9 December 2025

  si::test::DatabaseFixture f;
  database::CurrentPeriod period;
  database::FileOpeners openers{*f.protocol, period};
  dao::Database summary;
  dao::Database history;
  // site reads from f, which is declared earlier and so is constructed before it.
  QString site = f.protocol->siteSuffix();

  // Week, month and closing-period codes are set before either file is opened. value() expects
  // both openers to succeed.
  ARFiles() {
    period.LocalPeriodWeek = 2;
    period.LocalPeriodMonth = 3;
    period.ClosingGroupPeriodCodes = {QStringLiteral("20260301"), QStringLiteral("20260302")};
    summary = openers.OpenFileKartuPiutang(kSlot).value();
    history = openers.OpenFilePeriodLogTRN(kSlot).value().db;
    EXPECT_TRUE(database::CreateInvoiceHeaderLogTable(summary, headerTable()).ok());
    EXPECT_TRUE(database::CreateInvoiceDetailLogTable(summary, detailTable()).ok());
  }

  static QString headerTable() { return QStringLiteral("tmpInvoiceHeader%1").arg(kSlot); }
  static QString detailTable() { return QStringLiteral("tmpInvoiceDetail%1").arg(kSlot); }

  // Replaces the staged header by one with these columns.
  void stageHeader(Columns columns) {
    dao::Result<dao::Recordset> rs = summary.openRecordset(headerTable());
    ASSERT_TRUE(rs.ok());
    // Deleting and then stepping on until eof empties the table, so at most one staged header
    // exists at a time.
    while (!rs->eof()) {
      ASSERT_TRUE(rs->deleteRow().ok());
      ASSERT_TRUE(rs->moveNext().ok());
    }
    AddRow(summary, headerTable(), columns);
  }

  dao::Transaction begin() {
    // Passing history lets the transaction span both files, so a single commit or rollback covers
    // both.
    dao::Result<dao::Transaction> tx = summary.beginTransaction({history});
    EXPECT_TRUE(tx.ok()) << tx.error().description.toStdString();
    return std::move(tx).value();
  }
};

}  // namespace si::ar::test
