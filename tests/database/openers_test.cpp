/*
 * Tests FileOpeners: how a period code and a year are taken from a CurrentPeriod, and how each
 * opener names, creates, keys and hands out database files. The fixture pairs a test
 * DatabaseFixture with a CurrentPeriod that setWeek edits, and builds a FileOpeners over both.
 * Slot openers keep a handle per slot in trn() or report(). Year-file openers return a database
 * without touching any slot. The later tests check passwords, the prompt on a main-file failure,
 * and tables that are created once and then reused.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/workspace.h"
#include "database/openers.h"
#include "support/database_fixture.h"

namespace si::database {
namespace {

// period is declared before openers, so it already exists when openers is built from it. The
// period-log tests call setWeek after construction and still expect that week's code, so openers
// reads this same period.
struct OpenersFixture : ::testing::Test {
  test::DatabaseFixture f;
  CurrentPeriod period;
  FileOpeners openers{*f.protocol, period};

  // Codes fill ClosingGroupPeriodCodes from index 0 in the given order; entries past the list keep
  // whatever they held. For example, setWeek(2, 11, {"20041101", "20041102", "20041103"}) fills
  // indexes 0 to 2, and week 2 then selects "20041102".
  void setWeek(int week, int month, std::initializer_list<const char*> codes) {
    period.LocalPeriodWeek = week;
    period.LocalPeriodMonth = static_cast<qint16>(month);
    int i = 0;
    for (const char* code : codes) period.ClosingGroupPeriodCodes[i++] = QString::fromLatin1(code);
  }
  // Builds the on-disk path the protocol gives to the name SvTrnSI produces for that year; tests
  // use it to check whether a year's history file was created.
  QString historyPath(const QString& year) { return f.protocol->PathOf(FileOpeners::SvTrnSI(year)); }
};

TEST(PeriodCodeTest, YearComesFromTheClosingGroupEntryOfTheCurrentWeek) {
  struct Case {
    int week;
    int month;
    std::array<const char*, 5> codes;
    std::optional<QString> expected;
  };
  // The week is 1-based and picks the entry at week minus one: week 5 takes the fifth code,
  // "20270105". Week 0, week 6 with five entries, an empty picked entry and a malformed code like
  // "27x01" all give nullopt.
  const Case cases[] = {
      {2, 11, {"20041101", "20041102", "20041103", "", ""}, QStringLiteral("20041102")},
      {2, 3, {"20040301", "20040302", "", "", ""}, QStringLiteral("20040302")},
      // A period month across the year end: the week's own entry names the year.
      {2, 12, {"20261201", "20271202", "", "", ""}, QStringLiteral("20271202")},
      {5, 1, {"20270101", "20270102", "20270103", "20270104", "20270105"}, QStringLiteral("20270105")},
      {0, 1, {"20270101", "", "", "", ""}, std::nullopt},  // no current week
      {3, 1, {"20270101", "20270102", "", "", ""}, std::nullopt},  // empty entry
      {6, 1, {"20270101", "", "", "", ""}, std::nullopt},
      {1, 1, {"27x01", "", "", "", ""}, std::nullopt},
  };
  // Each case starts from a fresh CurrentPeriod, so no code carries over from the previous row.
  for (const Case& c : cases) {
    CurrentPeriod period;
    period.LocalPeriodWeek = c.week;
    period.LocalPeriodMonth = static_cast<qint16>(c.month);
    for (int i = 0; i < 5; ++i) period.ClosingGroupPeriodCodes[i] = QString::fromLatin1(c.codes[i]);
    // The week and first code are streamed so that a failure names its row.
    EXPECT_EQ(PeriodCode(period), c.expected) << c.week << " " << c.codes[0];
  }
}

TEST(PeriodCodeTest, ClientYearsMustBeFourDigits) {
  // Only the first four characters are checked: "2003xyz" gives "2003". Too short, a non-digit, a
  // leading space or any other text is refused.
  EXPECT_EQ(FourDigitYear(QStringLiteral("2003xyz")), QStringLiteral("2003"));
  for (const char* bad : {"", "203", "20a3", " 2003", "1 Or 1=1", "0'; "}) {
    EXPECT_FALSE(FourDigitYear(QString::fromLatin1(bad))) << bad;
  }
}

// Two slots of the same family share one workspace index but get separate database handles.
TEST_F(OpenersFixture, TwoSlotsOfOneFamilyShareTheWorkspaceButKeepTheirOwnHandles) {
  ASSERT_TRUE(openers.OpenFileKartuPiutang(1).ok());
  ASSERT_TRUE(openers.OpenFileKartuPiutang(2).ok());
  TrnHandles& one = openers.trn()[1];
  TrnHandles& two = openers.trn()[2];
  EXPECT_EQ(one.WorkspaceIndexTRN, two.WorkspaceIndexTRN);
  EXPECT_TRUE(one.TrnCurrentDb.isOpen());
  ASSERT_TRUE(two.TrnCurrentDb.isOpen());
  // Closing one slot's database leaves the other's usable.
  one.TrnCurrentDb.close();
  EXPECT_TRUE(two.TrnCurrentDb.isOpen());
  // A write on slot 2 proves its handle still works after slot 1's database was closed.
  EXPECT_TRUE(two.TrnCurrentDb.execute(QStringLiteral("CREATE TABLE Probe (Name Text(10))")).ok());
}

TEST_F(OpenersFixture, PeriodLogOpenersNameTheFileAndTheCodeOfTheCurrentWeek) {
  setWeek(2, 11, {"20041101", "20041102", "20041103"});
  // Week 2 selects "20041102". The archive year is its first four digits, and that year's history
  // file is created as a side effect.
  auto opened = openers.OpenFilePeriodLogTRN(1);
  ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
  EXPECT_EQ(opened->periodCodeText, QStringLiteral("20041102"));
  EXPECT_EQ(opened->archiveYear, QStringLiteral("2004"));
  EXPECT_TRUE(QFile::exists(historyPath(QStringLiteral("2004"))));
  EXPECT_TRUE(openers.trn()[1].TrnWorkDb.isOpen());

  // The sales opener in slot 3 reports only the year, "2004", as its period code text.
  auto sales = openers.OpenFileHistorySalesData(3);
  ASSERT_TRUE(sales.ok());
  EXPECT_EQ(sales->periodCodeText, QStringLiteral("2004"));
}

// No week was set, so the opener fails before it names any file.
TEST_F(OpenersFixture, WithoutACurrentWeekNothingIsNamedOrCreated) {
  auto opened = openers.OpenFileHistoryTRN(1);
  ASSERT_FALSE(opened.ok());
  // The SvrSI folder may exist, but it must be empty.
  EXPECT_FALSE(QFile::exists(f.folder.file(QStringLiteral("SvrSI"))) &&
               !QDir(f.folder.file(QStringLiteral("SvrSI"))).isEmpty());
}

TEST(YearNamedByTest, AYearIsFourDigitsAndAPeriodCodeMustBeValid) {
  const std::pair<const char*, const char*> cases[] = {
      {"2003", "2003"},     {"20030105", "2003"}, {"20031201", "2003"}, {"20031301", nullptr},
      {"20030001", nullptr}, {"2003 and more", nullptr}, {"2003 ", nullptr}, {"203", nullptr},
      {"", nullptr},        {"1 Or 1=1", nullptr}, {"2O03", nullptr},    {"2003010", nullptr},
      {"../x", nullptr},    {"-2003", nullptr},
  };
  // A nullptr year marks a case where YearNamedBy must return nothing.
  for (const auto& [text, year] : cases) {
    const auto named = YearNamedBy(QString::fromLatin1(text));
    if (year) {
      EXPECT_EQ(named, QString::fromLatin1(year)) << text;
    } else {
      EXPECT_FALSE(named) << text;
    }
  }
}

// Readers and updaters never create a year's file; only the create purpose does, and only the
// create and update purposes may write.
TEST_F(OpenersFixture, NamedYearFilesByPurpose) {
  // A missing year's file is not an error for readers or updaters: the result is ok but empty, and
  // no file appears.
  for (auto purpose : {YearFilePurpose::Read, YearFilePurpose::Update}) {
    auto missing = openers.OpenFileHistoryOfYear(QStringLiteral("20030101"), purpose);
    ASSERT_TRUE(missing.ok());
    EXPECT_FALSE(missing->has_value());
    EXPECT_FALSE(QFile::exists(historyPath(QStringLiteral("2003"))));
  }
  // Invalid text is refused for every purpose, including Create, with DataTypeConversion. The
  // check at the end confirms that no file was written.
  for (auto purpose : {YearFilePurpose::Read, YearFilePurpose::Update, YearFilePurpose::Create}) {
    auto invalid = openers.OpenFileHistoryOfYear(QStringLiteral("1 Or 1=1"), purpose);
    ASSERT_FALSE(invalid.ok());
    EXPECT_EQ(invalid.error().code, dao::ErrorCode::DataTypeConversion);
  }
  EXPECT_TRUE(QDir(f.folder.file(QStringLiteral("SvrSI"))).entryList(QDir::Files).isEmpty());

  // Only Create makes the file, and it opens it writable.
  auto created = openers.OpenFileHistoryOfYear(QStringLiteral("2003"), YearFilePurpose::Create);
  ASSERT_TRUE(created.ok()) << created.error().description.toStdString();
  ASSERT_TRUE(created->has_value());
  EXPECT_FALSE((*created)->isReadOnly());
  EXPECT_TRUE(QFile::exists(historyPath(QStringLiteral("2003"))));

  // The same year opened for Read comes back read-only.
  auto read = openers.OpenFileHistoryOfYear(QStringLiteral("2003"), YearFilePurpose::Read);
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_TRUE((*read)->isReadOnly());
  // Update accepts an eight-character code, which names the same year 2003, and opens it writable.
  auto updated = openers.OpenFileHistoryOfYear(QStringLiteral("20031205"), YearFilePurpose::Update);
  ASSERT_TRUE(updated.ok() && updated->has_value());
  EXPECT_FALSE((*updated)->isReadOnly());
  // None of them took a slot's handle.
  EXPECT_FALSE(openers.report()[1].ReportHistoryDb.isOpen());
  // The trn slot's history handle is also untouched.
  EXPECT_FALSE(openers.trn()[1].TrnHistoryDb.isOpen());
}

// Week 1 of month 4 names 2026. The report reader must fail with FileNotFound rather than create
// that year's file.
TEST_F(OpenersFixture, ReadersOfTheCurrentWeekNeverCreateTheFile) {
  setWeek(1, 4, {"20260401"});
  auto opened = openers.OpenFilePeriodLogReport(1, HistoryAccess::Read);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().code, dao::ErrorCode::FileNotFound);
  EXPECT_FALSE(QFile::exists(historyPath(QStringLiteral("2026"))));
}

// A history open followed by an opener of the summary: the summary is still created with the shared
// creation password, so its own open with the shared-file password succeeds.
TEST_F(OpenersFixture, SummaryCreatedAfterAHistoryOpenGetsTheSharedPassword) {
  setWeek(1, 1, {"20260101"});
  ASSERT_TRUE(openers.OpenFileHistoryInvoice(1).ok());
  auto summary = openers.OpenFileInvoice();
  ASSERT_TRUE(summary.ok()) << summary.error().description.toStdString();
  // Opening the summary directly with the shared-file password confirms which key it was created
  // with.
  auto byShared = f.engine.defaultWorkspace().openDatabase(f.protocol->PathOf(FileOpeners::SvrSumSI()),
                                                           dao::OpenMode::Shared, f.passwords.sharedFilePassword());
  EXPECT_TRUE(byShared.ok());
}

// The summary already exists under a different password before any opener runs.
TEST_F(OpenersFixture, ASummaryOfAnotherPasswordEndsInTheFatalStop) {
  const QString path = f.protocol->PathOf(FileOpeners::SvrSumSI());
  // The SvrSI folder is made first so the foreign summary can be written inside it.
  QDir().mkpath(f.folder.file(QStringLiteral("SvrSI")));
  auto other = f.engine.defaultWorkspace().createDatabase(path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"),
                                                          QStringLiteral("another installation"));
  ASSERT_TRUE(other.ok());
  other->close();
  // The cast discards the result; only the FatalStop thrown by the invoice-slot opener matters
  // here.
  EXPECT_THROW((void)openers.OpenFileKartuPiutangInv(4), platform::FatalStop);
  // The AR monitor's opener reports the same mismatch instead of ending the program.
  auto monitor = openers.OpenFileMonitorAR(4);
  ASSERT_FALSE(monitor.ok());
  EXPECT_EQ(monitor.error().code, dao::ErrorCode::InvalidPassword);
}

TEST_F(OpenersFixture, MainFileFailureIsShownAndReported) {
  // The main file exists but is keyed with another password.
  const QString path = f.protocol->PathOf(FileOpeners::MainSI());
  auto other = f.engine.defaultWorkspace().createDatabase(path, QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0"),
                                                          QStringLiteral("another installation"));
  ASSERT_TRUE(other.ok());
  other->close();
  auto opened = openers.OpenMainFile();
  ASSERT_FALSE(opened.ok());
  // The failure shows exactly one prompt with that text, and MainFileDb stays closed.
  ASSERT_EQ(f.prompter.shown().size(), 1);
  EXPECT_EQ(f.prompter.shown().front().text, QStringLiteral("Illegal procedure encountered !"));
  EXPECT_FALSE(openers.MainFileDb().isOpen());
}

TEST_F(OpenersFixture, DateParameterAndRegistrationTablesAreCreatedOnFirstOpenThenReused) {
  // The first pass creates the tables and the second reuses them; both passes must see the same
  // shape.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto dates = openers.OpenDateParameter();
    ASSERT_TRUE(dates.ok()) << dates.error().description.toStdString();
    // valueOr(-1) keeps a failed count from passing as an empty table's 0.
    EXPECT_EQ(dates->recordCount().valueOr(-1), 0);
    EXPECT_EQ(dates->fieldCount(), 6);
    dates->close();
    auto registrations = openers.OpenComputerRegistration();
    ASSERT_TRUE(registrations.ok()) << registrations.error().description.toStdString();
    EXPECT_EQ(registrations->fieldCount(), 2);
    registrations->close();
  }
  // After two opens the registration table still has one index, so reuse added no second one.
  auto def = openers.MainFileDb().tableDef(QStringLiteral("ComputerRegistration"));
  ASSERT_TRUE(def.ok());
  EXPECT_EQ(def->indexes().size(), 1u);
}

}  // namespace
}  // namespace si::database
