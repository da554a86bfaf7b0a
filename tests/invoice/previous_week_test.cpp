// A station whose completion was lost sends the invoice again after the server took the next week (the
// daily restart's handshake): the invoice is found in the previous week's header log, in its year's
// file, and answered with the number its completion carried; nothing is booked or numbered again, and
// the station's next invoice takes the next number. The look in the previous week reads only: a missing
// file or log holds nothing and is not made.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dao/query.h"
#include "invoice/intake_steps.h"
#include "invoice/period_log_posting.h"
#include "road_fixture.h"

namespace si::invoice::testing {
namespace {

// The week a PeriodCode names, as the handshake hands it over: its closing group from the month's first
// week on, and the previous period month's weeks in the calendar's stored order.
database::CurrentPeriod WeekOf(const QString& code, std::vector<QString> previousMonth = {}) {
  database::CurrentPeriod period;
  period.LocalPeriodMonth = static_cast<qint16>(code.mid(4, 2).toInt());
  period.LocalPeriodWeek = code.mid(6, 2).toInt();
  for (int week = 1; week <= period.LocalPeriodWeek; ++week) {
    period.ClosingGroupPeriodCodes[week - 1] =
        code.left(6) + QStringLiteral("%1").arg(week, 2, 10, QLatin1Char('0'));
  }
  for (std::size_t k = 0; k < previousMonth.size(); ++k)
    period.PreviousMonthPeriodCodes[k] = previousMonth[k];
  return period;
}

struct WeekTurn {
  const char* name;
  const char* postedIn;  // the week the invoice was posted in
  const char* sentIn;    // the week after the restart
  std::vector<QString> previousMonth;
  int installments;  // a credit sale's AR rows, each after the first with a number of its own
};

void PrintTo(const WeekTurn& c, std::ostream* os) {
  *os << c.name;
}

class PreviousWeekTest : public InvoiceRoadTest {
 protected:
  QString logOf(const QString& week) const { return PeriodLogTablesFor(week, siteCode.trimmed()).header; }
  std::vector<StoredRow> headersOf(const QString& week) { return yearRows(week.left(4), logOf(week)); }
  static TestInvoice Credit(const QString& number, int installments) {
    TestInvoice invoice = RoadInvoice(number, {RoadLine("ITEM1", 1, 1, 110, 10, 60)});
    invoice.totalNetValue = 110;
    invoice.totalTax = 10;
    invoice.installments = installments;
    invoice.termOfPayment = installments > 1 ? 30 : 0;
    return invoice;
  }
};

struct WeekTurnTest : PreviousWeekTest, ::testing::WithParamInterface<WeekTurn> {};

TEST_P(WeekTurnTest, AnInvoiceSentAgainAfterTheWeekTurnedIsAnsweredWithItsNumberAndBookedOnce) {
  const WeekTurn& c = GetParam();
  const QString postedIn = QLatin1String(c.postedIn);
  const QString sentIn = QLatin1String(c.sentIn);
  const int rows = std::max(c.installments, 1);
  const TestInvoice invoice = Credit(QStringLiteral("C/SI/LOST"), c.installments);

  period = WeekOf(postedIn);
  auto station = connect();
  // The completion the station never saw.
  ASSERT_EQ(postOver(*station, invoice).toStdString(), CompletionReply(rows).toStdString());
  const auto card = cardRows();
  const auto summary = summaryRows();
  const auto logged = headersOf(postedIn);
  ASSERT_EQ(card.size(), static_cast<std::size_t>(rows));
  ASSERT_EQ(logged.size(), 1u);

  period = WeekOf(sentIn, c.previousMonth);
  auto again = connect();
  EXPECT_EQ(postOver(*again, invoice).toStdString(), CompletionReply(rows).toStdString());
  EXPECT_TRUE(cardRows() == card) << "the AR card changed";
  EXPECT_TRUE(summaryRows() == summary) << "the AR summary changed";
  EXPECT_EQ(storedConfirmNumber(), rows);
  EXPECT_TRUE(headersOf(postedIn) == logged) << "the previous week's log changed";
  EXPECT_TRUE(headersOf(sentIn).empty());
  EXPECT_EQ(errorRecord(), QString());

  // The station's next invoice takes the next number, in the new week.
  EXPECT_EQ(postOver(*again, Credit(QStringLiteral("C/SI/NEXT"), 0)).toStdString(),
            CompletionReply(rows + 1).toStdString());
  const auto current = headersOf(sentIn);
  ASSERT_EQ(current.size(), 1u);
  EXPECT_EQ(TextIn(current[0], "NumberInvoice"), "C/SI/NEXT");
  EXPECT_EQ(NumberIn(current[0], "ServerConfirmNumber"), rows + 1);
  EXPECT_EQ(cardRows().size(), card.size() + 1);
  const auto after = summaryRows();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(NumberIn(after[0], "NumberOfInvoice"), rows + 1);
  EXPECT_EQ(NumberIn(after[0], "SalesAmount"), 200);
}

INSTANTIATE_TEST_SUITE_P(
    Turns, WeekTurnTest,
    ::testing::Values(WeekTurn{"IntoTheNextWeekOfTheMonth", "20240302", "20240303", {}, 0},
                      // The previous month's weeks as a calendar re-entered out of order stores them.
                      WeekTurn{"IntoTheFirstWeekOfTheNextMonth",
                               "20240304",
                               "20240401",
                               {QStringLiteral("20240303"), QStringLiteral("20240304"),
                                QStringLiteral("20240301"), QStringLiteral("20240302")},
                               3},
                      WeekTurn{
                          "IntoTheFirstWeekOfTheNextYear",
                          "20241205",
                          "20250101",
                          {QStringLiteral("20241201"), QStringLiteral("20241202"), QStringLiteral("20241203"),
                           QStringLiteral("20241204"), QStringLiteral("20241205")},
                          0}),
    [](const ::testing::TestParamInfo<WeekTurn>& info) { return std::string(info.param.name); });

// A header log of an older or foreign file may hold a confirmation number the counter never gives. The
// invoice sent again, in its own week or the next, is neither answered with a number cut from that one
// nor booked again: its posting fails with its reason and takes no number. A re-sent header of it finds
// it logged and stores nothing.
TEST_F(PreviousWeekTest, ALoggedNumberTheCounterNeverGivesFailsThePostingWithItsReason) {
  struct Case {
    const char* sentIn;
    double stored;
    const char* shown;  // how the reason names it
  };
  const Case cases[] = {
      {"20240302", 1e300, "1E+300"},
      {"20240303", 1e300, "1E+300"},
      {"20240302", -1e300, "-1E+300"},
      {"20240303", -1e300, "-1E+300"},
      {"20240302", 2147483648.0, "2147483648"},
      {"20240303", 2147483648.0, "2147483648"},
      {"20240302", 1e7, "10000000"},
      {"20240303", -1, "-1"},
  };
  const QString postedIn = QStringLiteral("20240302");
  auto station = connect();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sentIn) + " " + c.shown);
    const TestInvoice invoice = Credit(QStringLiteral("C/SI/OLD%1").arg(++n), 0);
    period = WeekOf(postedIn);
    ASSERT_EQ(postOver(*station, invoice).toStdString(), CompletionReply(n).toStdString());
    {
      dao::Database db = history();
      dao::Query row(logOf(postedIn));
      row.where("NumberInvoice = ?", {dao::Value::text(invoice.number)});
      auto rs = db.openRecordset(row, dao::RecordsetType::Dynaset);
      ASSERT_TRUE(rs.ok());
      ASSERT_TRUE(rs->edit().ok());
      ASSERT_TRUE(rs->setValue(QStringLiteral("ServerConfirmNumber"), dao::Value::dbl(c.stored)).ok());
      ASSERT_TRUE(rs->update().ok());
    }
    const auto card = cardRows();
    const auto summary = summaryRows();
    const auto logged = headersOf(postedIn);

    period = WeekOf(QLatin1String(c.sentIn));
    EXPECT_EQ(postOver(*station, invoice), QByteArray(kInvoiceError));
    const QString reason = errorRecord();
    EXPECT_TRUE(reason.contains(invoice.number) && reason.contains(QLatin1String(c.shown)))
        << reason.toStdString();
    EXPECT_TRUE(cardRows() == card) << "the AR card changed";
    EXPECT_TRUE(summaryRows() == summary) << "the AR summary changed";
    EXPECT_EQ(storedConfirmNumber(), n);
    EXPECT_TRUE(headersOf(postedIn) == logged) << "the log changed";
    if (QLatin1String(c.sentIn) != postedIn) {
      EXPECT_TRUE(headersOf(QLatin1String(c.sentIn)).empty());
    }

    EXPECT_EQ(Exchange(*station, ResentHeaderCommand(invoice, QStringLiteral("5"), postedIn)),
              "@@ReSendHeader-Accepted@@");
    EXPECT_TRUE(headersOf(postedIn) == logged) << "the re-sent header was stored";
  }
}

// An invoice that is in no log posts, whether the previous week's log or its year's file is missing;
// neither is made by the look.
TEST_F(PreviousWeekTest, AMissingPreviousWeekHoldsNothingAndIsNotMade) {
  auto station = connect();
  period = WeekOf(QStringLiteral("20240302"));
  ASSERT_EQ(postOver(*station, Credit(QStringLiteral("C/SI/1"), 0)).toStdString(),
            CompletionReply(1).toStdString());
  auto file = openers.OpenFileHistoryOfYear(QStringLiteral("2024"), database::YearFilePurpose::Read);
  ASSERT_TRUE(file.ok() && file->has_value());
  auto week = (*file)->tableExists(logOf(QStringLiteral("20240301")));
  ASSERT_TRUE(week.ok());
  EXPECT_FALSE(*week) << "the previous week's log was made";

  period = WeekOf(QStringLiteral("20260101"), {QStringLiteral("20251205")});
  ASSERT_EQ(postOver(*station, Credit(QStringLiteral("C/SI/2"), 0)).toStdString(),
            CompletionReply(2).toStdString());
  auto year = openers.OpenFileHistoryOfYear(QStringLiteral("2025"), database::YearFilePurpose::Read);
  ASSERT_TRUE(year.ok());
  EXPECT_FALSE(year->has_value()) << "the previous year's file was made";
  EXPECT_EQ(errorRecord(), QString());
}

}  // namespace
}  // namespace si::invoice::testing
