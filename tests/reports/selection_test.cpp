/*
 * Checks the pieces AR summary reports are built from: how a selection string splits into its form
 * and codes, how many list codes a text holds, how the group filter is read, and how number, text
 * and day fields are written at fixed widths, alone or in place. The Turbo summary cases then send
 * a group, a type and a selection over a report connection and read the outlet codes off the
 * 730-byte records in each reply.
 */
#include <gtest/gtest.h>

#include "report_world.h"
#include "reports/ar_reports.h"
#include "reports/summary_reports.h"

namespace si::reports::testing {
namespace {

const QByteArray kTurbo = "@@GetAll-ARReportSummaryTurbo@@";
const QByteArray kTurboEnd = "@@EOF-ARReportSummaryTurbo@@";

// A form is told by its leading token, matched case by case and only at the start; blank text is
// All. A lone sub-route is trimmed but not cut to 20, the two-code form takes its salesman from
// the first 20 characters, and summary forms keep their list codes untrimmed.
TEST(SelectionTest, FormsAndTheirCodes) {
  struct Case {
    QString text;
    SelectionForm form;
    QString salesman, subRoute, listCodes;
  } cases[] = {
      {"", SelectionForm::All, "", "", ""},
      {"    ", SelectionForm::All, "", "", ""},
      {"@@BySubRoute@@  SR-LONGER-THAN-TWENTY-CHARS ", SelectionForm::BySubRoute, "",
       "SR-LONGER-THAN-TWENTY-CHARS", ""},
      {"@@BySalesman@@S1", SelectionForm::BySalesman, "S1", "", ""},
      {"@@BySubRouteAndSalesman@@" + Pad("S1") + Pad("SR2"), SelectionForm::BySubRouteAndSalesman, "S1",
       "SR2", ""},
      // The two places are cut before trimming: a blank salesman stays blank.
      {"@@BySubRouteAndSalesman@@" + Pad("") + "SR2", SelectionForm::BySubRouteAndSalesman, "", "SR2", ""},
      {"@@SummaryAllSalesman@@" + Pad("A") + "B", SelectionForm::SummaryAllSalesman, "", "", Pad("A") + "B"},
      {"@@SummaryAllGeoGraphy@@X ", SelectionForm::SummaryAllGeoGraphy, "", "", "X "},
      {"@@bysalesman@@S1", SelectionForm::Unknown, "", "", ""},
      {" @@BySalesman@@S1", SelectionForm::Unknown, "", "", ""},
  };
  for (const Case& c : cases) {
    const ReportSelection s = ParseReportSelection(c.text);
    EXPECT_EQ(s.form, c.form) << c.text.toStdString();
    EXPECT_EQ(s.salesman, c.salesman) << c.text.toStdString();
    EXPECT_EQ(s.subRoute, c.subRoute) << c.text.toStdString();
    EXPECT_EQ(s.listCodes, c.listCodes) << c.text.toStdString();
  }
}

// 40 characters give 2, while the half cases 10, 30, 50, 70 and 90 (0.5 to 4.5 codes of 20) give
// 1, 1, 3, 3 and 5.
TEST(SelectionTest, ListCodeCountRoundsHalvesToEven) {
  const std::pair<int, int> cases[] = {{0, 0},  {10, 1}, {20, 1}, {30, 1}, {40, 2},
                                       {50, 3}, {60, 3}, {70, 3}, {90, 5}};
  for (const auto& [length, count] : cases) EXPECT_EQ(ListCodeCount(QString(length, 'x')), count) << length;
}

TEST(SelectionTest, GroupFilterAndLookupGroupText) {
  // Only an empty text and the exact Combine All after trimming count as no group, so the
  // lower-case spelling is a group. LookupGroupText maps those two to $General$ and trims anything
  // else.
  EXPECT_FALSE(GroupGiven(""));
  EXPECT_FALSE(GroupGiven("  Combine All "));
  EXPECT_TRUE(GroupGiven("combine all"));
  EXPECT_EQ(LookupGroupText(""), "$General$");
  EXPECT_EQ(LookupGroupText("Combine All"), "$General$");
  EXPECT_EQ(LookupGroupText(" G2 "), "G2");
}

TEST(RecordFieldsTest, FieldRule) {
  // A leading zero is dropped (.5), the keep-blank form leaves a space for a positive sign, text
  // is trimmed and cut to 20, and a day keeps its fraction and reads blank when Null.
  EXPECT_EQ(NumberField(1234.5), Pad("1234.5"));
  EXPECT_EQ(NumberField(-7), Pad("-7"));
  EXPECT_EQ(NumberField(0.5), Pad(".5"));
  EXPECT_EQ(NumberFieldKeepBlank(25), Pad(" 25"));
  EXPECT_EQ(NumberFieldKeepBlank(-3), Pad("-3"));
  EXPECT_EQ(SingleField(1.0 / 3), Pad(".3333333"));
  EXPECT_EQ(TextField("  abc  "), Pad("abc"));
  EXPECT_EQ(TextField(QString(25, 'x')), QString(20, 'x'));
  EXPECT_EQ(DayNumberField(dao::Value::date(36526)), Pad("36526"));
  EXPECT_EQ(DayNumberField(dao::Value::date(38353.5)), Pad("38353.5"));
  EXPECT_EQ(DayNumberField(dao::Value()), Pad(""));
  EXPECT_EQ(OutletHead("O1", NotAvailableBlock("S", "R")).size(), 690);
  EXPECT_EQ(OutletHead("O1", "").left(21), Pad("O1") + " ");
}

// A number wider than its field keeps fewer digits and its exponent, or shows 0, in every number field
// of the records; only a whole part too wide keeps the cut.
TEST(RecordFieldsTest, EveryNumberFieldFitsItsNumber) {
  const double residue = 0.3 - 0.1 - 0.2;  // -2.7755575615628914e-17
  const double tiny = 0.1 + 0.2 - 0.3;     // 5.551115123125783e-17
  struct Case {
    const char* what;
    QString field;
    int width;
    const char* expected;
  };
  // At width 5 the residue shows 0 while 5.55e-17 fits as 5E-17, and 123456789 keeps its first
  // five digits; a single at width 10 keeps four digits and its exponent.
  const Case cases[] = {
      {"number", NumberField(residue), 20, "-2.7755575615628E-17"},
      {"number", NumberField(residue, 5), 5, "0"},
      {"number", NumberField(tiny, 5), 5, "5E-17"},
      {"number", NumberField(123456789, 5), 5, "12345"},
      {"number, its sign place kept", NumberFieldKeepBlank(tiny), 20, " 5.5511151231257E-17"},
      {"number, its sign place kept", NumberFieldKeepBlank(1.0 / 86400), 20, " 1.1574074074074E-05"},
      {"single", SingleField(residue, 10), 10, "-2.775E-17"},
      {"single", SingleField(residue, 5), 5, "0"},
      {"single, its sign place kept", SingleFieldKeepBlank(1e-10 / 3, 12), 12, " 3.33333E-11"},
      {"day", DayNumberField(dao::Value::dbl(45357.000011574), 10), 10, "45357"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.field, Pad(QString::fromLatin1(c.expected), c.width)) << c.what << " " << c.expected;
  }
}

// Fields appended to a record in place take the field a value gets on its own: trimmed, padded, cut,
// at any width (the padding comes in runs of blanks).
TEST(RecordFieldsTest, FieldsAppendedInPlaceMatchTheirOwnFields) {
  // Widths run from 0 to 200, past 64 included.
  for (double x : {0.0, 7.0, -7.0, 0.5, -1234.5, 1.0 / 3, 1e-5, -1.5e-7, 123456789012345.0, 1e15, -1e100}) {
    for (int width : {20, 5, 1, 0, 64, 65, 200}) {
      QString record = QStringLiteral("ab");
      AppendNumberField(record, x, width);
      EXPECT_EQ(record, QStringLiteral("ab") + NumberField(x, width)) << x << " " << width;
    }
  }
  for (const QString& text : {QString(), QStringLiteral("  O-1 "), QString(70, 'x')}) {
    for (int width : {20, 1, 0, 64, 65, 200}) {
      QString record = QStringLiteral("ab");
      AppendTextField(record, text, width);
      EXPECT_EQ(record, QStringLiteral("ab") + text.trimmed().left(width).leftJustified(width, ' '))
          << text.size() << " " << width;
    }
  }
  // Written into room made once: the fields as above, what passes the room cut there.
  QString record = QStringLiteral("ab");
  {
    // 48 characters of room: the text takes 20, the bar 1 and the number 20, leaving 7, so the
    // last text comes out as "cut her".
    FieldWriter fields(record, 48);
    fields.text(QStringLiteral(" O-1 "));
    fields.piece(QStringLiteral("|"));
    fields.number(-1234.5);
    fields.text(QStringLiteral("cut here"));
  }
  EXPECT_EQ(record,
            QStringLiteral("ab") + TextField("O-1") + "|" + NumberField(-1234.5) + QStringLiteral("cut her"));
  EXPECT_EQ(record.size(), 2 + 48);
}

// The outlets a Turbo summary sends, read off its messages (LookupOption 0, every batch acknowledged).
class OutletSelectionTest : public ReportWorld {
 protected:
  void SetUp() override {
    ReportWorld::SetUp();
    // O4, whose sixth value is 0, appears in no expected list; O2 and O6 are given a type of their
    // own.
    addSummary({"O1", "SR1", "S1", "$General$", 1, 100});
    addSummary({"O2", "SR1", "S2", "G2", 1, 200, 0, 0, 0, 0, "WHOLESALE"});
    addSummary({"O3", "SR2", "S1", "general", 1, 300});
    addSummary({"O4", "SR2", "S2", "$General$", 1, 0});
    addSummary({"O6", "SR3", "S3", "G2", 1, 60, 0, 0, 0, 0, "@@"});
    addSummary({"O7", "SR1", "", "G2", 1, 70});
  }
  QStringList outlets(const QByteArray& request) {
    auto client = reportClient();
    client->send(request);
    const auto replies = collect(*client, kTurboEnd);
    QStringList codes;
    for (const QByteArray& reply : replies) {
      // A reply is either a 55-byte head or the end token, followed by records; each record's
      // first 20 bytes are the outlet code.
      const QByteArray records = reply.startsWith(kTurboEnd) ? reply.mid(kTurboEnd.size()) : reply.mid(55);
      for (int at = 0; at < records.size(); at += 730)
        codes << QString::fromLatin1(records.mid(at, 20)).trimmed();
    }
    return codes;
  }
};

// General maps to $General$ (O1) while general matches O3's text as is; a blank salesman in the
// two-code form matches O7, whose salesman is empty; quoted or unknown input gives no outlets.
TEST_F(OutletSelectionTest, GroupTypeAndSelectionChooseTheOutlets) {
  auto request = [](const QString& group, const QString& type, const QString& selection) {
    return kTurbo + (Pad(group) + Pad(type) + "0" + selection).toLatin1();
  };
  struct Case {
    QByteArray request;
    QStringList outlets;
  } cases[] = {
      {request("General", "", ""), {"O1"}},
      {request("Combine All", "", ""), {"O1", "O2", "O3", "O6", "O7"}},
      {request("", "", ""), {"O1", "O2", "O3", "O6", "O7"}},
      {request("general", "", ""), {"O3"}},  // only "General" is mapped
      {request("", "WHOLESALE", ""), {"O2"}},
      {request("G2", "RETAIL", ""), {"O7"}},
      // An older client without the group field: nothing is cut, the type is read from the same place.
      {kTurbo + (Pad("@@") + "0").toLatin1(), {"O6"}},
      {request("", "", "@@BySubRoute@@SR1"), {"O1", "O2", "O7"}},
      {request("General", "", "@@BySubRoute@@SR1"), {"O1"}},
      {request("", "", "@@BySalesman@@S1"), {"O1", "O3"}},
      {request("", "RETAIL", "@@BySalesman@@S1"), {"O1", "O3"}},
      {request("", "", "@@BySubRouteAndSalesman@@" + Pad("S1") + Pad("SR2")), {"O3"}},
      {request("G2", "", "@@BySubRouteAndSalesman@@" + Pad("") + Pad("SR1")), {"O7"}},
      {request("", "", "@@ByWhatever@@S1"), {}},
      {request("", "", "@@BySalesman@@1' Or '1'='1"), {}},
      {request("1' Or '1'='1", "", ""), {}},
      {request("", "O'Brien", "@@BySubRoute@@SR1"), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(outlets(c.request), c.outlets) << c.request.constData();
}

}  // namespace
}  // namespace si::reports::testing
