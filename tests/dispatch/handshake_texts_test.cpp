/*
 * Tests the text helpers of the handshake: the identification payload and the size of its frame,
 * reading the accepted block with its range checks, splitting map frames into entries, and
 * decoding the calendar parameter block. The calendar test encodes a period with the calendar
 * writer and decodes it back. Then it checks that each rejected block leaves the working date and
 * the period codes untouched.
 */
#include <gtest/gtest.h>

#include "calendar/master_texts.h"
#include "dispatch/handshake_texts.h"
#include "net/frame.h"
#include "text/day_serial.h"

namespace si::dispatch {
namespace {

using net::FrameMessage;

// Right-pads with spaces and, because the third argument is true, also cuts longer text to width,
// so every field holds its exact place.
QString Pad(const QString& s, int width) {
  return s.leftJustified(width, QLatin1Char(' '), true);
}

TEST(HandshakeTextsTest, IdentificationIs69CharactersAndItsFrame119) {
  calendar::ComputerSetupSettings settings;
  settings.MasterCalenderTCPIP = QStringLiteral(" 192.168.1.20 ");
  settings.RemoteTCPIPPassword = QStringLiteral("kwq");
  settings.ModuleOfInfoCenter = 5;
  const QString payload = IdentificationPayload(settings);
  EXPECT_EQ(payload, QStringLiteral("(SERVERINVENTORY)") + Pad("192.168.1.20", 15) + Pad("kwq", 15) + "  " +
                         Pad("5", 20));
  // Worked size: the payload is 17 + 15 + 15 + 2 + 20 = 69 characters. With 40 leading characters
  // the body is 109, and the frame adds a 10-character length header, giving 119.
  const QByteArray frame = FrameMessage(QByteArray(20, 'V') + QByteArray(20, 'P') + payload.toLatin1());
  EXPECT_EQ(frame.size(), 119);
  EXPECT_EQ(frame.left(10), QByteArray(" 109      "));
}

TEST(HandshakeTextsTest, AcceptedBlockFieldsAndChecks) {
  // Layout by offset: the tag fills 0–9 and the two dates fill 10–31. The report flag sits at
  // 32–33, then local week at 34, month at 36 and international week at 38, two digits each.
  const QString good = QStringLiteral("@ACCEPTED@") + Pad("45722", 11) + Pad("45728", 11) + " 0" + "050213" +
                       Pad(" Depot ", 20) + Pad("99999", 20) + Pad(".75", 50);
  const auto week = ReadAcceptedBlock(good);
  ASSERT_TRUE(week.has_value());
  EXPECT_EQ(week->StartDate, 45722);
  EXPECT_EQ(week->EndDate, 45728);
  EXPECT_EQ(week->ClosingReport, 0);
  EXPECT_EQ(week->LocalPeriodWeek, 5);
  EXPECT_EQ(week->LocalPeriodMonth, 2);
  EXPECT_EQ(week->InternationalWeek, 13);
  EXPECT_EQ(week->LocationName, QStringLiteral("Depot"));
  // The location is read trimmed, and the time field ".75" is read as a fraction of a day.
  EXPECT_EQ(week->timeOfDay, 0.75);

  // Offsets 34 and 36 are the week and month digits, so these copies put week 6 and month 0 out of
  // range.
  QString sixthWeek = good;
  sixthWeek.replace(34, 2, QStringLiteral("06"));
  QString noMonth = good;
  noMonth.replace(36, 2, QStringLiteral("00"));
  for (const QString& bad :
       {sixthWeek, noMonth, QStringLiteral("@ACCEPTED@"), QStringLiteral("WAIT-PLEASE")}) {
    EXPECT_FALSE(ReadAcceptedBlock(bad).has_value()) << bad.toStdString();
  }
}

TEST(HandshakeTextsTest, MapFramesSplitIntoEntries) {
  const QString map =
      calendar::ConnectionMapEntry("10.0.0.1", "a") + calendar::ConnectionMapEntry("10.0.0.2", "b");
  const auto entries = ReadMapFrame(map);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->connectionMap.size(), 2u);
  // Each map entry is 30 characters: a 15-character address followed by a 15-character name.
  EXPECT_EQ(entries->connectionMap[1], Pad("10.0.0.2", 15) + Pad("b", 15));
  // A registration entry may follow without its prefix.
  const auto registrations =
      ReadMapFrame(calendar::RegistrationEntry("WS01", "p1") + Pad("WS02", 15) + Pad("p2", 15) + "   ");
  ASSERT_TRUE(registrations.has_value());
  EXPECT_EQ(registrations->registrations.size(), 2u);
  // Empty input is a valid frame with no entries, while an error reply yields no value at all.
  EXPECT_TRUE(ReadMapFrame(QString())->connectionMap.empty());
  EXPECT_FALSE(ReadMapFrame(QStringLiteral("@@ERROR@@Check your Computer Password")).has_value());
}

TEST(HandshakeTextsTest, CalendarBlockRoundTripsAndABadBlockChangesNothing) {
  database::CurrentPeriod source;
  source.LocalPeriodWeek = 2;
  source.ClosingReport = 1;
  source.InstructionToCloseReport = 1;
  source.DayBeforeCurrentWeek = QDate(2025, 3, 5);
  source.NextClosingWeekEnd = QDate(2025, 3, 12);
  source.ClosingGroupPeriodCodes = {"20250301", "20250302", "", "", ""};
  source.ClosingGroupWeekStarts = {QDate(2025, 2, 27), QDate(2025, 3, 6), {}, {}, {}};
  source.ClosingGroupWeekEnds = {QDate(2025, 3, 5), QDate(2025, 3, 12), {}, {}, {}};
  source.PreviousMonthPeriodCodes = {"20250201", "", "", "", ""};
  source.PreviousMonthWeekStarts = {QDate(2025, 1, 30), {}, {}, {}, {}};
  source.PreviousMonthWeekEnds = {QDate(2025, 2, 5), {}, {}, {}, {}};
  // The decoder takes the block without its first 14 characters.
  const QString block = calendar::CalendarParameterBlock(QDate(2005, 5, 28), source).mid(14);

  database::CurrentPeriod decoded;
  decoded.LocalPeriodWeek = 2;
  decoded.LocalPeriodMonth = 3;
  // Stale codes prove that decoding overwrites every entry rather than merging.
  decoded.PreviousMonthPeriodCodes = {"old", "old", "old", "old", "old"};
  QDate working;
  ASSERT_TRUE(DecodeCalendarParameterBlock(block, working, decoded));
  EXPECT_EQ(working, QDate(2005, 5, 28)) << "38500 is 28 May 2005";
  EXPECT_EQ(decoded.DayBeforeCurrentWeek, QDate(2025, 3, 5));
  EXPECT_EQ(decoded.NextClosingWeekEnd, QDate(2025, 3, 12));
  EXPECT_EQ(decoded.ClosingReport, 1);
  EXPECT_EQ(decoded.InstructionToCloseReport, 1);
  EXPECT_EQ(decoded.ClosingGroupPeriodCodes[1], QStringLiteral("20250302"));
  EXPECT_EQ(decoded.ClosingGroupWeekStarts[2], QDate(1899, 12, 30)) << "an empty entry is day 0";
  EXPECT_EQ(decoded.PreviousMonthPeriodCodes[1], QString()) << "a second block replaces every entry";
  // With local week 2 the period code comes from the second group entry.
  EXPECT_EQ(database::PeriodCode(decoded), QStringLiteral("20250302"));

  // Fields are 20 characters wide starting at offset 20, so field 1 sits at 20 and field 11 at
  // 220.
  const auto corrupt = [&block](int field, const QString& value) {
    QString copy = block;
    copy.replace(20 + 20 * (field - 1), 20, Pad(value, 20));
    return copy;
  };
  database::CurrentPeriod thirdWeek = decoded;
  thirdWeek.LocalPeriodWeek = 3;  // no code in the group for it
  database::CurrentPeriod sixthWeek = decoded;
  sixthWeek.LocalPeriodWeek = 6;
  struct Case {
    QString text;
    database::CurrentPeriod period;
  };
  // The rejected inputs are a truncated block, non-numeric or out-of-range fields, a week whose
  // group code is empty, and week 6.
  const Case cases[] = {{block.left(700), decoded},
                        {corrupt(1, "x"), decoded},
                        {corrupt(11, "12 May"), decoded},
                        {corrupt(5, " 99999"), decoded},
                        {corrupt(3, " 9999999"), decoded},
                        {block, thirdWeek},
                        {block, sixthWeek}};
  for (const Case& c : cases) {
    database::CurrentPeriod period = c.period;
    QDate unchanged(2000, 1, 1);
    // A failed decode must leave both outputs exactly as they were passed in.
    EXPECT_FALSE(DecodeCalendarParameterBlock(c.text, unchanged, period));
    EXPECT_EQ(unchanged, QDate(2000, 1, 1));
    EXPECT_EQ(period.ClosingGroupPeriodCodes, c.period.ClosingGroupPeriodCodes);
  }
}

}  // namespace
}  // namespace si::dispatch
