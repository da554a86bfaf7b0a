/*
 * Checks the fixed-column parsers for report requests. After the command tag, the fields are
 * 20-character blank-padded columns, then a one-digit lookup option, and for detail requests a
 * two-digit length and a customer column, then the report selection. ParseTurboRequest is told the
 * tag length (31 here). It removes a present group field from commandText, and it treats a field
 * starting with "@@" as absent. The detail parsers use the two digits to decide how many
 * characters of the customer column form the code.
 */
#include <gtest/gtest.h>

#include "net/report_requests.h"

namespace si::net::testing {
namespace {

TEST(ReportRequestsTest, TurboRequest) {
  const QString t = "@@GetAll-ARReportSummaryTurbo@@";  // 31
  const QString outlet = QString("OUTLETS").leftJustified(20);
  // The group field is "Group1" padded to 20 characters, so commandText is the tag with those 20
  // characters removed. groupFieldRest is everything after them. The option digit 2 is read, and
  // the selection keeps its trailing blank as "SEL ".
  TurboRequest r = ParseTurboRequest(t + QString("Group1").leftJustified(20) + outlet + "2SEL ", 31);
  EXPECT_EQ(r.groupProductFilter, QString("Group1"));
  EXPECT_TRUE(r.hadGroupField);
  EXPECT_EQ(r.commandText, t + outlet + "2SEL ");
  EXPECT_EQ(r.groupFieldRest, outlet + "2SEL ");
  EXPECT_EQ(r.outletTypeFilter, outlet);
  EXPECT_EQ(r.lookupOption, 2);
  EXPECT_EQ(r.reportSelection, QString("SEL "));

  // An older client sends no group field: "@@" in those 20 characters.
  const QString older = QString("@@ALL@@").leftJustified(20);
  // With the group field absent, the 20 characters are read as the outlet filter. commandText is
  // then the input unchanged.
  r = ParseTurboRequest(t + older + "1SEL", 31);
  EXPECT_EQ(r.groupProductFilter, QString());
  EXPECT_FALSE(r.hadGroupField);
  EXPECT_EQ(r.commandText, t + older + "1SEL");
  EXPECT_EQ(r.outletTypeFilter, older);
  EXPECT_EQ(r.lookupOption, 1);

  // "General" is stored wrapped as "$General$". A non-digit option character such as 'x' reads as
  // option 0.
  r = ParseTurboRequest(t + QString("General").leftJustified(20) + outlet + "x", 31);
  EXPECT_EQ(r.groupProductFilter, QString("$General$"));
  EXPECT_EQ(r.lookupOption, 0);
}

TEST(ReportRequestsTest, DetailRequests) {
  const QString t = "@@GetAll-ARReportDetails@@";  // 26
  const QString group = QString("G1").leftJustified(20);
  // "12" gives the customer-code length, so all 12 characters of "allCUSTOMERS" form the code.
  // That mixed-case spelling counts as all customers in this parser.
  DetailRequest d = ParseDetailRequest(t + group + "12" + QString("allCUSTOMERS").leftJustified(18) + "SEL");
  EXPECT_EQ(d.groupProductFilter, QString("G1"));
  EXPECT_TRUE(d.allCustomers);
  EXPECT_EQ(d.customerCode, QString("allCUSTOMERS"));
  EXPECT_EQ(d.reportSelection, QString("SEL"));

  // "dcp" anywhere (any case): the client sends no group field.
  d = ParseDetailRequest(t + "05" + QString("C0001xxx").leftJustified(18) + "DCP");
  EXPECT_EQ(d.groupProductFilter, QString());
  EXPECT_EQ(d.customerCode, QString("C0001"));
  EXPECT_FALSE(d.allCustomers);

  const QString tt = "@@GetAll-ARReportDetailsTurbo@@";  // 31
  const QString outlet = QString("OUT").leftJustified(20);
  // Turbo detail layout: group 20, outlet 20, option digit, two-digit length, a 12-character
  // customer column, then the selection. The embedded turbo part holds everything after the group
  // field.
  TurboDetailRequest td = ParseTurboDetailRequest(tt + group + outlet + "3" + "12" +
                                                  QString("AllCustomers").leftJustified(12) + "S");
  EXPECT_TRUE(td.allCustomers);
  EXPECT_EQ(td.lookupOption, 3);
  EXPECT_EQ(td.outletTypeFilter, outlet);
  EXPECT_EQ(td.reportSelection, QString("S"));
  EXPECT_EQ(td.turbo.groupFieldRest, outlet + "3" + "12" + QString("AllCustomers").leftJustified(12) + "S");
  // In the turbo detail parser, the lowercase spelling is kept as an ordinary customer code.
  td = ParseTurboDetailRequest(tt + group + outlet + "3" + "12" + QString("allcustomers").leftJustified(12));
  EXPECT_FALSE(td.allCustomers);  // only the exact spelling here
  EXPECT_EQ(td.customerCode, QString("allcustomers"));
}

}  // namespace
}  // namespace si::net::testing
