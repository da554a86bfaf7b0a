#include <gtest/gtest.h>

#include <optional>

#include "ar/request_record.h"

namespace si::ar::test {
namespace {

// The one reading of an invoice's confirmation number that the look-up, the written rows and the
// archive move share: a whole number the card's Single column holds exactly, and nothing else.
TEST(RequestRecordTest, AConfirmationNumberIsAWholeNumberOfTheCardsRange) {
  struct Case {
    const char* field;
    std::optional<double> number;
  };
  const Case cases[] = {
      {"5", 5},         {"5.0", 5},         {"  5  ", 5},
      {"5e0", 5},       {"0", 0},           {"16777216", 16777216},
      {"16777217", {}}, {"5.00000001", {}}, {"4.99999999", {}},
      {"1e300", {}},    {"1E309", {}},      {"-5", {}},
      {"", {}},         {"1 Or 1=1", {}},   {"100x", {}},
      {"'100'", {}},
  };
  for (const Case& c : cases) {
    const RequestRecord r(QStringLiteral("ABC") +
                          QString::fromLatin1(c.field).leftJustified(20, QLatin1Char(' ')) +
                          QStringLiteral("tail"));
    EXPECT_EQ(r.confirmNumber(4), c.number) << '"' << c.field << '"';
  }
}

}  // namespace
}  // namespace si::ar::test
