#include <gtest/gtest.h>

#include "calendar/master_texts.h"
#include "net/dispatch/handshake_texts.h"
#include "net/frame.h"
#include "text/day_serial.h"

namespace si::calendar {
namespace {

using database::CurrentPeriod;

QString Pad(const QString& s, int width) {
  return s.leftJustified(width, QLatin1Char(' '), true);
}

CurrentPeriod March2025Week() {
  CurrentPeriod p;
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
  const QString expected = QStringLiteral("@ACCEPTED@") + Pad("45722", 11) + Pad("45728", 11) + " 1" + "02" +
                           "03" + "11" + Pad("Depot North", 20) + Pad("45728", 20) + Pad(".25", 50);
  EXPECT_EQ(block, expected);
  EXPECT_EQ(block.size(), 130);
  // Noon is half a day.
  EXPECT_EQ(AcceptedBlock(March2025Week(), QString(), QDate(2025, 3, 12), QTime(12, 0)).mid(80).trimmed(),
            QStringLiteral(".5"));
}

TEST(MasterTextsTest, CalendarParameterBlockLaysOutItsThirtyFiveFields) {
  const QString block = CalendarParameterBlock(QDate(2025, 3, 12), March2025Week());
  ASSERT_EQ(block.size(), 734);
  EXPECT_TRUE(block.startsWith(QStringLiteral("(SERVERMASTER)@@ENDCONNECTIONMAP@@")));
  const auto field = [&block](int k) { return block.mid(34 + 20 * (k - 1), 20); };
  EXPECT_EQ(field(1), Pad(" 45728", 20));  // numbers keep their leading blank
  EXPECT_EQ(field(2), Pad(" 45721", 20));
  EXPECT_EQ(field(3), Pad(" 45728", 20));
  EXPECT_EQ(field(4), Pad(" 1", 20));
  EXPECT_EQ(field(5), Pad(" 0", 20));
  EXPECT_EQ(field(6), Pad("20250301", 20));
  EXPECT_EQ(field(7), Pad("20250302", 20));
  EXPECT_EQ(field(8), Pad("", 20));
  EXPECT_EQ(field(11), Pad("45715", 20));  // dates carry no blank
  EXPECT_EQ(field(13), Pad("0", 20));      // an empty entry: day 0
  EXPECT_EQ(field(17), Pad("45728", 20));
  EXPECT_EQ(field(25), Pad("", 20));
  EXPECT_EQ(field(26), Pad("45687", 20));
  EXPECT_EQ(field(35), Pad("0", 20));
}

TEST(MasterTextsTest, MapEntriesAreCutToFifteen) {
  EXPECT_EQ(ConnectionMapEntry(QStringLiteral(" 10.0.0.4 "), QStringLiteral("12345678901234567890")),
            QStringLiteral("(SERVERMASTER)@@CONNECTIONMAP@@") + Pad("10.0.0.4", 15) + "123456789012345");
  EXPECT_EQ(RegistrationEntry(QStringLiteral("WS01 "), QStringLiteral("pw ")).size(), 68);
}

TEST(MasterTextsTest, StationPrefixAndModuleNumbers) {
  struct Case {
    const char* field;
    std::optional<int> module;
  };
  const Case cases[] = {{"5", 5},
                        {" 12 ", 12},
                        {"", 0},
                        {"abc", 0},
                        {"13", std::nullopt},
                        {"-1", std::nullopt},
                        {"99999", std::nullopt},
                        {"2.5", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(ReadModuleNumber(QString::fromLatin1(c.field)), c.module) << c.field;

  const StationPrefix prefix = ReadStationPrefix(Pad("WS01", 15) + Pad("secret", 15) + "1 " + Pad("5", 20));
  EXPECT_EQ(prefix.address, QStringLiteral("WS01"));
  EXPECT_EQ(prefix.password, QStringLiteral("secret"));
  EXPECT_EQ(prefix.mode, 1);
  EXPECT_EQ(prefix.module, 5);
  EXPECT_EQ(ReadStationPrefix(Pad("WS01", 30) + "  ").mode, 0) << "blanks read as mode 0";
}

}  // namespace
}  // namespace si::calendar

namespace si::net {
namespace {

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
  const QByteArray frame = FrameMessage(QByteArray(20, 'V') + QByteArray(20, 'P') + payload.toLatin1());
  EXPECT_EQ(frame.size(), 119);
  EXPECT_EQ(frame.left(10), QByteArray(" 109      "));
}

TEST(HandshakeTextsTest, AcceptedBlockFieldsAndChecks) {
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
  EXPECT_EQ(week->timeOfDay, 0.75);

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
  EXPECT_EQ(entries->connectionMap[1], Pad("10.0.0.2", 15) + Pad("b", 15));
  // A registration entry may follow without its prefix.
  const auto registrations =
      ReadMapFrame(calendar::RegistrationEntry("WS01", "p1") + Pad("WS02", 15) + Pad("p2", 15) + "   ");
  ASSERT_TRUE(registrations.has_value());
  EXPECT_EQ(registrations->registrations.size(), 2u);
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
  const QString block = calendar::CalendarParameterBlock(QDate(2005, 5, 28), source).mid(14);

  database::CurrentPeriod decoded;
  decoded.LocalPeriodWeek = 2;
  decoded.LocalPeriodMonth = 3;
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
  EXPECT_EQ(database::PeriodCode(decoded), QStringLiteral("20250302"));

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
    EXPECT_FALSE(DecodeCalendarParameterBlock(c.text, unchanged, period));
    EXPECT_EQ(unchanged, QDate(2000, 1, 1));
    EXPECT_EQ(period.ClosingGroupPeriodCodes, c.period.ClosingGroupPeriodCodes);
  }
}

}  // namespace
}  // namespace si::net
