/*
 * Tests for ParseCommandLine: each argument list gets the program name prepended, then is checked
 * either for the Options it yields or for the error message it returns instead.
 */
#include <gtest/gtest.h>

#include <variant>

#include "app/command_line.h"

namespace si::app {
namespace {

// The error text is streamed only when the expectation fails, that is when parsed holds a QString;
// a failed parse returns default Options so the later checks still run.
Options Parse(QStringList args) {
  args.prepend(QStringLiteral("si-server"));
  const auto parsed = ParseCommandLine(args);
  EXPECT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<QString>(parsed).toStdString();
  return std::holds_alternative<Options>(parsed) ? std::get<Options>(parsed) : Options{};
}

// An empty string means the arguments parsed, so callers assert it is non-empty to prove a
// refusal.
QString Error(QStringList args) {
  args.prepend(QStringLiteral("si-server"));
  const auto parsed = ParseCommandLine(args);
  return std::holds_alternative<QString>(parsed) ? std::get<QString>(parsed) : QString();
}

TEST(CommandLineTest, EveryOption) {
  const Options o = Parse({"--program-folder", "/srv/si", "--station", "PC01", "--site-code", "ABC",
                           "--headless", "--port-offset", "1000", "--clock", "2026-03-11 08:30:00",
                           "--install-server", "pw", "--default-calendar"});
  EXPECT_EQ(o.programFolder, QStringLiteral("/srv/si"));
  EXPECT_EQ(o.station, QStringLiteral("PC01"));
  EXPECT_EQ(o.siteCode, QStringLiteral("ABC"));
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.portOffset, 1000);
  ASSERT_TRUE(o.clock);
  EXPECT_EQ(*o.clock, QDateTime(QDate(2026, 3, 11), QTime(8, 30)));
  EXPECT_EQ(o.installPassword, QStringLiteral("pw"));
  EXPECT_TRUE(o.defaultCalendar);
  EXPECT_FALSE(o.version);

  // With no options at all, headless is off, the offset is 0 and no install password is set, yet a
  // program folder is still filled in.
  const Options defaults = Parse({});
  EXPECT_FALSE(defaults.headless);
  EXPECT_EQ(defaults.portOffset, 0);
  EXPECT_FALSE(defaults.installPassword);
  EXPECT_FALSE(defaults.programFolder.isEmpty());
  EXPECT_TRUE(Parse({"--version"}).version);
}

TEST(CommandLineTest, BadValuesAreRefused) {
  EXPECT_FALSE(Error({"--port-offset", "x"}).isEmpty());
  // A negative offset is refused, not just a non-number.
  EXPECT_FALSE(Error({"--port-offset", "-5"}).isEmpty());
  EXPECT_FALSE(Error({"--clock", "11/03/2026"}).isEmpty());
  EXPECT_FALSE(Error({"--no-such-option"}).isEmpty());
  // A bare argument that no option takes as its value is refused too.
  EXPECT_FALSE(Error({"stray"}).isEmpty());
}

}  // namespace
}  // namespace si::app
