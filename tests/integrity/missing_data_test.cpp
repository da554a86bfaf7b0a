/*
 * Tests for recording missing-data findings. RecordMissingCustomer and RecordMissingInvoice write
 * into databases in the fixture folder that are made on first use, and findings() reads the rows
 * back. The tests cover how keys are trimmed and compared, how duplicates are skipped, and how a
 * lookup answered not found reaches the customer file.
 */
#include "integrity/missing_data.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "dao/workspace.h"
#include "integrity/customer_master_runs.h"
#include "integrity_world.h"

namespace si::integrity::testing {
namespace {

class MissingData : public IntegrityWorld {
 protected:
  // Records into the MissingInSummaryAR file's invoice table, with a count of 3 unless one is
  // given.
  void record(const char* customer, const char* division, const char* number, qint32 count = 3) {
    EXPECT_TRUE(RecordMissingInvoice(integrity.missing, QString::fromLatin1(customer),
                                     QStringLiteral("MissingInSummaryAR"), QStringLiteral("MissingInvoiceNumberAndOutletCode"),
                                     QString::fromLatin1(division), QString::fromLatin1(number), count)
                    .ok());
  }
};

// No file exists before the first finding. Codes are trimmed and compared without regard to case,
// and the first spelling is the one kept ("  c01 " is stored as c01, and C01 is then a duplicate).
// A blank code and a null code are both stored once, as " ".
TEST_F(MissingData, TheFirstCustomerMakesFileAndTableAndEachCodeIsListedOnce) {
  EXPECT_FALSE(QFileInfo::exists(QDir(f.folder.path()).filePath(QStringLiteral("Missing.Mdb"))));
  ASSERT_TRUE(RecordMissingCustomer(integrity.missing, QStringLiteral("  c01 ")).ok());
  ASSERT_TRUE(RecordMissingCustomer(integrity.missing, QStringLiteral("C01")).ok());
  ASSERT_TRUE(RecordMissingCustomer(integrity.missing, QStringLiteral("C02")).ok());
  ASSERT_TRUE(RecordMissingCustomer(integrity.missing, QStringLiteral("   ")).ok());
  ASSERT_TRUE(RecordMissingCustomer(integrity.missing, QString()).ok());
  EXPECT_EQ(findings("Missing.Mdb", "MissingCustomerFile"),
            (QStringList{"CustomerCode=c01", "CustomerCode=C02", "CustomerCode= "}));
}

// The key is trimmed and compared without regard to case. An empty number is not added where the
// customer and division are already listed. When it is added, it is stored as " " with a count of
// 0, whatever count was passed, and a numbered finding after it is still listed.
TEST_F(MissingData, InvoiceFindingsAreKeyedByCustomerDivisionAndNumber) {
  record("O1", "G1", "I1");
  record("o1 ", " g1", "i1");  // the same key
  record("O1", "G1", "");      // customer and division already listed
  record("O2", "G1", "");
  record("O2", "G1", "I9");    // a number after one without: listed
  record("O1", "G2", "I1");
  EXPECT_EQ(findings("MissingInSummaryAR", "MissingInvoiceNumberAndOutletCode"),
            (QStringList{"CustomerCode=O1;DivisionCode=G1;InvoiceNumber=I1;InvoiceCount=3",
                         "CustomerCode=O2;DivisionCode=G1;InvoiceNumber= ;InvoiceCount=0",
                         "CustomerCode=O2;DivisionCode=G1;InvoiceNumber=I9;InvoiceCount=3",
                         "CustomerCode=O1;DivisionCode=G2;InvoiceNumber=I1;InvoiceCount=3"}));
}

// An apostrophe in the key neither breaks the lookup nor lets a duplicate through. A 21-character
// customer code is refused rather than truncated.
TEST_F(MissingData, AKeyWithAnApostropheIsRecordedOnceAndAnOversizedOneRefused) {
  record("O'1", "G1", "I'1");
  record("O'1", "G1", "I'1");
  EXPECT_EQ(findings("MissingInSummaryAR", "MissingInvoiceNumberAndOutletCode").size(), 1);
  EXPECT_FALSE(RecordMissingCustomer(integrity.missing, QString(21, QLatin1Char('C'))).ok());
}

// The hook writes each not-found code into the customer file, so one not-found answer leaves O1
// listed there.
TEST_F(MissingData, ALookupAnsweredNotFoundRecordsTheCustomer) {
  ctx.lookups.recordMissingCustomer = [&](qint16, const QString& code) {
    EXPECT_TRUE(RecordMissingCustomer(integrity.missing, code).ok());
  };
  addSummary({QStringLiteral("O1"), QStringLiteral("R1"), QStringLiteral("S1"), QStringLiteral("G1")});
  callCycle.accept().readFrame().reply("@@FindCustomer@@@@NoFindCustomers@@");
  run([&]() -> QCoro::Task<> { co_await VerifyARSummaryWithMasterCustomer(integrity.own, summaryTable()); });
  EXPECT_EQ(findings("Missing.Mdb", "MissingCustomerFile"), QStringList{"CustomerCode=O1"});
}

}  // namespace
}  // namespace si::integrity::testing
