/*
 * Checks coerceForField, which converts a value to a field's type, against a table of expected
 * values or error codes, as well as Value's strict and lenient conversions and parseWholeNumber.
 * Halves round to even, numbers out of a type's range fail with NumericOverflow, and text that is
 * not a whole number fails with DataTypeConversion. Null passes through every type unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "dao/value.h"
#include "dao/value_rules.h"

namespace dao {
namespace {

// When error is set, coercion must fail with that code and stored is ignored; otherwise coercion
// must succeed and give stored.
struct AssignCase {
  const char* label;
  Field field;
  Value input;
  std::optional<ErrorCode> error;  // or the stored value:
  Value stored;
};

// Builds a Text field named F of the given size, which refuses empty text unless allowZeroLength
// is set.
Field text(int size, bool allowZeroLength = false) {
  return Field{QStringLiteral("F"), FieldType::Text, size, allowZeroLength};
}
// A field named F of the given type at that type's default size.
Field of(FieldType type) {
  return Field{QStringLiteral("F"), type, defaultFieldSize(type)};
}

const double kInf = std::numeric_limits<double>::infinity();

// Ties round to even: 32767.5 becomes 32768 and overflows, -32768.5 becomes -32768 and fits, and
// "7.5" becomes Long 8. Date accepts -657434 to 2958465.99999 but refuses numeric text, which
// Double accepts.
const AssignCase kAssignCases[] = {
    {"text too long", text(5), Value(QStringLiteral("abcdef")), ErrorCode::FieldTooSmall, {}},
    {"text fits", text(5), Value(QStringLiteral("abcde")), std::nullopt,
     Value::text(QStringLiteral("abcde"))},
    {"text empty, object field", text(5), Value(QString("")), ErrorCode::ZeroLengthNotAllowed, {}},
    {"text empty, AllowZeroLength or SQL field", text(5, true), Value(QString("")), std::nullopt,
     Value::text("")},
    {"text blank", text(5), Value(QStringLiteral(" ")), std::nullopt, Value::text(QStringLiteral(" "))},
    {"number into text", text(5), Value(12.5), std::nullopt, Value::text(QStringLiteral("12.5"))},
    {"integer over range", of(FieldType::Integer), Value(32768), ErrorCode::NumericOverflow, {}},
    {"integer low end", of(FieldType::Integer), Value(-32768), std::nullopt, Value::integer(-32768)},
    {"integer 2.5 to even", of(FieldType::Integer), Value(2.5), std::nullopt, Value::integer(2)},
    {"integer 3.5 to even", of(FieldType::Integer), Value(3.5), std::nullopt, Value::integer(4)},
    {"integer -2.5 to even", of(FieldType::Integer), Value(-2.5), std::nullopt, Value::integer(-2)},
    {"integer 32767.4 rounds into range", of(FieldType::Integer), Value(32767.4), std::nullopt,
     Value::integer(32767)},
    {"integer 32767.5 rounds out of range",
     of(FieldType::Integer),
     Value(32767.5),
     ErrorCode::NumericOverflow,
     {}},
    {"integer -32768.5 rounds to even into range", of(FieldType::Integer), Value(-32768.5), std::nullopt,
     Value::integer(-32768)},
    {"integer just above a tie rounds up", of(FieldType::Integer), Value(2.5000000000000004), std::nullopt,
     Value::integer(3)},
    {"integer from whole numeric text", of(FieldType::Integer), Value(QStringLiteral(" 12 ")), std::nullopt,
     Value::integer(12)},
    {"integer from text with junk",
     of(FieldType::Integer),
     Value(QStringLiteral("1x")),
     ErrorCode::DataTypeConversion,
     {}},
    {"integer from locale text",
     of(FieldType::Integer),
     Value(QStringLiteral("1,5")),
     ErrorCode::DataTypeConversion,
     {}},
    {"long 2^31", of(FieldType::Long), Value(qint64(2147483648LL)), ErrorCode::NumericOverflow, {}},
    {"long -2^31", of(FieldType::Long), Value(qint64(-2147483648LL)), std::nullopt,
     Value::lng(-2147483648LL)},
    {"long from decimal text", of(FieldType::Long), Value(QStringLiteral("7.5")), std::nullopt,
     Value::lng(8)},
    {"single 0.1", of(FieldType::Single), Value(0.1), std::nullopt, Value::single(0.1)},
    {"single 1e39", of(FieldType::Single), Value(1e39), ErrorCode::NumericOverflow, {}},
    {"double inf", of(FieldType::Double), Value(kInf), ErrorCode::NumericOverflow, {}},
    {"double NaN", of(FieldType::Double), Value(std::nan("")), ErrorCode::DataTypeConversion, {}},
    {"double from text", of(FieldType::Double), Value(QStringLiteral("1.25")), std::nullopt,
     Value::dbl(1.25)},
    {"date below range", of(FieldType::Date), Value(-657435.0), ErrorCode::NumericOverflow, {}},
    {"date above range", of(FieldType::Date), Value(2958466.0), ErrorCode::NumericOverflow, {}},
    {"date low end", of(FieldType::Date), Value(-657434.0), std::nullopt, Value::date(-657434)},
    {"date high end", of(FieldType::Date), Value(2958465.99999), std::nullopt, Value::date(2958465.99999)},
    {"date just above the high end",
     of(FieldType::Date),
     Value(2958465.999991),
     ErrorCode::NumericOverflow,
     {}},
    {"date from text",
     of(FieldType::Date),
     Value(QStringLiteral("38353")),
     ErrorCode::DataTypeConversion,
     {}},
    {"date from NaN", of(FieldType::Date), Value(std::nan("")), ErrorCode::DataTypeConversion, {}},
};

TEST(DaoAssignment, TableOfCases) {
  for (const AssignCase& c : kAssignCases) {
    SCOPED_TRACE(c.label);
    // The table name "T" is passed for use in error descriptions.
    Result<Value> r = coerceForField(c.field, c.input, QStringLiteral("T"));
    if (c.error) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().code, *c.error);
    } else {
      // On an unexpected failure the error description is printed.
      ASSERT_TRUE(r.ok()) << r.error().description.toStdString();
      EXPECT_EQ(*r, c.stored);
    }
  }
}

TEST(DaoAssignment, NullStaysNullInEveryType) {
  for (FieldType type : {FieldType::Text, FieldType::Integer, FieldType::Long, FieldType::Single,
                         FieldType::Double, FieldType::Date}) {
    // Size 10 serves every type here, since only Null is converted.
    Result<Value> r = coerceForField(Field{QStringLiteral("F"), type, 10}, Value());
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->isNull());
  }
}

TEST(DaoAssignment, SingleReadsBackAsFloat) {
  Result<Value> r = coerceForField(of(FieldType::Single), Value(0.1));
  ASSERT_TRUE(r.ok());
  // A Single keeps float precision, so the raw real is 0.1f widened and differs from the double
  // 0.1, while its text still reads 0.1.
  EXPECT_EQ(r->rawReal(), static_cast<double>(0.1f));
  EXPECT_NE(r->rawReal(), 0.1);
  EXPECT_EQ(r->toTextOr(), QStringLiteral("0.1"));
}

TEST(DaoAssignment, ZeroLengthDescriptionNamesTheField) {
  Result<Value> r = coerceForField(Field{QStringLiteral("Code"), FieldType::Text, 5}, Value(QString("")),
                                   QStringLiteral("Items"));
  ASSERT_FALSE(r.ok());
  // The empty-text refusal carries number 3315 and names the field as Table.Field.
  EXPECT_EQ(r.error().number, 3315);
  EXPECT_EQ(r.error().description, QStringLiteral("Field 'Items.Code' cannot be a zero-length string."));
}

TEST(DaoValue, StrictFailOnNullLenientDoNot) {
  const Value null;
  // The strict readers fail on Null with InvalidUseOfNull, number 94. The "Or" readers return
  // their default instead, as they do for non-numeric text.
  EXPECT_EQ(null.toDouble().error().code, ErrorCode::InvalidUseOfNull);
  EXPECT_EQ(null.toDouble().error().number, 94);
  EXPECT_EQ(null.toText().error().code, ErrorCode::InvalidUseOfNull);
  EXPECT_EQ(null.toLong().error().code, ErrorCode::InvalidUseOfNull);
  EXPECT_EQ(null.toDoubleOr(), 0.0);
  EXPECT_EQ(null.toTextOr(), QString());
  EXPECT_EQ(null.toLongOr(-1), -1);
  EXPECT_EQ(null.toDoubleOr(7.5), 7.5);
  EXPECT_EQ(null.toTextOr(QStringLiteral("x")), QStringLiteral("x"));
  EXPECT_EQ(Value(QStringLiteral("abc")).toDoubleOr(7.5), 7.5);
  EXPECT_EQ(Value(2.5).toDoubleOr(7.5), 2.5);
  // Null equals neither zero nor empty text.
  EXPECT_NE(null, Value(0));
  EXPECT_NE(null, Value(QString("")));
}

TEST(DaoValue, Conversions) {
  EXPECT_EQ(*Value(QStringLiteral(" 2.5 ")).toDouble(), 2.5);
  // Non-numeric text gives error 13.
  EXPECT_EQ(Value(QStringLiteral("abc")).toDouble().error().number, 13);
  EXPECT_EQ(*Value(2.5).toLong(), 2);
  // toLong rounds half to even: -2147483648.5 becomes -2147483648 and fits, while 2147483647.5
  // becomes 2147483648 and overflows.
  EXPECT_EQ(*Value(-2147483648.5).toLong(), -2147483647 - 1);
  EXPECT_EQ(Value(2147483647.5).toLong().error().code, ErrorCode::NumericOverflow);
  EXPECT_EQ(Value(3e9).toLong().error().code, ErrorCode::NumericOverflow);
  EXPECT_EQ(*Value(38353).toText(), QStringLiteral("38353"));
  EXPECT_EQ(*Value(0.5).toText(), QStringLiteral("0.5"));
}

TEST(DaoNumberText, WholeFormOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Only a string that is a number throughout, spaces around it allowed, parses; ".5" and "1."
  // count. Partial numbers, commas, inner spaces, a lone sign or exponent, and hex text give no
  // value.
  const Case cases[] = {{"12", 12}, {"  -3.5 ", -3.5}, {".5", 0.5}, {"1e3", 1000}, {"1.", 1},
                        {"", {}},   {"1x", {}},        {"1,5", {}}, {"1 2", {}},   {"e5", {}},
                        {"+", {}},  {"1e", {}},        {"0x10", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseWholeNumber(QString::fromLatin1(c.text)), c.value);
  }
}

}  // namespace
}  // namespace dao
