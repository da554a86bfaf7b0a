/*
 * Tests the query layer: the LIKE matcher on its own, conditions and orderings translated and run
 * against a small invoice table, and the translator under random damage to its input. DaoQueries
 * fills Inv with five rows in SetUp. numbers() opens a snapshot of a Query and lists its
 * NumberInvoice values, or "error N" when it does not open, so each expectation is one list
 * comparison. The rows carry the cases the tests depend on: an apostrophe, a blank and a Null
 * OutletType, a fractional date, a trailing blank and mixed case.
 */
#include <QRandomGenerator>

#include "dao/internal/like_pattern.h"
#include "dao/internal/sql_translate.h"
#include "dao_fixture.h"

namespace dao::test {
namespace {

// One row of the LIKE table: the pattern, the text, and whether the text must match.
struct LikeCase {
  const char* pattern;
  const char* text;
  bool matches;
};

// Covers * for any run, ? for one character, # for one digit, [..] for a set or range with !
// negating, [*] as a literal star and a trailing - in a set as a literal. Letters match regardless
// of ASCII case ("S01*" against "s01x"), but trailing blanks and missing characters count ("abc"
// against "abc " or "ab").
const LikeCase kLikeCases[] = {
    {"S01*", "s01x", true},  {"*/C*", "12/c4", true},  {"[A-C]x", "bx", true}, {"[*]", "*", true},
    {"", "", true},          {"a?c", "abc", true},     {"#1", "21", true},     {"*", "", true},
    {"[!A-C]x", "dx", true}, {"a*b*c", "aXbYc", true}, {"[a-]", "-", true},    {"*a", "bba", true},
    {"#", "a", false},       {"[!A-C]x", "bx", false}, {"abc", "abc ", false}, {"abc", "ab", false},
    {"?", "", false},        {"a*b", "ac", false},     {"[*]", "x", false},    {"S01*", "S1", false},
};

// Every pattern must compile; the trace names the pattern and text of a failing row.
TEST(DaoLikePattern, TableOfCases) {
  for (const LikeCase& c : kLikeCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    std::optional<internal::LikePattern> p = internal::LikePattern::compile(QString::fromLatin1(c.pattern));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->matches(QString::fromLatin1(c.text)), c.matches);
  }
}

// Case is ignored for ASCII letters only: capital and small e acute (Latin-1 C9, E9) differ.
TEST(DaoLikePattern, IgnoresTheCaseOfAsciiLettersOnly) {
  // The strings are Latin-1 bytes read with fromLatin1. In the last case the accented letters are
  // the same in pattern and text and only an ASCII letter differs in case, so it matches. The
  // range [a-z] does not take in an accented letter.
  const LikeCase cases[] = {{"\xC9*", "\xE9t\xE9", false},
                            {"[\xC9]", "\xE9", false},
                            {"[a-z]", "\xE9", false},
                            {"\xE9T\xC9", "\xE9t\xC9", true}};
  for (const LikeCase& c : cases) {
    std::optional<internal::LikePattern> p = internal::LikePattern::compile(QString::fromLatin1(c.pattern));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->matches(QString::fromLatin1(c.text)), c.matches) << c.pattern;
  }
}

// An unclosed bracket and a range with its ends reversed both make compile return no pattern.
TEST(DaoLikePattern, UnclosedBracketIsInvalid) {
  EXPECT_FALSE(internal::LikePattern::compile("a[").has_value());
  EXPECT_FALSE(internal::LikePattern::compile("[z-a]").has_value());
}

class DaoQueries : public DaoTest {
 protected:
  // The eight fields mix text, date, integer, single and long. 1003 has a Null OutletType and a
  // half-day date, 12/C4 a blank OutletType, O'1005 an OutletCode with a trailing blank, and 1001
  // one with an apostrophe.
  void SetUp() override {
    DaoTest::SetUp();
    TableDef def = db_.createTableDef("Inv");
    def.createField("NumberInvoice", FieldType::Text, 20);
    def.createField("SalesmanCode", FieldType::Text, 10);
    def.createField("DateInvoice", FieldType::Date);
    def.createField("PaymentMethod", FieldType::Integer);
    def.createField("OutletType", FieldType::Text, 10);
    def.createField("OutletCode", FieldType::Text, 10);
    def.createField("Amount", FieldType::Single);
    def.createField("CreditTerm", FieldType::Long);
    // The table must exist before add opens it.
    ASSERT_TRUE(def.append().ok());
    // number, salesman, date, method, outlet type, outlet code, amount, credit term
    add("1001", "S01A", 38353, 1, QString("R"), "O'Brien", 1.5, 30);
    add("12/C4", "S01B", 38353, 1, QString(" "), "abc", 2.5, 10);
    add("1003", "s01c", 38353.5, 1, Value(), "ABD", 3.5, 0);
    add("1004", "S02", 38354, 2, QString("W"), "Abb", 0.25, 5);
    add("O'1005", "S01D", 38353, 1, QString("R"), "abc ", 10, 1);
  }

  // Adds one row through a recordset with every step asserted, so a failure names the step.
  // outletType is a Value so that a Null can be passed.
  void add(const char* number, const char* salesman, double date, int method, const Value& outletType,
           const char* outlet, double amount, int term) {
    Result<Recordset> rs = db_.openRecordset("Inv");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue("NumberInvoice", QString(number)).ok());
    ASSERT_TRUE(rs->setValue("SalesmanCode", QString(salesman)).ok());
    ASSERT_TRUE(rs->setValue("DateInvoice", Value::date(date)).ok());
    ASSERT_TRUE(rs->setValue("PaymentMethod", method).ok());
    ASSERT_TRUE(rs->setValue("OutletType", outletType).ok());
    ASSERT_TRUE(rs->setValue("OutletCode", QString(outlet)).ok());
    ASSERT_TRUE(rs->setValue("Amount", amount).ok());
    ASSERT_TRUE(rs->setValue("CreditTerm", term).ok());
    ASSERT_TRUE(rs->update().ok());
  }

  // NumberInvoice of the rows a snapshot of `query` holds, in order; the error text when it does not open.
  QStringList numbers(const Query& query) {
    Result<Recordset> rs = db_.openRecordset(query, RecordsetType::Snapshot);
    // The error number is put into the list, so a test expecting rows shows the number in its
    // failure and a test can expect "error 93" directly.
    if (!rs.ok()) return {QStringLiteral("error ") + QString::number(rs.error().number)};
    return codes(*rs, "NumberInvoice");
  }
};

// "=" ignores case but not trailing blanks: "ABC" finds "abc" of 12/C4 but not "abc " of O'1005.
// The ordering compares without case: Abb, abc , ABD, O'Brien. "<" ABC finds only Abb.
TEST_F(DaoQueries, TextComparisonIgnoresCaseButNotTrailingBlanks) {
  EXPECT_EQ(numbers(Query("Inv").where("OutletCode = ?", {QString("ABC")})), QStringList{"12/C4"});
  EXPECT_EQ(numbers(Query("Inv").where("OutletCode = 'ABC '")), QStringList{"O'1005"});
  EXPECT_EQ(numbers(Query("Inv").where("OutletCode <> ?", {QString("abc")}).orderBy("OutletCode")),
            (QStringList{"1004", "O'1005", "1003", "1001"}));
  EXPECT_EQ(numbers(Query("Inv").where("OutletCode < ?", {QString("ABC")})), QStringList{"1004"});
}

TEST_F(DaoQueries, OrderByIgnoresCaseOverSeveralColumns) {
  // The four codes that start with a or A, sorted without case; "abc" comes before "abc " because
  // it is shorter.
  EXPECT_EQ(numbers(Query("Inv").where("OutletCode Like 'a*'").orderBy("OutletCode")),
            (QStringList{"1004", "12/C4", "O'1005", "1003"}));
  // DESC applies to the date only: 1004 (38354) and then 1003 (38353.5), followed by the three
  // 38353 rows in salesman order S01A, S01B, S01D.
  EXPECT_EQ(numbers(Query("Inv").orderBy("DateInvoice DESC, SalesmanCode")),
            (QStringList{"1004", "1003", "1001", "12/C4", "O'1005"}));
}

TEST_F(DaoQueries, DatesAndSinglesCompareWithNumbers) {
  // 1003's half-day serial keeps it out of "= 38353" and lets a date parameter with the same
  // fraction find it alone.
  EXPECT_EQ(numbers(Query("Inv").where("DateInvoice = 38353")), (QStringList{"1001", "12/C4", "O'1005"}));
  EXPECT_EQ(numbers(Query("Inv").where("DateInvoice = ?", {Value::date(38353.5)})), QStringList{"1003"});
  EXPECT_EQ(numbers(Query("Inv").where("DateInvoice > #1/1/2005#")), (QStringList{"1003", "1004"}));
  // 0.25 and 1.5 are exact in single precision, so Single amounts compare equal to the literal and
  // parameter values.
  EXPECT_EQ(numbers(Query("Inv").where("Amount >= ? And Amount < 3", {1.5})), (QStringList{"1001", "12/C4"}));
  EXPECT_EQ(numbers(Query("Inv").where("Amount = 0.25")), QStringList{"1004"});
}

// A parameter compared with a column is taken as a value of the column's type: a number compared with
// a Text column as the text it would be stored as ("10", not "10.0"), numeric text compared with a
// number column as that number.
TEST_F(DaoQueries, ParametersCompareAsTheTypeOfTheirColumn) {
  struct Case {
    Query query;
    QStringList rows;
  };
  const auto inv = [] { return Query("Inv"); };
  // Numbers compared with NumberInvoice become text, so 1001.0 matches "1001" while 1001.5 matches
  // nothing. Text compared with PaymentMethod, CreditTerm, DateInvoice or Amount is read as a
  // number: " 30 " and "2.0" are accepted, and "two" matches nothing.
  const Case cases[] = {
      {inv().where("NumberInvoice = ?", {1001.0}), {"1001"}},
      {inv().where("? = NumberInvoice", {1004.0}), {"1004"}},
      {inv().where("NumberInvoice = ?", {Value::lng(1003)}), {"1003"}},
      {inv().where("NumberInvoice = ?", {Value::single(1001)}), {"1001"}},
      {inv().where("NumberInvoice = ?", {1001.5}), {}},
      {inv().where("NumberInvoice <> ? And NumberInvoice < ?", {1001.0, 1004.0}), {"1003"}},
      {inv().where("(NumberInvoice = ?) Or (? = [NumberInvoice])", {1001.0, 1003.0}), {"1001", "1003"}},
      {inv().where("NumberInvoice LIKE ?", {1004.0}), {"1004"}},
      {inv().where("PaymentMethod = ?", {QString("2")}), {"1004"}},
      {inv().where("PaymentMethod = ?", {QString("2.0")}), {"1004"}},
      {inv().where("CreditTerm = ?", {QString(" 30 ")}), {"1001"}},
      {inv().where("? = DateInvoice", {QString("38354")}), {"1004"}},
      {inv().where("Amount = ?", {QString("0.25")}), {"1004"}},
      {inv().where("PaymentMethod = ?", {QString("two")}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.whereText());
    EXPECT_EQ(numbers(c.query), c.rows);
  }
  // A first row found again is checked with the parameter taken the same way.
  Query column("Inv");
  column.column("NumberInvoice");
  column.where("{0} = ?", {1003.0}).firstRow();
  for (int round = 0; round < 2; ++round) {
    Result<Recordset> rs = db_.openRecordset(column, RecordsetType::Dynaset);
    ASSERT_TRUE(rs.ok());
    EXPECT_EQ(codes(*rs, "NumberInvoice"), QStringList{"1003"}) << round;
  }
}

TEST_F(DaoQueries, LikeAndNotLikeWithTheEnginesWildcards) {
  // The two conditions the reports use, verbatim.
  EXPECT_EQ(
      numbers(Query("Inv")
                  .where("DateInvoice = 38353 and PaymentMethod = 1  and NumberInvoice NOT LIKE '*/C*'  and "
                         "SalesmanCode LIKE 'S01*' ")
                  .orderBy("DateInvoice, NumberInvoice")),
      (QStringList{"1001", "O'1005"}));
  // The range is matched without ASCII case, so "s01[a-b]" finds S01A and S01B.
  EXPECT_EQ(numbers(Query("Inv").where("SalesmanCode LIKE ?", {QString("s01[a-b]")})),
            (QStringList{"1001", "12/C4"}));
  // LIKE on an integer column matches against its text, so '2*' finds PaymentMethod 2.
  EXPECT_EQ(numbers(Query("Inv").where("PaymentMethod LIKE '2*'")), QStringList{"1004"});
  // Trim leaves " " empty, which does not match "r", and the Null row is not chosen, so only the
  // two "R" rows match.
  EXPECT_EQ(numbers(Query("Inv").where("Trim(OutletType) LIKE ?", {QString("r")})),
            (QStringList{"1001", "O'1005"}));
  // Each # is one digit, so 1#0# finds 1001, 1003 and 1004 but neither O'1005 nor 12/C4.
  EXPECT_EQ(numbers(Query("Inv").where("NumberInvoice LIKE ?", {QString("1#0#")})),
            (QStringList{"1001", "1003", "1004"}));
  // An invalid pattern given as a parameter stops the open instead of matching nothing.
  EXPECT_EQ(numbers(Query("Inv").where("SalesmanCode LIKE ?", {QString("a[")})), QStringList{"error 93"});
}

// Case is ignored for ASCII letters only, the same in "=", LIKE, InStr and LCase: "É" and "é" differ
// wherever they are compared.
TEST_F(DaoQueries, CaseFoldsAsciiLettersOnlyInEveryComparison) {
  // The three names differ only in their first letter: small accented, capital accented and plain
  // e. Only ASCII letters are folded, so each accented search finds just the row with that exact
  // letter. InStr with "COLE" finds all three, since the rest of each name is ASCII.
  DAO_ASSERT_OK(db_.execute("CREATE TABLE Names (Name Text(10))"));
  {
    Result<Recordset> rs = db_.openRecordset("Names");
    ASSERT_TRUE(rs.ok());
    for (const char16_t* name : {u"\u00E9cole", u"\u00C9cole", u"ecole"}) {
      ASSERT_TRUE(rs->addNew().ok());
      ASSERT_TRUE(rs->setValue("Name", QString::fromUtf16(name)).ok());
      ASSERT_TRUE(rs->update().ok());
    }
  }
  const QString upperAccent = QString::fromUtf16(u"\u00C9COLE");
  const QString lowerAccent = QString::fromUtf16(u"\u00E9cole");
  struct Case {
    const char* name;
    Query query;
    QStringList rows;
  };
  const auto names = [] { return Query("Names"); };
  const Case cases[] = {
      {"= accented", names().where("Name = ?", {upperAccent}), {QString::fromUtf16(u"\u00C9cole")}},
      {"LIKE accented", names().where("Name LIKE ?", {upperAccent}), {QString::fromUtf16(u"\u00C9cole")}},
      {"InStr accented",
       names().where("InStr(Name, ?) > 0", {QString::fromUtf16(u"\u00C9CO")}),
       {QString::fromUtf16(u"\u00C9cole")}},
      {"LIKE accented start", names().where("Name LIKE ?", {QString::fromUtf16(u"\u00E9*")}), {lowerAccent}},
      {"LIKE accented set",
       names().where("Name LIKE ?", {QString::fromUtf16(u"[\u00C9]*")}),
       {QString::fromUtf16(u"\u00C9cole")}},
      {"LCase", names().where("LCase(Name) = ?", {lowerAccent}), {lowerAccent}},
      {"= ASCII", names().where("Name = ?", {QString("ECOLE")}), {"ecole"}},
      {"LIKE ASCII", names().where("Name LIKE ?", {QString("ECO*")}), {"ecole"}},
      {"InStr ASCII",
       names().where("InStr(Name, ?) > 0", {QString("COLE")}),
       {lowerAccent, QString::fromUtf16(u"\u00C9cole"), "ecole"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<Recordset> rs = db_.openRecordset(c.query, RecordsetType::Snapshot);
    ASSERT_TRUE(rs.ok());
    EXPECT_EQ(codes(*rs, "Name"), c.rows);
  }
}

// The Null OutletType of 1003 passes neither LIKE '*' nor NOT LIKE '*', nor "=" or "<>" with R, so
// each count is four and only Is Null picks it.
TEST_F(DaoQueries, NullIsChosenByNeitherLikeNorNotLike) {
  EXPECT_EQ(numbers(Query("Inv").where("OutletType LIKE '*'")).size(), 4);
  EXPECT_EQ(numbers(Query("Inv").where("OutletType NOT LIKE '*'")), QStringList{});
  EXPECT_EQ(
      numbers(Query("Inv").where("OutletType = ? Or OutletType <> ?", {QString("R"), QString("R")})).size(),
      4);
  EXPECT_EQ(numbers(Query("Inv").where("OutletType Is Null")), QStringList{"1003"});
}

TEST_F(DaoQueries, BlankOrNullCondition) {
  // 12/C4's blank trims to length 0 and 1003 is Null; OutletCode order puts "abc" before "ABD".
  EXPECT_EQ(
      numbers(
          Query("Inv").where("Len(Trim(OutletType)) = 0 or IsNull(OutletType) = True").orderBy("OutletCode")),
      (QStringList{"12/C4", "1003"}));
  // Excluding Nulls and R leaves the blank of 12/C4 and the W of 1004.
  EXPECT_EQ(numbers(Query("Inv").where("IsNull(OutletType) = False And Not (OutletType = 'R')")),
            (QStringList{"12/C4", "1004"}));
}

TEST_F(DaoQueries, Functions) {
  // InStr ignores case, so "/c" finds "/C". With a start of 3 it returns the position in the whole
  // string: 1001, 1003 and 1004 have '0' at 3, O'1005 first has it at 4, and 12/C4 has none.
  EXPECT_EQ(numbers(Query("Inv").where("InStr(NumberInvoice, ?) > 0", {QString("/c")})),
            QStringList{"12/C4"});
  EXPECT_EQ(numbers(Query("Inv").where("InStr(3, NumberInvoice, '0') = 3")),
            (QStringList{"1001", "1003", "1004"}));
  EXPECT_EQ(numbers(Query("Inv").where("LCase(SalesmanCode) = ?", {QString("s01c")})), QStringList{"1003"});
  EXPECT_EQ(numbers(Query("Inv").where("Left(SalesmanCode, 3) = 'S02'")), QStringList{"1004"});
  EXPECT_EQ(numbers(Query("Inv").where("Left(SalesmanCode, 3) = 's02'")), QStringList{"1004"});
  // Days from the invoice date to 2005-01-31 beyond the credit term.
  EXPECT_EQ(numbers(Query("Inv").where("Datediff('d', DateInvoice, ?) > CreditTerm", {Value::date(38383)})),
            (QStringList{"12/C4", "1003", "1004", "O'1005"}));
  EXPECT_EQ(numbers(Query("Inv").where("NumberInvoice & SalesmanCode = '1004S02'")), QStringList{"1004"});
}

// An older or foreign file may hold serials beyond every day where a date belongs: the days between
// them are still the difference they are, whatever its size.
TEST_F(DaoQueries, DaysBetweenSerialsBeyondEveryDayCompareAsTheirDifference) {
  // Double columns let serials far outside any date be stored. NEAR (83 > 30), PAST (huge > 30)
  // and SHORT (30 > -1e300) pass. FUTURE is negative, LONG's 30 is below 1e300, and INF's
  // difference rounds to its own term, so it is not greater. In the second query only FUTURE lies
  // after the parameter.
  TableDef def = db_.createTableDef("Far");
  def.createField("NumberInvoice", FieldType::Text, 20);
  def.createField("DateInvoice", FieldType::Double);
  def.createField("CreditTerm", FieldType::Double);
  ASSERT_TRUE(def.append().ok());
  const struct {
    const char* number;
    double date;
    double term;
  } rows[] = {{"FUTURE", 1e300, 30},  {"PAST", -1e300, 30},     {"NEAR", 38300, 30},
              {"LONG", 38353, 1e300}, {"SHORT", 38353, -1e300}, {"INF", -1.7e308, 1.7e308}};
  for (const auto& r : rows) {
    Result<Recordset> rs = db_.openRecordset("Far");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue("NumberInvoice", QString(r.number)).ok());
    ASSERT_TRUE(rs->setValue("DateInvoice", Value::dbl(r.date)).ok());
    ASSERT_TRUE(rs->setValue("CreditTerm", Value::dbl(r.term)).ok());
    ASSERT_TRUE(rs->update().ok());
  }
  EXPECT_EQ(numbers(Query("Far")
                        .where("Datediff('d', DateInvoice, ?) > CreditTerm", {Value::date(38383)})
                        .orderBy("NumberInvoice")),
            (QStringList{"NEAR", "PAST", "SHORT"}));
  EXPECT_EQ(numbers(Query("Far")
                        .where("Datediff('d', ?, DateInvoice) > 0", {Value::date(38383)})
                        .orderBy("NumberInvoice")),
            QStringList{"FUTURE"});
}

// Parameters are bound as values: "O'Brien" matches as text, and SQL text inside a parameter
// matches nothing. "1 Or 1=1" is no number, so it matches no PaymentMethod.
TEST_F(DaoQueries, ApostrophesAndInjectionAttemptsAreJustValues) {
  EXPECT_EQ(numbers(Query("Inv").where("OutletCode = ?", {QString("O'Brien")})), QStringList{"1001"});
  EXPECT_EQ(numbers(Query("Inv").where("OutletCode LIKE ?", {QString("o'b*")})), QStringList{"1001"});
  EXPECT_EQ(numbers(Query("Inv").where("InStr(NumberInvoice, ?) = 2", {QString("'")})),
            QStringList{"O'1005"});
  EXPECT_EQ(numbers(Query("Inv").where("NumberInvoice = ?", {QString("1 Or 1=1")})), QStringList{});
  EXPECT_EQ(numbers(Query("Inv").where("NumberInvoice = ?", {QString("x' Or '1'='1")})), QStringList{});
  EXPECT_EQ(numbers(Query("Inv").where("PaymentMethod = ?", {QString("1 Or 1=1")})), QStringList{});
}

// column() finds names in the catalog without case and returns 0 and 1 for {0} and {1}. A name
// carrying extra SQL is no field, so the open fails with NoSuchField and Inv still exists.
TEST_F(DaoQueries, ClientChosenColumnsAreCheckedAgainstTheCatalog) {
  Query q("Inv");
  const int salesman = q.column("salesmancode");
  const int outlet = q.column("OutletType");
  EXPECT_EQ(salesman, 0);
  EXPECT_EQ(outlet, 1);
  q.where("{0} = ? And {1} = ?", {QString("S01A"), QString("R")});
  EXPECT_EQ(numbers(q), QStringList{"1001"});

  Query bad("Inv");
  bad.column("SalesmanCode; DROP TABLE Inv");
  bad.where("{0} = ?", {QString("x")});
  Result<Recordset> rs = db_.openRecordset(bad, RecordsetType::Dynaset);
  EXPECT_EQ(codeOf(rs), ErrorCode::NoSuchField);
  EXPECT_EQ(*db_.tableNames(), QStringList{"Inv"});
}

// Each query must fail with its listed code as both dynaset and snapshot. The cases are: a
// placeholder past the registered columns, a parameter count that differs from the ? count, an
// unsupported function or interval, unbalanced quotes or parentheses, a second statement, an
// impossible date literal, an empty condition, and a ? in the ordering. Afterwards Inv still has
// its five rows.
TEST_F(DaoQueries, BadQueriesDoNotOpen) {
  struct Case {
    Query query;
    ErrorCode code;
  };
  const Case cases[] = {
      {Query("Missing"), ErrorCode::NoSuchTable},
      {Query("Inv").where("NoSuchColumn = 1"), ErrorCode::NoSuchField},
      {Query("Inv").where("{3} = 1"), ErrorCode::SyntaxError},
      {Query("Inv").where("OutletCode = ?"), ErrorCode::SyntaxError},
      {Query("Inv").where("OutletCode = ?", {1, 2}), ErrorCode::SyntaxError},
      {Query("Inv").where("Format(OutletCode) = 1"), ErrorCode::SyntaxError},
      {Query("Inv").where("Datediff('m', DateInvoice, 1) > 1"), ErrorCode::SyntaxError},
      {Query("Inv").where("OutletCode = 'x"), ErrorCode::SyntaxError},
      {Query("Inv").where("(OutletCode = 1"), ErrorCode::SyntaxError},
      {Query("Inv").where("OutletCode = 1; DROP TABLE Inv"), ErrorCode::SyntaxError},
      {Query("Inv").where("OutletCode = = 1"), ErrorCode::SyntaxError},
      {Query("Inv").where("DateInvoice = #13/45/2005#"), ErrorCode::SyntaxError},
      {Query("Inv").where(""), ErrorCode::SyntaxError},
      {Query("Inv").orderBy("OutletCode = ?"), ErrorCode::SyntaxError},
      {Query("Inv").orderBy("Missing"), ErrorCode::NoSuchField},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query.whereText()     ? c.query.whereText()
                 : c.query.orderByText() ? c.query.orderByText()
                                         : "");
    for (RecordsetType type : {RecordsetType::Dynaset, RecordsetType::Snapshot}) {
      Result<Recordset> rs = db_.openRecordset(c.query, type);
      EXPECT_EQ(codeOf(rs), c.code);
    }
  }
  EXPECT_EQ(*db_.tableNames(), QStringList{"Inv"});
  EXPECT_EQ(*db_.openRecordset("Inv")->recordCount(), 5);
}

// Three seed conditions each get up to three random edits, each either truncating at a random
// point or replacing one character with noise. translateCondition may refuse, but a success must
// set the parameter count. The fixed seed makes all 2000 rounds the same on every run.
TEST(DaoTranslate, MangledConditionsAreRefusedOrTranslatedNeverCrash) {
  internal::TableInfo table;
  table.name = "T";
  table.fields = {Field{"Code", FieldType::Text, 10}, Field{"Day", FieldType::Date, 8}};
  const char* const seeds[] = {"Len(Trim(Code)) = 0 or IsNull(Code) = True",
                               "Datediff('d', Day, ?) > 3 And InStr(1, Code, '/C') > 0",
                               "Day = #1/1/2005# and Code NOT LIKE '*/C*' and [Code] LIKE 'S01*'"};
  const QString noise = QStringLiteral("()[]#{}',;?*=<> 0123456789aZ_");
  QRandomGenerator random(38353);
  std::vector<QString> columns{"Code"};
  for (int round = 0; round < 2000; ++round) {
    QString text = QString::fromLatin1(seeds[random.bounded(3)]);
    // Stops early on empty text, which has no position left to pick.
    for (int e = 0; e < 3 && !text.isEmpty(); ++e) {
      const int at = random.bounded(int(text.size()));
      if (random.bounded(2)) {
        text.truncate(at);
      } else {
        text[at] = noise[random.bounded(int(noise.size()))];
      }
    }
    const QByteArray utf8 = text.toUtf8();
    // Starts at -1, so a success that never set the count fails the check.
    int parameters = -1;
    Result<std::string> out = internal::translateCondition(utf8.constData(), table, columns, &parameters);
    if (out.ok()) {
      EXPECT_GE(parameters, 0);
    }
  }
}

}  // namespace
}  // namespace dao::test
