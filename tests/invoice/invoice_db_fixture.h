#pragma once

#include <gtest/gtest.h>

#include <QHash>

#include <vector>

#include "database/current_period.h"
#include "database/openers.h"
#include "invoice/intake_slot.h"
#include "invoice/invoice_context.h"
#include "invoice/invoice_posting.h"
#include "invoice_messages_builder.h"
#include "net/slot_state.h"
#include "platform/business_clock.h"
#include "support/database_fixture.h"

namespace si::invoice::testing {

// Week 2 of period month 3 of 2024: PeriodCode "20240302", history file SvTrnSI2024.
database::CurrentPeriod TestPeriod();
inline constexpr char kPeriodCode[] = "20240302";
inline constexpr double kWorkingDate = 45357;  // 6 March 2024

// A stored row: values by column name, lower-cased.
using StoredRow = QHash<QString, dao::Value>;
std::vector<StoredRow> ReadRows(dao::Database& db, const QString& table);
double NumberIn(const StoredRow& row, const char* column);
QString TextIn(const StoredRow& row, const char* column);

// The invoice intake's database side over a temporary program folder: the open protocol, the openers,
// the process values, the whole posting route (AR card and summary, statistics) as the server connects
// it, and one transaction slot (1) with its intake state.
class InvoiceDbTest : public ::testing::Test {
 protected:
  InvoiceDbTest();

  // Stages the invoice on a slot's intake as its four steps would; fails the test on a refusal.
  void stage(IntakeSlot& on, const TestInvoice& invoice);
  void stage(const TestInvoice& invoice) { stage(intake, invoice); }
  PostingOutcome post(qint16 slotNumber, net::TransactionSlotState& on);
  PostingOutcome post() { return post(1, state); }
  // Stages and posts; fails the test unless posted.
  int postInvoice(const TestInvoice& invoice);

  dao::Database summary();
  dao::Database history();
  QString headerLog() const;
  QString detailLog() const;
  QString itemHPP() const;
  // The value stored in the confirmation-number counter (0 before the first number).
  int storedConfirmNumber();

  test::DatabaseFixture f;
  database::CurrentPeriod period = TestPeriod();
  double workingDate = kWorkingDate;
  QString siteCode;
  QString computerName = QStringLiteral("SRV1");
  QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
  platform::BusinessClock clock{[this] { return now; }};
  database::FileOpeners openers{*f.protocol, period};
  InvoiceContext ctx;
  net::TransactionSlotState state;
  IntakeSlot& intake;
};

}  // namespace si::invoice::testing
