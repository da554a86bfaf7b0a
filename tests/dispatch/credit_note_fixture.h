#pragma once

#include "dispatch/invoice_table.h"
#include "payment_fixture.h"

namespace si::dispatch::testing {

// The invoice socket (21760) beside the transaction socket, over the same AR card fixture, with the
// seeded invoice of PaymentWireTest (outlet C1, INV1, number 7, group G1, balance 800).
class CreditNoteWireTest : public PaymentWireTest {
 protected:
  void SetUp() override {
    PaymentWireTest::SetUp();
    ASSERT_TRUE(invoiceService.listen(0, QHostAddress::LocalHost));
  }
  void TearDown() override {
    invoiceService.closeAll();
    PaymentWireTest::TearDown();
  }
  std::unique_ptr<test::WireClient> connectInvoice() {
    auto client = h.client(invoiceService.port());
    EXPECT_TRUE(client) << "cannot connect";
    return client;
  }

  QString pendingCard() const { return QStringLiteral("PendingDetailARCard") + site(); }
  QString pendingSummary() const { return QStringLiteral("PendingARSummaryOutlet") + site(); }
  QString creditNoteLog() const;

  // A credit note of 300 against the seeded invoice (CreditNoteRecord) and its command.
  static std::vector<Field> CreditNoteFields();
  static QByteArray CreditNoteCommand(const std::vector<Field>& fields);
  static QByteArray PendingSaveCommand(const std::vector<Field>& fields);
  // A direct credit note of 40 to the seeded invoice (DirectCreditNoteRecord) and its command.
  static std::vector<Field> DirectNoteFields();
  static QByteArray DirectNoteCommand(const std::vector<Field>& fields);
  // The application of 100 of the pending note CN1 to the seeded invoice and its command.
  static std::vector<Field> PendingApplyFields();
  static QByteArray PendingApplyCommand(const std::vector<Field>& fields);

  dispatch::InvoiceTable invoiceTable{serving};
  net::FamilyService invoiceService{h.env, net::InvoiceRules(), invoiceTable};
};

}  // namespace si::dispatch::testing
