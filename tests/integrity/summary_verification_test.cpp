/*
 * Tests the AR verification request. Its first pass walks summary rows, asks the call-cycle server
 * for each outlet's master record, takes the salesman from it, records findings and rewrites
 * totals from the card lines. Its second pass adds summary rows for card lines that have none. The
 * helpers seed summary rows with stale totals and card lines whose tax is a tenth of sales. The
 * answerFound and answerNotFound calls, or explicit frame answers, must come in the order the run
 * makes its look-ups. verify gathers every reply up to and including the end message.
 */
#include "integrity/summary_verification.h"

#include <gtest/gtest.h>

#include <QDir>

#include "dao/workspace.h"
#include "integrity_world.h"

namespace si::integrity::testing {
namespace {

using reports::testing::CardRow;
using reports::testing::CustomerRecord;
using reports::testing::Pad;
using reports::testing::SummaryRow;

class SummaryVerification : public IntegrityWorld {
 protected:
  // A stale count of 7 and sales of 999 show which rows the run left alone; tax stays at its
  // default.
  void outlet(const char* code, const char* salesman, const char* group = "G1") {
    SummaryRow row{QString::fromLatin1(code), QStringLiteral("R0"), QString::fromLatin1(salesman),
                   QString::fromLatin1(group)};
    row.invoices = 7;
    row.sales = 999;
    addSummary(row);
  }
  void line(const char* customer, const char* number, double sales, int type = 9, const char* group = "G1") {
    CardRow row{QString::fromLatin1(customer), QString::fromLatin1(number), QString::fromLatin1(group), type};
    row.sales = sales;
    // The tax is one tenth of sales, so line("O2", "I2", 200) adds 20 of tax.
    row.tax = sales / 10;
    addCard(row);
  }

  // Returns every reply in order, the end message included, or nothing when the report socket
  // cannot connect.
  std::vector<QByteArray> verify(const QString& filter = {}) {
    auto client = reportClient();
    if (!client) return {};
    client->send("@@VerifyARDetailsToSummaryOutlets@@" + Pad(filter).toLatin1());
    // Virtual time moves on while nothing arrives, so a look-up without answer ends in its bound.
    std::vector<QByteArray> replies;
    for (int turn = 0; turn < 400; ++turn) {
      const std::optional<QByteArray> reply = client->nextReply(std::chrono::milliseconds(20));
      if (!reply) {
        h.advance(std::chrono::milliseconds(500));
        continue;
      }
      replies.push_back(*reply);
      if (reply->startsWith(kVerifyARIsDone)) return replies;
    }
    ADD_FAILURE() << "no end message after " << replies.size() << " replies";
    return replies;
  }
  // The named column's values from every summary row, in table order.
  QStringList summaryColumn(const char* name) { return column(summary(), summaryTable(), QString::fromLatin1(name)); }
};

TEST_F(SummaryVerification, PassOneTakesTheMastersSalesmanRecordsFindingsAndRewritesTotals) {
  outlet("O1", "O1-11");  // agrees with the master
  outlet("O2", "S9");     // the master has another salesman
  outlet("O3", "S3");     // unknown to the master
  outlet("O4", "O4-11");  // no sales line on the card
  line("O1", "I1", 100);
  line("O1", "P1", 0, 3);  // a payment row takes no part
  line("O2", "I2", 200);
  line("O2", "I3", 300);
  line("O3", "I4", 400);
  // One answer per summary row, in the order O1 to O4. O3's answer is not found, so it keeps S3.
  callCycle.accept();
  answerFound();
  answerFound();
  answerNotFound();
  answerFound();
  const auto replies = verify();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies.back(), kVerifyARIsDone);

  // The master gives O2 the salesman O2-11 and the subroute O2-10, replacing S9 and R0.
  EXPECT_EQ(summaryColumn("SalesmanCode"), (QStringList{"O1-11", "O2-11", "S3", "O4-11"}));
  EXPECT_EQ(summaryColumn("SubRouteCode"), (QStringList{"R0", "O2-10", "R0", "R0"}));
  // O2's two lines give 2 invoices, 200 + 300 = 500 sales and 50 tax. O4 has no sales line, so it
  // keeps 7 and 999 with tax 0.
  EXPECT_EQ(summaryColumn("NumberOfInvoice"), (QStringList{"1", "2", "1", "7"}));
  EXPECT_EQ(summaryColumn("SalesAmount"), (QStringList{"100", "500", "400", "999"}));
  EXPECT_EQ(summaryColumn("TaxAmount"), (QStringList{"10", "50", "40", "0"}));
  // Each finding keeps the summary's old salesman in the InvoiceNumber field, along with the row's
  // invoice count.
  EXPECT_EQ(findings("MissingInSummaryARAndSalesman", "MissingInSummaryARAndSalesman"),
            (QStringList{"CustomerCode=O2;DivisionCode=G1;InvoiceNumber=S9;InvoiceCount=2",
                         "CustomerCode=O3;DivisionCode=G1;InvoiceNumber=S3;InvoiceCount=1"}));
  EXPECT_EQ(findings("MissingInDetailsAR", "MissingOutletCode"),
            QStringList{"CustomerCode=O4;DivisionCode=G1;InvoiceNumber= ;InvoiceCount=0"});
  EXPECT_TRUE(findings("MissingInSummaryAR", "MissingInvoiceNumberAndOutletCode").isEmpty());
}

TEST_F(SummaryVerification, WithTheCallCycleServerDownNothingCountsAsAMismatch) {
  outlet("O1", "S1");
  line("O1", "I1", 100);
  line("O5", "I5", 50);  // no summary row: recorded, but not added without an answer
  callCycle.accept();
  // The look-up is read but never answered. The run ends through its timeout with no salesman
  // change and no added row, while O5 is still recorded.
  callCycle.readFrame();  // asked, never answered
  const auto replies = verify();
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies.back(), kVerifyARIsDone);
  EXPECT_EQ(summaryColumn("SalesmanCode"), QStringList{"S1"});
  EXPECT_EQ(summaryColumn("SalesAmount"), QStringList{"100"});
  EXPECT_TRUE(findings("MissingInSummaryARAndSalesman", "MissingInSummaryARAndSalesman").isEmpty());
  EXPECT_EQ(findings("MissingInSummaryAR", "MissingInvoiceNumberAndOutletCode"),
            QStringList{"CustomerCode=O5;DivisionCode=G1;InvoiceNumber=I5;InvoiceCount=1"});
  EXPECT_EQ(rowCount(summary(), summaryTable()), 1);
}

TEST_F(SummaryVerification, PassTwoAddsRowsForKnownCustomersAndRecordsUnknownOnes) {
  outlet("O1", "O1-11");
  line("O1", "I1", 100);
  line("O5", "N1", 10);
  line("O5", "N2", 20);
  line("O5", "N3", 30, 9, "G2");  // another group: a run of its own
  line("O6", "M1", 40);
  line("O6", "M2", 50);
  callCycle.accept();
  answerFound();     // pass 1: O1
  answerFound();     // pass 2: O5 G1, first line
  answerFound();     // O5 G2
  answerNotFound();  // O6, both lines
  answerNotFound();
  const auto replies = verify();
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies.back(), kVerifyARIsDone);

  // O5 gets one row per group. O6 was not found, so it gets none.
  EXPECT_EQ(summaryColumn("OutletCode"), (QStringList{"O1", "O5", "O5"}));
  EXPECT_EQ(summaryColumn("GroupProductCode"), (QStringList{"G1", "G1", "G2"}));
  EXPECT_EQ(summaryColumn("SalesmanCode"), (QStringList{"O1-11", "O5-11", "O5-11"}));
  EXPECT_EQ(summaryColumn("OutletType"), (QStringList{"RETAIL", "O5-3", "O5-3"}));
  EXPECT_EQ(summaryColumn("NumberOfInvoice"), (QStringList{"1", "2", "1"}));
  EXPECT_EQ(summaryColumn("SalesAmount"), (QStringList{"100", "30", "30"}));
  // For O5, only each run's first line is recorded. O6's not-found answers leave each of its lines
  // asked about and recorded on its own.
  EXPECT_EQ(findings("MissingInSummaryAR", "MissingInvoiceNumberAndOutletCode"),
            (QStringList{"CustomerCode=O5;DivisionCode=G1;InvoiceNumber=N1;InvoiceCount=1",
                         "CustomerCode=O5;DivisionCode=G2;InvoiceNumber=N3;InvoiceCount=1",
                         "CustomerCode=O6;DivisionCode=G1;InvoiceNumber=M1;InvoiceCount=1",
                         "CustomerCode=O6;DivisionCode=G1;InvoiceNumber=M2;InvoiceCount=1"}));
}

TEST_F(SummaryVerification, AFilterWalksOneGroupOnly) {
  outlet("O1", "O1-11", "G1");
  outlet("O1", "O1-11", "G2");
  line("O1", "I1", 100, 9, "G1");
  line("O1", "I2", 200, 9, "G2");
  callCycle.accept();
  answerFound();
  const auto replies = verify(QStringLiteral("G2"));
  ASSERT_FALSE(replies.empty());
  // With the filter, only G2 is looked up. G1's row keeps its stale 999.
  EXPECT_EQ(askedGroups(), QStringList{"G2"});
  EXPECT_EQ(summaryColumn("SalesAmount"), (QStringList{"999", "200"}));
}

TEST_F(SummaryVerification, ProgressGoesOutBeforeEveryHundredthRowWithThePassCount) {
  callCycle.accept();
  // 120 outlets, each with one line and one found answer, so each pass crosses 100 rows once.
  for (int k = 0; k < 120; ++k) {
    const QByteArray code = "O" + QByteArray::number(1000 + k);
    outlet(code.constData(), (code + "-11").constData());
    line(code.constData(), "I1", 10);
    answerFound();
  }
  const auto replies = verify();
  // Each pass sends one progress message: the total of 120, then the count of 100 it has reached.
  const QByteArray first = "@@VerifyingSummaryOutletsToDetailsInProgress@@" + reports::testing::PadBytes("120") +
                           reports::testing::PadBytes("100");
  const QByteArray second = "@@VerifyingARDetailsToSummaryOutletsInProgress@@" +
                            reports::testing::PadBytes("120") + reports::testing::PadBytes("100");
  EXPECT_EQ(replies, (std::vector<QByteArray>{first, second, kVerifyARIsDone}));
}

TEST_F(SummaryVerification, AnUnsavableRowIsSkippedAndTheRunEnds) {
  outlet("O1", "S1");
  line("O1", "I1", 100);
  line("O7", "I7", 10);
  callCycle.accept();
  // O1's salesman of 20 characters is saved. O7's outlet type cannot be stored, so O7 gets no row,
  // yet the run still ends normally.
  callCycle.readFrame().answer([](const QByteArray&) {
    QByteArray record = CustomerRecord("O1");
    record.replace(1080, 20, QByteArray(20, 'X'));  // a salesman of 20 characters fits
    return "@@FindCustomer@@" + record;
  });
  callCycle.readFrame().answer([](const QByteArray&) {
    QByteArray record = CustomerRecord("O7");
    record.replace(1140, 20, QByteArray(20, 'T'));  // an outlet type the summary cannot hold
    return "@@FindCustomer@@" + record;
  });
  const auto replies = verify();
  ASSERT_FALSE(replies.empty());
  EXPECT_EQ(replies.back(), kVerifyARIsDone);
  EXPECT_EQ(summaryColumn("OutletCode"), QStringList{"O1"});
  EXPECT_EQ(summaryColumn("SalesmanCode"), QStringList{QString(20, QLatin1Char('X'))});
}

TEST_F(SummaryVerification, WithoutSummaryRowsOnlyTheEndMessageGoesOut) {
  // No summary row means no look-up, so no call-cycle connection is accepted and O1's line is not
  // recorded.
  line("O1", "I1", 100);
  EXPECT_EQ(verify(), std::vector<QByteArray>{kVerifyARIsDone});
  EXPECT_TRUE(findings("MissingInSummaryAR", "MissingInvoiceNumberAndOutletCode").isEmpty());
}

}  // namespace
}  // namespace si::integrity::testing
