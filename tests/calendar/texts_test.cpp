/*
 * Tests the fixed-width text blocks built from a CurrentPeriod, and the readers of a station
 * prefix and a module number. March2025Week builds one period that both block tests use. Pad
 * builds each expected field, so a field's width and its truncation are written out in each test.
 * The parameter block test reads its fields back by position, and the prefix test assembles its
 * input field by field.
 */
#include <gtest/gtest.h>

#include "calendar/master_texts.h"
#include "text/day_serial.h"

namespace si::calendar {
namespace {

using database::CurrentPeriod;

QString Pad(const QString& s, int width) {
  // Passing true to leftJustified pads with blanks and also cuts longer text to width, so
  // Pad("abcdef", 4) gives "abcd".
  return s.leftJustified(width, QLatin1Char(' '), true);
}

// Gives one closing week, 6 to 12 March 2025, with five-slot arrays whose trailing entries are
// empty, so the blocks' handling of empty codes and null dates is exercised.
CurrentPeriod March2025Week() {
  CurrentPeriod p;
  // The expected blocks show these dates as the day numbers 45722 and 45728.
  p.StartDate = text::DayNumber(QDate(2025, 3, 6));
  p.EndDate = text::DayNumber(QDate(2025, 3, 12));
  p.ClosingReport = 1;
  p.LocalPeriodWeek = 2;
  p.LocalPeriodMonth = 3;
  p.InternationalWeek = 11;
  p.DayBeforeCurrentWeek = QDate(2025, 3, 5);
  p.NextClosingWeekEnd = QDate(2025, 3, 12);
  p.InstructionToCloseReport = 0;
  p.ClosingGroupPeriodCodes = {"20250301", "20250302", "", "", ""};
  p.ClosingGroupWeekStarts = {QDate(2025, 2, 27), QDate(2025, 3, 6), QDate(), QDate(), QDate()};
  p.ClosingGroupWeekEnds = {QDate(2025, 3, 5), QDate(2025, 3, 12), QDate(), QDate(), QDate()};
  p.PreviousMonthPeriodCodes = {"20250201", "20250202", "20250203", "20250204", ""};
  p.PreviousMonthWeekStarts = {QDate(2025, 1, 30), QDate(2025, 2, 6), QDate(2025, 2, 13), QDate(2025, 2, 20),
                               QDate()};
  p.PreviousMonthWeekEnds = {QDate(2025, 2, 5), QDate(2025, 2, 12), QDate(2025, 2, 19), QDate(2025, 2, 26),
                             QDate()};
  return p;
}

TEST(MasterTextsTest, AcceptedBlockOfAClosingWeekAnsweredAtSixInTheMorning) {
  const QString block =
      AcceptedBlock(March2025Week(), QStringLiteral("Depot North"), QDate(2025, 3, 12), QTime(6, 0));
  // The layout is a 10-character marker, two 11-wide day numbers, " 1" for the closing flag, then
  // two-digit week, month and international week, a 20-wide name, a 20-wide end day, and a 50-wide
  // day fraction: 6:00 is .25, with no leading zero.
  const QString expected = QStringLiteral("@ACCEPTED@") + Pad("45722", 11) + Pad("45728", 11) + " 1" + "02" +
                           "03" + "11" + Pad("Depot North", 20) + Pad("45728", 20) + Pad(".25", 50);
  EXPECT_EQ(block, expected);
  // The widths add up as 10 + 11 + 11 + 2 + 2 + 2 + 2 + 20 + 20 + 50 = 130.
  EXPECT_EQ(block.size(), 130);
  // Noon is half a day.
  EXPECT_EQ(AcceptedBlock(March2025Week(), QString(), QDate(2025, 3, 12), QTime(12, 0)).mid(80).trimmed(),
            QStringLiteral(".5"));
}

TEST(MasterTextsTest, CalendarParameterBlockLaysOutItsThirtyFiveFields) {
  const QString block = CalendarParameterBlock(QDate(2025, 3, 12), March2025Week());
  // The 34-character header plus 35 fields of 20 characters each gives 734.
  ASSERT_EQ(block.size(), 734);
  EXPECT_TRUE(block.startsWith(QStringLiteral("(SERVERMASTER)@@ENDCONNECTIONMAP@@")));
  // Field k starts at 34 + 20(k - 1); for example, field 11 starts at 234.
  const auto field = [&block](int k) { return block.mid(34 + 20 * (k - 1), 20); };
  EXPECT_EQ(field(1), Pad(" 45728", 20));  // numbers keep their leading blank
  EXPECT_EQ(field(2), Pad(" 45721", 20));
  EXPECT_EQ(field(3), Pad(" 45728", 20));
  EXPECT_EQ(field(4), Pad(" 1", 20));
  EXPECT_EQ(field(5), Pad(" 0", 20));
  EXPECT_EQ(field(6), Pad("20250301", 20));
  EXPECT_EQ(field(7), Pad("20250302", 20));
  EXPECT_EQ(field(8), Pad("", 20));
  // Fields 11 to 15 hold the closing group's week starts; the first of them is 27 Feb 2025.
  EXPECT_EQ(field(11), Pad("45715", 20));  // dates carry no blank
  EXPECT_EQ(field(13), Pad("0", 20));      // an empty entry: day 0
  EXPECT_EQ(field(17), Pad("45728", 20));
  EXPECT_EQ(field(25), Pad("", 20));
  EXPECT_EQ(field(26), Pad("45687", 20));
  EXPECT_EQ(field(35), Pad("0", 20));
}

TEST(MasterTextsTest, MapEntriesAreCutToFifteen) {
  // The address is trimmed before padding to 15, while the 20-character password keeps only its
  // first 15.
  EXPECT_EQ(ConnectionMapEntry(QStringLiteral(" 10.0.0.4 "), QStringLiteral("12345678901234567890")),
            QStringLiteral("(SERVERMASTER)@@CONNECTIONMAP@@") + Pad("10.0.0.4", 15) + "123456789012345");
  // Only the total length of a registration entry is pinned here.
  EXPECT_EQ(RegistrationEntry(QStringLiteral("WS01 "), QStringLiteral("pw ")).size(), 68);
}

TEST(MasterTextsTest, StationPrefixAndModuleNumbers) {
  struct Case {
    const char* field;
    std::optional<int> module;
  };
  // The cases show that surrounding blanks are trimmed, that blank or non-numeric text reads as
  // module 0, and that 12 is accepted while 13, negative, very large and fractional values give no
  // module.
  const Case cases[] = {{"5", 5},
                        {" 12 ", 12},
                        {"", 0},
                        {"abc", 0},
                        {"13", std::nullopt},
                        {"-1", std::nullopt},
                        {"99999", std::nullopt},
                        {"2.5", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ReadModuleNumber(QString::fromLatin1(c.field)), c.module) << c.field;

  // The prefix is laid out as a 15-wide address, a 15-wide password, a 2-character mode and a
  // 20-wide module field.
  const StationPrefix prefix = ReadStationPrefix(Pad("WS01", 15) + Pad("secret", 15) + "1 " + Pad("5", 20));
  EXPECT_EQ(prefix.address, QStringLiteral("WS01"));
  EXPECT_EQ(prefix.password, QStringLiteral("secret"));
  EXPECT_EQ(prefix.mode, 1);
  EXPECT_EQ(prefix.module, 5);
  // A mode field of two blanks reads as 0.
  EXPECT_EQ(ReadStationPrefix(Pad("WS01", 30) + "  ").mode, 0) << "blanks read as mode 0";
}

}  // namespace
}  // namespace si::calendar
