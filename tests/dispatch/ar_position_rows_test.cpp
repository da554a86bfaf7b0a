#include <gtest/gtest.h>

#include "credit_note_fixture.h"

namespace si::dispatch::testing {
namespace {

using ARPositionRowsTest = CreditNoteWireTest;

QByteArray F(const QByteArray& text) {
  return text.leftJustified(20, ' ', true);
}

QByteArray PositionReply(const QByteArray& a, const QByteArray& b, const QByteArray& c, const QByteArray& d) {
  return "@@SendingTotalInvoicePositionFromSI@@" + F(a) + F(b) + F(c) + F(d);
}

TEST_F(ARPositionRowsTest, TheOutletBalanceIsTheSummaryRowsBalance) {
  auto client = connectInvoice();
  // No summary table: 0, and none is created.
  EXPECT_EQ(exchange(*client, "@@TestModule@@" + F("C1") + F("G1")), "@@SIModule-Exists@@0");
  EXPECT_FALSE(summary().tableNames()->contains(summaryTable(), Qt::CaseInsensitive));

  seedSummary({{"SalesAmount", dao::Value::dbl(1500.5)},
               {"TaxAmount", dao::Value::dbl(0)},
               {"PaymentAmount", dao::Value::dbl(0)}});
  seedSummary(
      {{"OutletCode", dao::Value::text(QStringLiteral("C2"))}, {"PaymentAmount", dao::Value::dbl(2000)}});
  struct Case {
    QByteArray outlet, group, reply;
  };
  const Case cases[] = {
      {"C1", "G1", "@@SIModule-Exists@@1500.5"},       {"  c1", "G1  ", "@@SIModule-Exists@@1500.5"},
      {"C2", "G1", "@@SIModule-Exists@@-900"},         {"C1", "G2", "@@SIModule-Exists@@0"},
      {"C1' Or '1'='1", "G1", "@@SIModule-Exists@@0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exchange(*client, "@@TestModule@@" + F(c.outlet) + F(c.group)), c.reply)
        << c.outlet.constData();
  }
}

TEST_F(ARPositionRowsTest, ThePositionCountsOpenInvoicesByDueDate) {
  auto client = connect();
  const QByteArray request = "@@InitializeNewCustomer@@" + F("C1") + F("G1");
  // No card table: four zeros, and none is created.
  EXPECT_EQ(exchange(*client, request), PositionReply("0", "0", "0", "0"));
  EXPECT_FALSE(summary().tableNames()->contains(cardTable(), Qt::CaseInsensitive));

  // Overdue: due 45330, before the working date 45357; balance 800.
  seedCard();
  // Due on the working date itself: not overdue; a balance below 0 still counts.
  seedCard({{"TypeOfTRN", dao::Value::integer(16)},
            {"DateTRN", dao::Value::date(45327)},
            {"SalesAmount", dao::Value::dbl(200)},
            {"TaxAmount", dao::Value::dbl(0)},
            {"PaymentAmount", dao::Value::dbl(200.5)}});
  // No credit term and no tax count 0: due the day before the working date.
  seedCard({{"DateTRN", dao::Value::date(45356)},
            {"CreditTerm", dao::Value::null()},
            {"SalesAmount", dao::Value::dbl(100.25)},
            {"TaxAmount", dao::Value::null()},
            {"PaymentAmount", dao::Value::dbl(0)}});
  // Entries booked against invoices and other groups do not count.
  seedCard({{"TypeOfTRN", dao::Value::integer(12)}, {"CreditNoteAmount", dao::Value::dbl(50)}});
  seedCard({{"GroupProduct", dao::Value::text(QStringLiteral("G2"))}});
  EXPECT_EQ(exchange(*client, request), PositionReply("2", "900.25", "1", "-.5"));
  EXPECT_EQ(exchange(*client, "@@InitializeNewCustomer@@" + F("C9") + F("G1")),
            PositionReply("0", "0", "0", "0"));
  EXPECT_EQ(exchange(*client, "@@InitializeNewCustomer@@" + F("C1") + F("G1' Or '1'='1")),
            PositionReply("0", "0", "0", "0"));
}

}  // namespace
}  // namespace si::dispatch::testing
