#pragma once

#include <QString>

#include <utility>
#include <vector>

#include "dao/value.h"
#include "invoice/road_fixture.h"

namespace si::dispatch::testing {

using invoice::testing::StoredRow;

// A fixed-width record: each field placed at its 1-based position, blank-padded to its width (20
// unless given); the record blank-padded to `length`.
struct Field {
  int position;
  QString text;
  int width = 20;
};
QString Record(int length, const std::vector<Field>& fields);
// The record with some fields replaced.
std::vector<Field> With(std::vector<Field> fields, const std::vector<Field>& changes);

// The transaction socket over the whole posting route, with an AR card that tests seed row by row.
// The seeded invoice: outlet C1, INV1, confirmation number 7, product group G1, dated 45300, sales
// 1000, tax 100, paid 300, no giro; its summary row counts 1 invoice.
class PaymentWireTest : public invoice::testing::InvoiceRoadTest {
 protected:
  QString site() const { return siteCode.trimmed(); }
  QString cardTable() const;
  QString summaryTable() const;
  QString archiveTable(const QString& year = QStringLiteral("2024")) const;
  QString paymentLog() const;
  QString directLog() const;

  using Columns = std::vector<std::pair<const char*, dao::Value>>;
  void addRow(dao::Database db, const QString& table, const Columns& columns, bool summaryLayout = false);
  void seedCard(const Columns& changes = {});
  void seedSummary(const Columns& changes = {});
  // The card as an older version made it, without ReferenceNumber, DocumentName, DocumentNote and
  // PaymentDate, holding an older invoice: C1, OLD1, number 3; met as after a start (no handle held).
  void makeCardWithoutPaymentColumns();
  // Drops the card, summary, archive and payment-log tables and seeds the invoice and its summary row
  // again: a fresh start for each case of a loop.
  void reseed();

  // The payment of the seeded invoice, 100 paid today, and its command.
  static std::vector<Field> PaymentFields();
  static QByteArray PaymentCommand(const std::vector<Field>& fields);
  // A giro registration, cancellation (also denial) and clearance of the seeded invoice.
  static std::vector<Field> RegistrationFields();
  static std::vector<Field> CancelFields();
  static std::vector<Field> ClearanceFields();
  static QByteArray RegistrationCommand(const std::vector<Field>& fields);
  static QByteArray CancelCommand(const std::vector<Field>& fields);
  static QByteArray DenyCommand(const std::vector<Field>& fields);
  static QByteArray ClearanceCommand(const std::vector<Field>& fields);
  // An AR-direct entry and its command.
  static std::vector<Field> DirectFields();
  static QByteArray DirectCommand(const std::vector<Field>& fields);

  std::vector<StoredRow> rowsOf(const QString& table, bool historyFile = false);
};

}  // namespace si::dispatch::testing
