/*
 * Checks each table-creating function against an expected layout by reading the new table back
 * from the catalog of a fresh, empty database file. The expected fields and indexes are text
 * constants, which ParseFields and ParseIndexes turn into name, type and size records. LayoutCases
 * pairs each creator with a table name, those texts, the stated field count and whether the
 * creator builds columns one by one. The parameterized LayoutTest runs every case twice on its own
 * file. The first run creates the table and compares the catalog. The second run creates the table
 * again, expects TableExists, and compares the catalog again. The last test puts the two
 * invoice-header tables in one file.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "dao/engine.h"
#include "dao/tabledef.h"
#include "dao/workspace.h"
#include "database/layouts/ar_layouts.h"
#include "database/layouts/closing_status.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/log_layouts.h"
#include "database/layouts/registration_tables.h"
#include "database/layouts/settings_tables.h"
#include "database/layouts/statistics_layouts.h"
#include "layouts_expected.h"
#include "support/temp_program_folder.h"

namespace si::database {
namespace {

using namespace si::database::test;

struct ExpectedField {
  QString name;
  dao::FieldType type;
  int size;  // Text: characters; other types: width in bytes
};

struct ExpectedIndex {
  QString name;
  QString column;
};

// "Name Type, Name Type, ..." with Type one of Text(n), Integer, Long, Single, Double, Date.
std::vector<ExpectedField> ParseFields(const QString& text) {
  std::vector<ExpectedField> fields;
  for (const QString& entry : text.split(QStringLiteral(", "))) {
    const QStringList parts = entry.split(QLatin1Char(' '));
    const QString& type = parts.at(1);
    if (type.startsWith(QStringLiteral("Text("))) {
      fields.push_back({parts.at(0), dao::FieldType::Text, type.mid(5, type.size() - 6).toInt()});
    } else if (type == QStringLiteral("Integer")) {
      // The types other than Text carry their fixed width in bytes: 2 for Integer, 4 for Long and
      // Single, and 8 for Double and Date.
      fields.push_back({parts.at(0), dao::FieldType::Integer, 2});
    } else if (type == QStringLiteral("Long")) {
      fields.push_back({parts.at(0), dao::FieldType::Long, 4});
    } else if (type == QStringLiteral("Single")) {
      fields.push_back({parts.at(0), dao::FieldType::Single, 4});
    } else if (type == QStringLiteral("Double")) {
      fields.push_back({parts.at(0), dao::FieldType::Double, 8});
    } else if (type == QStringLiteral("Date")) {
      fields.push_back({parts.at(0), dao::FieldType::Date, 8});
    } else {
      // The entry is dropped after the failure is recorded, so the fieldCount check in
      // ExpectCatalog also fails for that case.
      ADD_FAILURE() << "bad expected type in " << entry.toStdString();
    }
  }
  return fields;
}

std::vector<ExpectedIndex> ParseIndexes(const QString& text) {
  std::vector<ExpectedIndex> indexes;
  // This check is needed because splitting an empty string returns one empty entry, which has no
  // second part for parts.at(1).
  if (text.isEmpty()) return indexes;
  for (const QString& entry : text.split(QStringLiteral(", "))) {
    const QStringList parts = entry.split(QLatin1Char(' '));
    indexes.push_back({parts.at(0), parts.at(1)});
  }
  return indexes;
}

// The year layout is the key fields followed by every measure name typed Double. With them, the
// SalesDataYear case expects 183 columns.
QString YearFields() {
  QString text = QString::fromLatin1(kSalesDataKeyFields);
  for (const QString& name : QString::fromLatin1(kSalesDataYearMeasureNames).split(QStringLiteral(", "))) {
    text += QStringLiteral(", ") + name + QStringLiteral(" Double");
  }
  return text;
}

using Creator = std::function<dao::Status(dao::Database&, const QString&)>;

struct LayoutCase {
  const char* label;
  Creator create;
  QString table;
  QString fields;
  QString indexes;
  // This count is compared with the parsed list before the catalog is read, so an error in copying
  // the texts shows up as a mismatch in count.
  int fieldCount;      // as the file format states it, a guard on the transcription above
  bool objectCreated;  // created column by column (else by an SQL statement)
};

// This lets gtest print a failing parameter by its label instead of its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.label;
}

// One period and one site go into every table name that includes them, so the names stay fixed
// across runs.
std::vector<LayoutCase> LayoutCases() {
  const QString period = QStringLiteral("20260302");
  const QString site = QStringLiteral("ABC");
  const auto L = [](const char* text) { return QString::fromLatin1(text); };
  return {
      {"StagingInvoiceHeader", CreateInvoiceHeaderLogTable, QStringLiteral("tmpInvoiceHeader7"),
       L(kInvoiceHeaderFields), L(kInvoiceHeaderIndexes), 83, true},
      {"InvoiceHeaderLog", CreateInvoiceHeaderLogTable,
       QStringLiteral("InvoiceHeaderLogFilePeriod") + period + site, L(kInvoiceHeaderFields),
       L(kInvoiceHeaderIndexes), 83, true},
      {"StagingInvoiceDetail", CreateInvoiceDetailLogTable, QStringLiteral("tmpInvoiceDetail7"),
       L(kInvoiceDetailFields), L(kInvoiceDetailIndexes), 56, true},
      {"InvoiceDetailLog", CreateInvoiceDetailLogTable,
       QStringLiteral("InvoiceDetailsLogFilePeriod") + period + site, L(kInvoiceDetailFields),
       L(kInvoiceDetailIndexes), 56, true},
      {"ARDirectLog", CreateInvoiceLogTable, QStringLiteral("InvoiceLogFilePeriod") + period + site,
       L(kInvoiceLogFields), L(kInvoiceLogIndexes), 20, true},
      {"DirectCreditNoteLog", CreateInvoiceLogTable,
       QStringLiteral("InvoiceLogCNDirectFilePeriod") + period + site, L(kInvoiceLogFields),
       L(kInvoiceLogIndexes), 20, true},
      {"PaymentLog", CreatePaymentLogTable, QStringLiteral("ARServerLogPayment") + period + site,
       L(kPaymentLogFields), L(kPaymentLogIndexes), 18, true},
      {"ReCalcID", CreateReCalcIDTable, QStringLiteral("ReCalcID"), L(kReCalcIDFields), {}, 3, true},
      {"ARCard", CreateARCardTable, QStringLiteral("DetailARCard") + site, L(kARCardFields),
       L(kARCardIndexes), 23, true},
      {"PendingARCard", CreateARCardTable, QStringLiteral("PendingDetailARCard") + site, L(kARCardFields),
       L(kARCardIndexes), 23, true},
      {"ARSummary", CreateARSummaryTable, QStringLiteral("ARSummaryOutlet") + site, L(kARSummaryFields),
       L(kARSummaryIndexes), 11, true},
      {"PendingARSummary", CreateARSummaryTable, QStringLiteral("PendingARSummaryOutlet") + site,
       L(kARSummaryFields), L(kARSummaryIndexes), 11, true},
      {"ARCardArchive", CreateARCardArchiveTable, QStringLiteral("DetailARCardABCYear2026"),
       L(kARCardArchiveFields), L(kARCardArchiveIndexes), 15, true},
      {"SalesDataPeriod", CreateSalesDataPeriodTable, QStringLiteral("GeoSalesDataPeriod") + period,
       L(kSalesDataKeyFields) + QStringLiteral(", ") + L(kSalesDataPeriodMeasures), L(kSalesDataIndexes), 29,
       true},
      {"SalesDataYear", CreateSalesDataYearTable, QStringLiteral("GeoSalesDataPeriod2026"), YearFields(),
       L(kSalesDataIndexes), 183, true},
      {"ItemHPPRecord", CreateItemHPPRecordTable, QStringLiteral("ItemHPPRecord") + site,
       L(kItemHPPRecordFields), L(kItemHPPRecordIndexes), 20, true},
      {"ClosingStatus",
       CreateClosingStatusTable,
       QStringLiteral("LastDateClosingStatus") + site,
       L(kClosingStatusFields),
       {},
       6,
       true},
      {"ScreenPosition",
       CreateScreenPositionTable,
       QStringLiteral("ScreenPosition"),
       L(kScreenPositionFields),
       {},
       5,
       true},
      {"ComputerSetup", [](dao::Database& db, const QString&) { return CreateComputerSetupTable(db); },
       QStringLiteral("ComputerSetup"), L(kComputerSetupFields), L(kComputerSetupIndexes), 13, false},
      {"CurrentDateParameter",
       [](dao::Database& db, const QString&) { return CreateCurrentDateParameterTable(db); },
       QStringLiteral("CurrentDateParameter"),
       L(kCurrentDateParameterFields),
       {},
       6,
       false},
      {"ConfirmNumber",
       CreateConfirmNumberTable,
       QStringLiteral("ConfirmNumberTRN") + site,
       L(kConfirmNumberFields),
       {},
       2,
       false},
      {"ConnectionMap", CreateConnectionMapTable, QStringLiteral("ConnectionMap") + site,
       L(kConnectionMapFields), L(kConnectionMapIndexes), 3, false},
      {"ComputerRegistration",
       [](dao::Database& db, const QString&) { return CreateStationRegistrationTable(db); },
       QStringLiteral("ComputerRegistration"), L(kComputerRegistrationFields),
       L(kComputerRegistrationIndexes), 2, false},
      {"ComputerRegistrationFromHandshake",
       [](dao::Database& db, const QString&) {
         // The Handshake form creates the same table name with three columns and no index, where
         // the default form has two columns and indexes.
         return CreateStationRegistrationTable(db, RegistrationTableForm::Handshake);
       },
       QStringLiteral("ComputerRegistration"),
       L(kComputerRegistrationHandshakeFields),
       {},
       3,
       false},
  };
}

void ExpectCatalog(dao::Database& db, const LayoutCase& c);

// A new, empty database file for each test.
class LayoutFileTest : public ::testing::Test {
 protected:
  // Every test gets a new file in a temporary program folder. If creation fails, the test stops
  // and reports the engine's description.
  void SetUp() override {
    ASSERT_TRUE(folder_.valid());
    auto created = engine_.defaultWorkspace().createDatabase(
        folder_.file(QStringLiteral("Layouts.ABC")), QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"),
        QStringLiteral("pw"));
    ASSERT_TRUE(created.ok()) << created.error().description.toStdString();
    db_ = *created;
  }

  si::test::TempProgramFolder folder_;
  dao::Engine engine_;
  dao::Database db_;
};

class LayoutTest : public LayoutFileTest, public ::testing::WithParamInterface<LayoutCase> {};

// Reads the table back from the file's catalog and compares it with the expected layout.
void ExpectCatalog(dao::Database& db, const LayoutCase& c) {
  // Fields and indexes are compared by position, so a creator that adds the right columns in
  // another order fails here.
  auto table = db.tableDef(c.table);
  ASSERT_TRUE(table.ok()) << table.error().description.toStdString();
  EXPECT_EQ(table->name().toStdString(), c.table.toStdString());

  const std::vector<ExpectedField> fields = ParseFields(c.fields);
  // The parsed list is checked against the stated count before it is checked against the catalog,
  // so a miscounted text is told apart from a wrong table.
  ASSERT_EQ(fields.size(), std::size_t(c.fieldCount));
  ASSERT_EQ(table->fields().size(), fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const dao::Field& actual = table->fields()[i];
    SCOPED_TRACE("field " + std::to_string(i + 1) + " " + fields[i].name.toStdString());
    EXPECT_EQ(actual.name.toStdString(), fields[i].name.toStdString());
    EXPECT_EQ(actual.type, fields[i].type) << dao::fieldTypeName(actual.type).toStdString();
    EXPECT_EQ(actual.size, fields[i].size);
    EXPECT_FALSE(actual.autoIncrement);
    // Column by column, a text refuses a zero-length value; SQL-made columns accept one.
    if (c.objectCreated) {
      EXPECT_FALSE(actual.allowZeroLength);
    }
  }

  const std::vector<ExpectedIndex> indexes = ParseIndexes(c.indexes);
  ASSERT_EQ(table->indexes().size(), indexes.size());
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    const dao::Index& actual = table->indexes()[i];
    SCOPED_TRACE("index " + indexes[i].name.toStdString());
    EXPECT_EQ(actual.name.toStdString(), indexes[i].name.toStdString());
    // Every expected index is non-unique and non-primary, and covers one ascending column.
    EXPECT_FALSE(actual.primary);
    EXPECT_FALSE(actual.unique);
    ASSERT_EQ(actual.fields.size(), 1u);
    EXPECT_EQ(actual.fields[0].name.toStdString(), indexes[i].column.toStdString());
    EXPECT_FALSE(actual.fields[0].descending);
  }
}

TEST_P(LayoutTest, CreatesTheTableAsTheFileFormatFixesIt) {
  const LayoutCase& c = GetParam();
  ASSERT_TRUE(c.create(db_, c.table).ok());
  auto names = db_.tableNames();
  ASSERT_TRUE(names.ok());
  // Joining the table names must give exactly this name, so the creator makes no second table.
  EXPECT_EQ(names->join(QLatin1Char(',')).toStdString(), c.table.toStdString());
  ExpectCatalog(db_, c);
}

// A failed second creation must leave the first table exactly as the first test checks it.
TEST_P(LayoutTest, CreatingAnExistingTableFailsAndChangesNothing) {
  const LayoutCase& c = GetParam();
  ASSERT_TRUE(c.create(db_, c.table).ok());
  const dao::Status again = c.create(db_, c.table);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, dao::ErrorCode::TableExists);
  ExpectCatalog(db_, c);
}

// The case label becomes the test name, so labels must be unique and usable as gtest names.
INSTANTIATE_TEST_SUITE_P(AllTables, LayoutTest, ::testing::ValuesIn(LayoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.label; });

// Index names belong to their table: a staging table and a period log of one layout in one file each
// carry the full set.
TEST_F(LayoutFileTest, TablesOfOneLayoutInOneFileEachHaveTheirIndexes) {
  // Only the cases sharing the invoice header field text are used, which are the staging table and
  // the period log. All of them are created before any is checked, so a clash of index names
  // between them would surface.
  const std::vector<LayoutCase> cases = LayoutCases();
  for (const LayoutCase& c : cases) {
    if (c.fields != QString::fromLatin1(kInvoiceHeaderFields)) continue;
    ASSERT_TRUE(c.create(db_, c.table).ok()) << c.label;
  }
  for (const LayoutCase& c : cases) {
    if (c.fields != QString::fromLatin1(kInvoiceHeaderFields)) continue;
    SCOPED_TRACE(c.label);
    ExpectCatalog(db_, c);
  }
}

}  // namespace
}  // namespace si::database
