/*
 * Tests for the two customer-master jobs, FillMissingOutletTypes and
 * VerifyARSummaryWithMasterCustomer, run against a scripted call-cycle server. Each test seeds
 * outlet rows in the AR summary table and queues the server's answers: a connection accepted, then
 * one found or not-found answer per question. It then runs a job to its end and compares the
 * OutletType column, the codes and groups asked, the wait window, and whether element 0 is still
 * claimed. A found answer carries the record answerFound builds for the asked code, so a filled
 * type is that record's text.
 */
#include "integrity/customer_master_runs.h"

#include <gtest/gtest.h>

#include "integrity_world.h"
#include "support/warning_log.h"

namespace si::integrity::testing {
namespace {

using reports::testing::CustomerRecord;
using reports::testing::SummaryRow;

class CustomerMasterRuns : public IntegrityWorld {
 protected:
  // Adds one summary row with the fixed R1 and S1 fields, a group that defaults to G1, and the
  // given outlet type. An empty type is the case the fill treats as missing, and such a type reads
  // back as " ".
  void addOutlet(const char* outlet, const char* type, const char* group = "G1") {
    SummaryRow row{QString::fromLatin1(outlet), QStringLiteral("R1"), QStringLiteral("S1"), QString::fromLatin1(group)};
    row.outletType = QString::fromLatin1(type);
    addSummary(row);
  }
  // The OutletType texts of the summary table in stored order, so each expectation lines up with
  // the addOutlet calls.
  QStringList types() { return column(summary(), summaryTable(), QStringLiteral("OutletType")); }
};

// O2 already has a type, so only O1 and O3 are asked, each with its own group. The caption and
// progress are left at the last updated row and at the count of asked rows, 2.
TEST_F(CustomerMasterRuns, FillWritesTheMastersOutletTypeIntoRowsWithoutOne) {
  addOutlet("O1", "");
  addOutlet("O2", "RETAIL");
  addOutlet("O3", "", "G2");
  // A single accepted connection serves both questions, so the job asks its later outlets over the
  // connection it opened first.
  callCycle.accept();
  answerFound();
  answerFound();
  run([&]() -> QCoro::Task<> { co_await FillMissingOutletTypes(integrity.own, summaryTable()); });

  EXPECT_EQ(types(), (QStringList{"O1-3", "RETAIL", "O3-3"}));
  EXPECT_EQ(askedCodes(), (QStringList{"O1", "O3"}));
  EXPECT_EQ(askedGroups(), (QStringList{"G1", "G2"}));
  EXPECT_EQ(wait.caption(), QStringLiteral("Updating: O3"));
  EXPECT_EQ(wait.progress(), 2);
  EXPECT_FALSE(element.busy());
}

TEST_F(CustomerMasterRuns, FillGivesUpAfterTwentyFiveFailuresAndAsksLaterOutletsOnce) {
  addOutlet("O1", "");
  addOutlet("O2", "");
  addOutlet("O3", "");
  // The first outlet over a new connection each time, not found 25 times.
  for (int k = 0; k < kFillFailureLimit; ++k) {
    callCycle.accept();
    answerNotFound();
  }
  // The later outlets over the connection the first one left open.
  answerNotFound();  // O2: asked once, skipped
  answerFound();     // O3
  run([&]() -> QCoro::Task<> { co_await FillMissingOutletTypes(integrity.own, summaryTable()); });

  // scriptDone proves that every queued answer was consumed, including the one for O2 after O1's
  // run of failures.
  EXPECT_TRUE(callCycle.scriptDone());
  // Each of O1's failures is asked again over a fresh connection until the limit is reached. O2 is
  // asked once and then skipped.
  EXPECT_EQ(askedCodes().count(QStringLiteral("O1")), kFillFailureLimit);
  EXPECT_EQ(askedCodes().count(QStringLiteral("O2")), 1);
  // O1 and O2 keep their blank type, and O3 is still filled after the limit was reached.
  EXPECT_EQ(types(), (QStringList{" ", " ", "O3-3"}));
}

// run() moves virtual time on while a question waits, so every unanswered question times out until
// the failures are used up. The job then ends and releases element 0.
TEST_F(CustomerMasterRuns, FillEndsWhenASilentServerHasUsedUpTheFailures) {
  addOutlet("O1", "");
  addOutlet("O2", "");
  // The call-cycle server takes every connection and never answers.
  run([&]() -> QCoro::Task<> { co_await FillMissingOutletTypes(integrity.own, summaryTable()); });
  EXPECT_EQ(types(), (QStringList{" ", " "}));
  EXPECT_FALSE(element.busy());
}

TEST_F(CustomerMasterRuns, FillSkipsATypeTheColumnCannotHold) {
  addOutlet("O1", "");
  addOutlet("O2", "");
  callCycle.accept();
  // The first answer is built by hand so that its type is longer than the column. O1 stays blank
  // while O2 is still filled, so the oversized type does not stop the run.
  callCycle.readFrame().answer([](const QByteArray&) {
    QByteArray record = CustomerRecord("O1");
    record.replace(1140, 20, QByteArray(20, 'T'));  // a 20-character outlet type into Text(12)
    return "@@FindCustomer@@" + record;
  });
  answerFound();
  run([&]() -> QCoro::Task<> { co_await FillMissingOutletTypes(integrity.own, summaryTable()); });
  EXPECT_EQ(types(), (QStringList{" ", "O2-3"}));
}

// Verification asks every row whatever its type, reports a not-found code through
// recordMissingCustomer with slot 0, and writes nothing into the summary itself. At the end the
// wait window and its progress bar are hidden, while the caption and progress keep the last row's
// values.
TEST_F(CustomerMasterRuns, VerificationRecordsNothingItselfAndEndsItsSteps) {
  addOutlet("O1", "RETAIL");
  addOutlet("O2", "RETAIL");
  addOutlet("O3", "RETAIL");
  QStringList missing;
  // The hook captures what verification reports, in place of writing a missing-data file.
  ctx.lookups.recordMissingCustomer = [&](qint16 slot, const QString& code) {
    EXPECT_EQ(slot, 0);
    missing << code;
  };
  callCycle.accept();
  answerFound();
  answerNotFound();
  answerFound();
  run([&]() -> QCoro::Task<> { co_await VerifyARSummaryWithMasterCustomer(integrity.own, summaryTable()); });

  EXPECT_EQ(askedCodes(), (QStringList{"O1", "O2", "O3"}));
  EXPECT_EQ(missing, (QStringList{"O2"}));
  EXPECT_EQ(wait.progress(), 2);
  EXPECT_EQ(wait.caption(), QStringLiteral("Verifying...: O3"));
  EXPECT_FALSE(wait.shown());
  EXPECT_FALSE(wait.progressVisible());
  EXPECT_EQ(types(), (QStringList{"RETAIL", "RETAIL", "RETAIL"}));
}

// The server answers O1 and reads O2's question without answering. The job still ends, hides the
// wait window and releases element 0.
TEST_F(CustomerMasterRuns, VerificationEndsWhenTheServerDoesNotAnswer) {
  addOutlet("O1", "RETAIL");
  addOutlet("O2", "RETAIL");
  callCycle.accept();
  answerFound();
  callCycle.readFrame();  // O2 is asked, never answered
  run([&]() -> QCoro::Task<> { co_await VerifyARSummaryWithMasterCustomer(integrity.own, summaryTable()); });
  EXPECT_EQ(askedCodes(), (QStringList{"O1", "O2"}));
  EXPECT_FALSE(wait.shown());
  EXPECT_FALSE(element.busy());
}

TEST_F(CustomerMasterRuns, ASecondJobWhileElementZeroIsBusyIsIgnored) {
  addOutlet("O1", "");
  // Holding the claim keeps element 0 busy, so both jobs below return at once without asking
  // anything. held.reset() then gives the claim back.
  std::optional<OwnElement::Claim> held = element.claim();
  ASSERT_TRUE(held);
  run([&]() -> QCoro::Task<> { co_await VerifyARSummaryWithMasterCustomer(integrity.own, summaryTable()); });
  run([&]() -> QCoro::Task<> { co_await FillMissingOutletTypes(integrity.own, summaryTable()); });
  EXPECT_TRUE(askedCodes().isEmpty());
  EXPECT_EQ(types(), (QStringList{" "}));
  held.reset();
  EXPECT_FALSE(element.busy());
}

// A transaction-socket command starts verification. The second command, sent while the first job
// runs, is dropped, so each outlet is asked once and the station gets no reply.
TEST_F(CustomerMasterRuns, TheTransactionRowStartsAJobThatAnswersNothingAndASecondIsIgnored) {
  addOutlet("O1", "RETAIL");
  addOutlet("O2", "RETAIL");
  callCycle.accept();
  answerFound();
  answerFound();
  auto station = transactionClient();
  ASSERT_TRUE(station);
  station->send("@@VerifyARSummaryWithMasterCustomer@@");
  station->send("@@VerifyARSummaryWithMasterCustomer@@");
  // The wait ends only when both queued answers are used and element 0 is free again, so the
  // caption is read after the whole job.
  ASSERT_TRUE(h.pumpUntil([&] { return callCycle.scriptDone() && !element.busy(); }));
  EXPECT_TRUE(station->expectSilence());
  EXPECT_EQ(askedCodes(), (QStringList{"O1", "O2"}));
  EXPECT_EQ(wait.caption(), QStringLiteral("Verifying...: O2"));
}

// With no summary table, verification returns before it shows the wait window or asks the server.
TEST_F(CustomerMasterRuns, WithoutSummaryTableNothingIsAskedOrShown) {
  run([&]() -> QCoro::Task<> { co_await VerifyARSummaryWithMasterCustomer(integrity.own, QStringLiteral("NoSuchTable")); });
  EXPECT_TRUE(askedCodes().isEmpty());
  EXPECT_FALSE(wait.shown());
}

// A first installation has no AR summary yet: nothing to fill or verify, which is no failure.
TEST_F(CustomerMasterRuns, WithoutSummaryTableNeitherRunWarns) {
  const std::function<QCoro::Task<>()> runs[] = {
      [&]() -> QCoro::Task<> { co_await FillMissingOutletTypes(integrity.own, summaryTable()); },
      [&]() -> QCoro::Task<> { co_await VerifyARSummaryWithMasterCustomer(integrity.own, summaryTable()); }};
  for (const auto& job : runs) {
    // A fresh WarningLog for each job, so a warning is tied to the job that raised it.
    si::test::WarningLog log;
    run(job);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
  }
  EXPECT_TRUE(askedCodes().isEmpty());
}

}  // namespace
}  // namespace si::integrity::testing
