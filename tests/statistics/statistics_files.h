/*
 * Test helpers that open the summary file and the current week's history file for slot 3 of a
 * temporary program folder, with the period set to week 2 of month 3. Header and Line hold one
 * invoice's staged values with working defaults. stage writes those values into the summary file's
 * temporary header and detail tables, post or begin wraps the statistics update in a transaction
 * over both files, and rows reads a history table back as column-to-value maps. ExpectMeasures
 * checks a row's measure columns month by month.
 */
#pragma once

#include <gtest/gtest.h>
#include <QMap>
#include <QString>

#include <map>
#include <vector>

#include "dao/recordset.h"
#include "dao/transaction.h"
#include "database/current_period.h"
#include "database/layouts/invoice_layouts.h"
#include "database/openers.h"
#include "statistics/line_measures.h"
#include "statistics/sales_data_kind.h"
#include "statistics/sales_statistics.h"
#include "support/database_fixture.h"
#include "text/fixed_width.h"

namespace si::statistics::test {

using Row = QMap<QString, dao::Value>;

inline dao::Value D(double number) {
  return dao::Value::dbl(number);
}
inline dao::Value I(qint64 number) {
  return dao::Value::integer(number);
}

// A staged header; GeoHierarchie and Hierarchie are assembled from their segments unless given whole.
struct Header {
  QString area = QStringLiteral("A1");
  QString depo = QStringLiteral("D1");
  QString stockPoint = QStringLiteral("SP1");
  QString route = QStringLiteral("R1");
  QString geoTail;  // characters 81..100, part of no key
  // When set, it replaces the assembled GeoHierarchie whole, so a test can give a string shorter
  // than the 80 key characters.
  std::optional<QString> geoHierarchie;
  QString subRoute = QStringLiteral("SR1");
  QString levelPrefix = QStringLiteral("HH");  // characters 1..6 of Hierarchie, part of no key
  QString level0 = QStringLiteral("L0");
  QString level1 = QStringLiteral("L1");
  QString level2 = QStringLiteral("L2");
  QString salesman = QStringLiteral("S9");
  QString warehouse = QStringLiteral("WH1");
  QString outletType = QStringLiteral("OT1");
  // Tests use -1 for a document that is neither sale nor return; 0 is the default.
  dao::Value type = I(0);
  double extraDiscount = 0;

  // Four segments of 20 characters each, followed by the tail; for example, area A1 takes
  // characters 1 to 20, padded with blanks.
  QString geo() const {
    if (geoHierarchie) return *geoHierarchie;
    using si::text::PadRight;
    return PadRight(area, 20) + PadRight(depo, 20) + PadRight(stockPoint, 20) + PadRight(route, 20) + geoTail;
  }
  // Gives 6 + 12 + 6 + 12 + 6 + 12 = 54 characters, with level0 at 7 to 18, level1 at 25 to 36 and
  // level2 at 43 to 54; the blank 6-character gaps separate the levels.
  QString hierarchie() const {
    using si::text::PadRight;
    return PadRight(levelPrefix, 6) + PadRight(level0, 12) + PadRight(QString(), 6) + PadRight(level1, 12) +
           PadRight(QString(), 6) + PadRight(level2, 12);
  }
};

struct Line {
  QString item = QStringLiteral("ITM1");
  QString group = QStringLiteral("GRP1");
  QString principal = QStringLiteral("PR1");
  QString bonusCode;
  QString bonusGroup;
  QString bonusPrincipal;
  dao::Value orderQty = D(1);
  dao::Value satuan = I(1);
  dao::Value priceSet = D(110);
  dao::Value priceTax = D(10);
  double cogs = 0;
  double percentDiscount = 0;
  double fixDiscount = 0;
  double bonusQty = 0;
  double bonusCogs = 0;
  double bonusValue = 0;
};

// The summary file and the current week's history file (week 2 of period month 3 of 2026) of a temporary
// program folder, opened for one transaction-family slot, with its staging tables.
struct StatisticsFiles {
  static constexpr int kSlot = 3;
  // The last of the ClosingGroupPeriodCodes that the constructor sets, so it is the current week's
  // code.
  static constexpr const char* kPeriodCode = "20260302";

  si::test::DatabaseFixture f;
  database::CurrentPeriod period;
  database::FileOpeners openers{*f.protocol, period};
  dao::Database summary;
  dao::Database history;

  // The period fields are set before either file is opened through openers.
  StatisticsFiles() {
    period.LocalPeriodWeek = 2;
    period.LocalPeriodMonth = 3;
    period.ClosingGroupPeriodCodes = {QStringLiteral("20260301"), QStringLiteral("20260302")};
    summary = openers.OpenFileKartuPiutang(kSlot).value();
    history = openers.OpenFilePeriodLogTRN(kSlot).value().db;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a constructor.
    EXPECT_TRUE(database::CreateInvoiceHeaderLogTable(summary, headerTable()).ok());
    EXPECT_TRUE(database::CreateInvoiceDetailLogTable(summary, detailTable()).ok());
  }

  static QString headerTable() { return QStringLiteral("tmpInvoiceHeader%1").arg(kSlot); }
  static QString detailTable() { return QStringLiteral("tmpInvoiceDetail%1").arg(kSlot); }
  static QString periodCode() { return QString::fromLatin1(kPeriodCode); }

  // Deletes the current row, then moves on, until the end; the temporary tables are emptied, not
  // dropped.
  static void Clear(dao::Database& db, const QString& table) {
    dao::Result<dao::Recordset> rs = db.openRecordset(table);
    ASSERT_TRUE(rs.ok());
    while (!rs->eof()) {
      ASSERT_TRUE(rs->deleteRow().ok());
      ASSERT_TRUE(rs->moveNext().ok());
    }
  }

  static void SetAll(dao::Recordset& rs, const std::vector<std::pair<const char*, dao::Value>>& columns) {
    for (const auto& [name, value] : columns) {
      // For example, the default Line's empty bonusCode leaves BonusCode without a value instead
      // of storing an empty string.
      if (value.isText() && value.rawText().isEmpty()) continue;  // an empty text stays without a value
      dao::Status s = rs.setValue(QString::fromLatin1(name), value);
      ASSERT_TRUE(s.ok()) << name << ": " << s.error().description.toStdString();
    }
  }

  // Replaces the staged invoice: one header and these lines in this order.
  void stage(const Header& header, const std::vector<Line>& lines) {
    // Both tables are emptied first, so the statistics only ever see this one invoice.
    Clear(summary, headerTable());
    Clear(summary, detailTable());
    dao::Result<dao::Recordset> h = summary.openRecordset(headerTable());
    ASSERT_TRUE(h.ok());
    ASSERT_TRUE(h->addNew().ok());
    SetAll(*h, {{"GeoHierarchie", dao::Value::text(header.geo())},
                {"Hierarchie", dao::Value::text(header.hierarchie())},
                {"UnderSubRoute", dao::Value::text(header.subRoute)},
                {"SalesmanCode", dao::Value::text(header.salesman)},
                {"WareHouseCode", dao::Value::text(header.warehouse)},
                {"OutletType", dao::Value::text(header.outletType)},
                {"TypeOfThisFile", header.type},
                {"TotalExtraDiscountAmount", D(header.extraDiscount)}});
    ASSERT_TRUE(h->update().ok());
    dao::Result<dao::Recordset> d = summary.openRecordset(detailTable());
    ASSERT_TRUE(d.ok());
    for (const Line& line : lines) {
      ASSERT_TRUE(d->addNew().ok());
      SetAll(*d, {{"ItemCode", dao::Value::text(line.item)},
                  {"GroupProduct", dao::Value::text(line.group)},
                  {"PrincipalCode", dao::Value::text(line.principal)},
                  {"BonusCode", dao::Value::text(line.bonusCode)},
                  {"BonusGroupProduct", dao::Value::text(line.bonusGroup)},
                  {"BonusPrincipalCode", dao::Value::text(line.bonusPrincipal)},
                  {"OrderQty", line.orderQty},
                  {"SatuanPembagi", line.satuan},
                  {"PriceSet", line.priceSet},
                  {"PriceTax", line.priceTax},
                  {"COGS", D(line.cogs)},
                  {"PersenDiscountValue", D(line.percentDiscount)},
                  {"FixDiscount", D(line.fixDiscount)},
                  {"BonusQty", D(line.bonusQty)},
                  {"BonusCOGS", D(line.bonusCogs)},
                  {"BonusValue", D(line.bonusValue)}});
      ASSERT_TRUE(d->update().ok());
    }
  }

  dao::Transaction begin() {
    // The history file joins the summary's transaction, so commit and rollback cover both files
    // together.
    dao::Result<dao::Transaction> tx = summary.beginTransaction({history});
    EXPECT_TRUE(tx.ok()) << tx.error().description.toStdString();
    return std::move(tx).value();
  }

  // Posts the staged invoice's statistics in a transaction of its own; the statistics' outcome.
  dao::Status post(const QString& code = periodCode());

  std::vector<Row> rows(const QString& table) {
    std::vector<Row> result;
    dao::Result<dao::Recordset> rs = history.openRecordset(table);
    // A table that has not been created reads as no rows, which lets snapshots include tables a
    // failed post never made.
    if (!rs) return result;
    while (!rs->eof()) {
      Row row;
      // Every column is copied, so == on two Row maps compares keys and measures alike.
      for (const dao::Field& field : rs->fields()) row[field.name] = rs->value(field.name).value();
      result.push_back(row);
      EXPECT_TRUE(rs->moveNext().ok());
    }
    return result;
  }
  std::vector<Row> periodRows(SalesDataKind kind) { return rows(PeriodTableName(kind, periodCode())); }
  std::vector<Row> yearRows(SalesDataKind kind) { return rows(YearTableName(kind, QStringLiteral("2026"))); }
};

// Commits whatever the statistics' outcome; with the savepoint variant the commit is expected to
// succeed even when the statistics fail.
inline dao::Status StatisticsFiles::post(const QString& code) {
  dao::Transaction tx = begin();
  dao::Status posted = UpdateSalesStatisticsInSavepoint(summary, history, kSlot, code);
  EXPECT_TRUE(tx.commit().ok());
  return posted;
}

using Measures = std::map<Measure, double>;

// Every measure of `month` (0: a period row) equals `expected`, 0 where not named; in a year row every
// other month holds 0.
inline void ExpectMeasures(const Row& row, int month, const Measures& expected) {
  // Month 0 checks only the period row's columns. Any other month checks months 1 to kMonths; for
  // month 3, the named values must appear in month 3's columns and 0 in every other month's.
  const int first = month == 0 ? 0 : 1;
  const int last = month == 0 ? 0 : kMonths;
  for (int m = first; m <= last; ++m) {
    for (int i = 0; i < kMeasureCount; ++i) {
      const Measure measure = static_cast<Measure>(i);
      const QString& column = MeasureColumn(measure, m);
      const auto named = expected.find(measure);
      // A measure that is not named, or a month other than the requested one, must hold 0.
      const double want = m == month && named != expected.end() ? named->second : 0;
      EXPECT_EQ(row.value(column), D(want)) << column.toStdString();
    }
  }
}

}  // namespace si::statistics::test
