/*
 * Builds a fresh password-protected database in a temporary folder for each test, then drives the
 * table creators and record readers and writers of the database layouts through the data access
 * layer and checks what ends up stored. SetUp creates the database, and RowCount and AddRow open
 * recordsets on it around the code under test. The cases are: openOrCreate with a creator that
 * counts its calls; the column limits of a created table; the closing-status read and handshake
 * write; the saved window placement; and the registration texts. Tests share no state, because
 * each one starts from a new file.
 */
#include <gtest/gtest.h>

#include <vector>

#include "dao/engine.h"
#include "dao/open_or_create.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/workspace.h"
#include "database/layouts/ar_layouts.h"
#include "database/layouts/closing_status.h"
#include "database/layouts/log_layouts.h"
#include "database/layouts/registration_tables.h"
#include "support/temp_program_folder.h"

namespace si::database {
namespace {

// Every test starts with an empty database, so this table exists only after the test or
// ReadClosingStatus creates it.
const QString kClosingTable = QStringLiteral("LastDateClosingStatusABC");

class LayoutRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.valid());
    // The database is created with the locale string and password shown. If the folder or the file
    // cannot be made, ASSERT ends the test before db_ is used.
    auto created = engine_.defaultWorkspace().createDatabase(
        folder_.file(QStringLiteral("MainSI.ABC")), QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"),
        QStringLiteral("pw"));
    ASSERT_TRUE(created.ok()) << created.error().description.toStdString();
    db_ = *created;
  }

  // Returns the record count, or -1 when the table cannot be opened or the count cannot be read.
  // That way a missing table reads as -1 and an empty one as 0.
  qint64 RowCount(const QString& table) {
    auto rs = db_.openRecordset(table);
    if (!rs) return -1;
    auto count = rs->recordCount();
    rs->close();
    return count ? *count : -1;
  }

  // Adds one row with the given values and leaves every other field without a value.
  void AddRow(const QString& table, const std::vector<std::pair<QString, dao::Value>>& values) {
    auto rs = db_.openRecordset(table);
    // An ASSERT inside this helper only returns from the helper, and the calling test keeps
    // running.
    ASSERT_TRUE(rs.ok());
    // Fields not passed to setValue stay without a value. The read tests rely on this to see how
    // missing values come back.
    ASSERT_TRUE(rs->addNew().ok());
    for (const auto& [field, value] : values)
      ASSERT_TRUE(rs->setValue(field, value).ok()) << field.toStdString();
    ASSERT_TRUE(rs->update().ok());
    rs->close();
  }

  // Owns the temporary folder that holds MainSI.ABC.
  si::test::TempProgramFolder folder_;
  dao::Engine engine_;
  dao::Database db_;
};

// --- open, create on failure, open again ---

TEST_F(LayoutRecordsTest, OpenOrCreateCreatesAMissingTableOnceThenOpensIt) {
  const QString name = QStringLiteral("DetailARCardABC");
  int creations = 0;
  // The lambda counts its calls, so the test can tell whether openOrCreate ran it.
  const auto create = [&] {
    ++creations;
    return CreateARCardTable(db_, name);
  };
  // The table is missing, so openOrCreate runs the creator and then opens the new table. The table
  // has no rows, so eof is true at once, and it has 23 columns.
  auto first = dao::openOrCreate(db_, name, create);
  ASSERT_TRUE(first.ok()) << first.error().description.toStdString();
  EXPECT_TRUE(first->eof());
  EXPECT_EQ(first->fieldCount(), 23);
  first->close();
  EXPECT_EQ(creations, 1);

  // The table now exists, so the open succeeds directly and the creator count stays at 1.
  auto second = dao::openOrCreate(db_, name, create);
  ASSERT_TRUE(second.ok());
  second->close();
  EXPECT_EQ(creations, 1);
}

TEST_F(LayoutRecordsTest, OpenOrCreateDoesNotCreateOnOtherFailures) {
  int creations = 0;
  // A copy of the handle is closed so that the open fails for a reason other than a missing table.
  // openOrCreate must then pass that error back, fill lastErrorText, and not run the creator.
  dao::Database closed = db_;
  closed.close();
  QString lastErrorText;
  auto rs = dao::openOrCreate(
      closed, QStringLiteral("DetailARCardABC"),
      [&] {
        ++creations;
        return CreateARCardTable(closed, QStringLiteral("DetailARCardABC"));
      },
      &lastErrorText);
  ASSERT_FALSE(rs.ok());
  EXPECT_NE(rs.error().code, dao::ErrorCode::NoSuchTable);
  EXPECT_FALSE(lastErrorText.isEmpty());
  EXPECT_EQ(creations, 0);
}

// A creator run on an existing table keeps its rows; the marker's writer relies on this when it creates
// the table before every write.
TEST_F(LayoutRecordsTest, CreatingAnExistingTableKeepsItsRows) {
  ASSERT_TRUE(CreateReCalcIDTable(db_, kReCalcIDTable).ok());
  AddRow(kReCalcIDTable, {{QStringLiteral("ReCalcID"), dao::Value::integer(1)},
                          {QStringLiteral("ReCalcDate"), dao::Value::date(46000)}});
  // A second run must fail with TableExists instead of dropping and rebuilding the table.
  const dao::Status again = CreateReCalcIDTable(db_, kReCalcIDTable);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, dao::ErrorCode::TableExists);
  auto rs = db_.openRecordset(kReCalcIDTable);
  ASSERT_TRUE(rs.ok());
  ASSERT_FALSE(rs->eof());
  // The values come back as doubles. -1 is the fallback for a field without a value, so a lost row
  // or value would read as -1.
  EXPECT_EQ(rs->value(QStringLiteral("ReCalcID"))->toDoubleOr(-1), 1);
  EXPECT_EQ(rs->value(QStringLiteral("ReCalcDate"))->toDoubleOr(-1), 46000);
  rs->close();
  // A count of 1 shows that the second creator run added no row.
  EXPECT_EQ(RowCount(kReCalcIDTable), 1);
}

// Created column by column: a zero-length text is refused, one blank and a full-width text are stored,
// a longer one is refused, and a 16-bit column refuses 32768.
TEST_F(LayoutRecordsTest, CreatedColumnsKeepTheirWidths) {
  const QString name = QStringLiteral("ARSummaryOutletABC");
  ASSERT_TRUE(CreateARSummaryTable(db_, name).ok());
  auto rs = db_.openRecordset(name);
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->addNew().ok());
  const QString outlet = QStringLiteral("OutletCode");
  // A refused setValue leaves the new row open for editing, so the later setValue calls on the
  // same field still succeed and update goes through.
  EXPECT_EQ(rs->setValue(outlet, dao::Value::text(QString())).error().code,
            dao::ErrorCode::ZeroLengthNotAllowed);
  EXPECT_EQ(rs->setValue(outlet, dao::Value::text(QString(13, QLatin1Char('X')))).error().code,
            dao::ErrorCode::FieldTooSmall);
  EXPECT_TRUE(rs->setValue(outlet, dao::Value::text(QStringLiteral(" "))).ok());
  EXPECT_TRUE(rs->setValue(outlet, dao::Value::text(QString(12, QLatin1Char('X')))).ok());
  // NumberOfInvoice is a 16-bit Integer: 32768 is one past its maximum and overflows, while 32767
  // fits.
  EXPECT_EQ(rs->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(32768)).error().code,
            dao::ErrorCode::NumericOverflow);
  EXPECT_TRUE(rs->setValue(QStringLiteral("NumberOfInvoice"), dao::Value::integer(32767)).ok());
  EXPECT_TRUE(rs->update().ok());
  rs->close();
}

// --- closing status ---

TEST_F(LayoutRecordsTest, ReadingAMissingClosingStatusCreatesTheTableAndReportsNoRow) {
  // Values set before the read show what it leaves alone. With no table, the read creates one,
  // sets noClosingStatusRow to -1, and keeps closingDateEnd at 45000 and closingDateStatus at 1.
  ClosingStatus status;
  status.closingDateEnd = 45000;
  status.closingDateStatus = 1;
  ASSERT_TRUE(ReadClosingStatus(db_, kClosingTable, status).ok());
  EXPECT_EQ(status.noClosingStatusRow, -1);
  EXPECT_EQ(status.closingDateEnd, 45000);
  EXPECT_EQ(status.closingDateStatus, 1);
  // A count of 0 rather than -1 shows that the table now exists but is empty.
  EXPECT_EQ(RowCount(kClosingTable), 0);
}

// A closing status an older or foreign program wrote may hold a flag no 16-bit column holds: the read
// fails, naming it, and the status read before stays as it was.
TEST_F(LayoutRecordsTest, AClosingFlagBeyondItsColumnFailsTheReadWithItsReason) {
  // shown is the spelling the error text must contain for each value; for example, 1e300 appears
  // as 1E+300. 65537 is past both 32767 and 65535.
  const struct {
    const char* field;
    double value;
    const char* shown;
  } cases[] = {{"ClosingDateStatus", 1e300, "1E+300"},
               {"InstructionToCloseReport", -1e300, "-1E+300"},
               {"InstructionToCloseReport", 65537, "65537"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    (void)db_.dropTable(kClosingTable);
    ASSERT_TRUE(db_.execute(QStringLiteral("CREATE TABLE ") + kClosingTable +
                            QStringLiteral(
                                " (ReportDateStart Double, ClosingDateEnd Double, ClosingDateStatus Double, "
                                "LastDateRunServer Double, InstructionToCloseReport Double, "
                                "LastClosingDateEnd Double)"))
                    .ok());
    // A valid row is written first; the edit below then puts the bad value into a single field.
    AddRow(kClosingTable, {{QStringLiteral("ClosingDateEnd"), dao::Value::dbl(45950)},
                           {QStringLiteral("ClosingDateStatus"), dao::Value::dbl(1)},
                           {QStringLiteral("InstructionToCloseReport"), dao::Value::dbl(0)}});
    {
      auto rs = db_.openRecordset(kClosingTable);
      ASSERT_TRUE(rs.ok() && rs->edit().ok());
      ASSERT_TRUE(rs->setValue(QLatin1String(c.field), dao::Value::dbl(c.value)).ok() && rs->update().ok());
    }
    ClosingStatus status;
    status.closingDateEnd = 45000;
    // closingDateEnd is preset to 45000 while the row holds 45950. Seeing 45000 afterwards shows
    // that the failed read copied nothing into the status, and closingDateStatus keeps its default
    // of 0.
    const dao::Status read = ReadClosingStatus(db_, kClosingTable, status);
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().description.contains(QLatin1String(c.field)) &&
                read.error().description.contains(QLatin1String(c.shown)))
        << read.error().description.toStdString();
    EXPECT_EQ(status.closingDateEnd, 45000);
    EXPECT_EQ(status.closingDateStatus, 0);
  }
}

TEST_F(LayoutRecordsTest, FirstHandshakeWritesANewClosingStatusRow) {
  ClosingStatus status;
  ASSERT_TRUE(ReadClosingStatus(db_, kClosingTable, status).ok());
  // The read-back below shows that a first write stores ClosingDateStatus 0 even though the
  // handshake carries 1. It also stores ReportDateStart as 46000, a value the handshake does not
  // contain.
  const HandshakeClosing handshake{46003, 46003, 45999, 1};
  ASSERT_TRUE(WriteClosingStatusRow(db_, kClosingTable, handshake, status).ok());
  // After a first write, the in-memory status takes the values just written; later handshakes
  // leave it unchanged.
  EXPECT_EQ(status.lastDateRunServer, 46003);
  EXPECT_EQ(status.closingDateEnd, 46003);
  EXPECT_EQ(status.closingDateStatus, 0);

  ClosingStatus read;
  ASSERT_TRUE(ReadClosingStatus(db_, kClosingTable, read).ok());
  // 0 here means a row now exists, where the empty table gave -1.
  EXPECT_EQ(read.noClosingStatusRow, 0);
  EXPECT_EQ(read.reportDateStart, 46000);  // the first day of the current week
  EXPECT_EQ(read.lastClosingDateEnd, 45999);
  EXPECT_EQ(read.lastDateRunServer, 46003);
  EXPECT_EQ(read.closingDateEnd, 46003);
  EXPECT_EQ(read.closingDateStatus, 0);
  EXPECT_EQ(read.instructionToCloseReport, 0);
  EXPECT_EQ(RowCount(kClosingTable), 1);
}

TEST_F(LayoutRecordsTest, LaterHandshakesRewriteOnlyRunDateClosingDateAndStatus) {
  ASSERT_TRUE(CreateClosingStatusTable(db_, kClosingTable).ok());
  AddRow(kClosingTable, {{QStringLiteral("ReportDateStart"), dao::Value::date(45900)},
                         {QStringLiteral("ClosingDateEnd"), dao::Value::date(45950)},
                         {QStringLiteral("ClosingDateStatus"), dao::Value::integer(0)},
                         {QStringLiteral("LastDateRunServer"), dao::Value::date(45950)},
                         {QStringLiteral("InstructionToCloseReport"), dao::Value::integer(1)},
                         {QStringLiteral("LastClosingDateEnd"), dao::Value::date(45899)}});
  ClosingStatus status;
  ASSERT_TRUE(ReadClosingStatus(db_, kClosingTable, status).ok());
  const ClosingStatus before = status;

  // Because a row exists, the handshake's 1 becomes ClosingDateStatus. ReportDateStart 45900,
  // InstructionToCloseReport 1 and LastClosingDateEnd 45899 stay as they were; the handshake's
  // 46006 does not replace 45899.
  ASSERT_TRUE(WriteClosingStatusRow(db_, kClosingTable, {46010, 46010, 46006, 1}, status).ok());
  // The in-memory status keeps the previous run's values for the date guard.
  EXPECT_EQ(status.closingDateEnd, before.closingDateEnd);
  EXPECT_EQ(status.lastDateRunServer, before.lastDateRunServer);
  EXPECT_EQ(status.closingDateStatus, before.closingDateStatus);

  ClosingStatus read;
  ASSERT_TRUE(ReadClosingStatus(db_, kClosingTable, read).ok());
  EXPECT_EQ(read.lastDateRunServer, 46010);
  EXPECT_EQ(read.closingDateEnd, 46010);
  EXPECT_EQ(read.closingDateStatus, 1);
  EXPECT_EQ(read.reportDateStart, 45900);
  EXPECT_EQ(read.instructionToCloseReport, 1);
  EXPECT_EQ(read.lastClosingDateEnd, 45899);
  // The single row is rewritten in place, not added to.
  EXPECT_EQ(RowCount(kClosingTable), 1);
}

TEST_F(LayoutRecordsTest, ClosingStatusFieldsWithoutValueReadAsZero) {
  ASSERT_TRUE(CreateClosingStatusTable(db_, kClosingTable).ok());
  // Only ClosingDateEnd gets a value. The fields preset to 12 and 1 must come back as 0, so a
  // field without a value overwrites the in-memory one with zero.
  AddRow(kClosingTable, {{QStringLiteral("ClosingDateEnd"), dao::Value::date(45950)}});
  ClosingStatus status;
  status.lastDateRunServer = 12;
  status.instructionToCloseReport = 1;
  ASSERT_TRUE(ReadClosingStatus(db_, kClosingTable, status).ok());
  EXPECT_EQ(status.noClosingStatusRow, 0);
  EXPECT_EQ(status.closingDateEnd, 45950);
  EXPECT_EQ(status.lastDateRunServer, 0);
  EXPECT_EQ(status.instructionToCloseReport, 0);
}

// --- window position ---

TEST_F(LayoutRecordsTest, FirstStartStoresTheCurrentPlacementAndRestoresItNextTime) {
  // The values in order are state, left, top, width and height, matching the stored fields checked
  // below.
  const WindowPlacement current{2, 120, 240, 9600, 7200};
  // With no table, the first read creates it, stores the current placement as its one row, and
  // returns no stored placement.
  auto first = ReadScreenPosition(db_, current);
  ASSERT_TRUE(first.ok()) << first.error().description.toStdString();
  EXPECT_FALSE(first->has_value());
  EXPECT_EQ(RowCount(kScreenPositionTable), 1);

  // The placement passed in is all defaults and is not stored. The row written by the first read
  // comes back.
  auto next = ReadScreenPosition(db_, WindowPlacement{});
  ASSERT_TRUE(next.ok());
  ASSERT_TRUE(next->has_value());
  const StoredPlacement& stored = **next;
  EXPECT_EQ(stored.windowState, 2);
  EXPECT_EQ(stored.left, 120);
  EXPECT_EQ(stored.top, 240);
  EXPECT_EQ(stored.width, 9600);
  EXPECT_EQ(stored.height, 7200);
}

TEST_F(LayoutRecordsTest, SavedPlacementIsClampedToTheColumnsRange) {
  struct Case {
    WindowPlacement saved;
    WindowPlacement expected;
  };
  // Out-of-range values are clamped rather than refused: 40800 and 32768 become 32767, -40000
  // becomes -32768, and 70000 becomes 32767. Values in range, including -32768 and 32767
  // themselves, pass unchanged.
  const Case cases[] = {
      {{0, 0, 0, 15000, 9000}, {0, 0, 0, 15000, 9000}},
      {{0, -120, -120, 40800, 32768}, {0, -120, -120, 32767, 32767}},
      {{1, -40000, 70000, 32767, -32768}, {1, -32768, 32767, 32767, -32768}},
  };
  for (const Case& c : cases) {
    // Each write replaces the single row, so after three writes the count is still 1.
    ASSERT_TRUE(WriteScreenPosition(db_, c.saved).ok());
    auto read = ReadScreenPosition(db_, WindowPlacement{});
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read->has_value());
    const StoredPlacement& stored = **read;
    EXPECT_EQ(stored.windowState, c.expected.windowState);
    EXPECT_EQ(stored.left, c.expected.left);
    EXPECT_EQ(stored.top, c.expected.top);
    EXPECT_EQ(stored.width, c.expected.width);
    EXPECT_EQ(stored.height, c.expected.height);
  }
  EXPECT_EQ(RowCount(kScreenPositionTable), 1);
}

TEST_F(LayoutRecordsTest, PlacementValuesNotStoredAreLeftToTheWindow) {
  ASSERT_TRUE(CreateScreenPositionTable(db_, kScreenPositionTable).ok());
  AddRow(kScreenPositionTable, {{QStringLiteral("WindowState"), dao::Value::integer(2)}});
  // The row holds only WindowState. The read returns it and leaves left and width empty instead of
  // filling them with the 1 and 3 passed in.
  auto read = ReadScreenPosition(db_, WindowPlacement{0, 1, 2, 3, 4});
  ASSERT_TRUE(read.ok());
  ASSERT_TRUE(read->has_value());
  EXPECT_EQ((*read)->windowState, 2);
  EXPECT_FALSE((*read)->left.has_value());
  EXPECT_FALSE((*read)->width.has_value());
  EXPECT_EQ(RowCount(kScreenPositionTable), 1);
}

// --- work-station registrations ---

TEST_F(LayoutRecordsTest, RegistrationTextsKeepTheirTrailingBlank) {
  ASSERT_TRUE(CreateStationRegistrationTable(db_).ok());
  // RegistrationFieldText runs before storing. The read-back shows it turns '  WS01 ' into 'WS01 '
  // and 'secret' into 'secret ', so leading blanks go and exactly one trailing blank remains.
  AddRow(kComputerRegistrationTable, {{QStringLiteral("ComputerTCPIP"),
                                       dao::Value::text(RegistrationFieldText(QStringLiteral("  WS01 ")))},
                                      {QStringLiteral("ComputerPassword"),
                                       dao::Value::text(RegistrationFieldText(QStringLiteral("secret")))}});
  auto rs = db_.openRecordset(kComputerRegistrationTable);
  ASSERT_TRUE(rs.ok());
  ASSERT_FALSE(rs->eof());
  const QString identity = rs->value(QStringLiteral("ComputerTCPIP"))->toTextOr();
  const QString password = rs->value(QStringLiteral("ComputerPassword"))->toTextOr();
  rs->close();
  EXPECT_EQ(identity.toStdString(), "WS01 ");
  EXPECT_EQ(password.toStdString(), "secret ");
  EXPECT_EQ(identity.trimmed().toStdString(), "WS01");
}

// With its blank a registered identity takes one character of the column, so 14 characters fit.
TEST_F(LayoutRecordsTest, RegistrationIdentityFitsFourteenCharactersAndItsBlank) {
  ASSERT_TRUE(CreateStationRegistrationTable(db_).ok());
  auto rs = db_.openRecordset(kComputerRegistrationTable);
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->addNew().ok());
  // 14 W's plus the added blank make 15, the full Text(15) width. 15 W's make 16 characters and
  // are refused.
  EXPECT_TRUE(rs->setValue(QStringLiteral("ComputerTCPIP"),
                           dao::Value::text(RegistrationFieldText(QString(14, QLatin1Char('W')))))
                  .ok());
  EXPECT_EQ(rs->setValue(QStringLiteral("ComputerTCPIP"),
                         dao::Value::text(RegistrationFieldText(QString(15, QLatin1Char('W')))))
                .error()
                .code,
            dao::ErrorCode::FieldTooSmall);
  // cancelUpdate discards the new row, so nothing is written.
  rs->cancelUpdate();
  rs->close();
}

}  // namespace
}  // namespace si::database
