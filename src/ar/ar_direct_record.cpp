/*
 * Builds and parses the command text the AR data import sends for one AR-direct entry.
 * ImportCommandOf writes the entry's fields, with fixed fillers, into the 500-character record
 * behind a 33-character token. ImportedEntryOf skips that token and reads the same positions back
 * through RequestRecord.
 */
#include "ar/ar_direct_record.h"

#include "ar/request_record.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::ar {

namespace {

// Trims the text and pads it on the right with blanks to the width; every field is 20 wide except
// the 100-wide hierarchy.
QString F(const QString& value, int width = 20) {
  return text::PadRight(text::Trim(value), width);
}

QString N(double value) {
  return text::NumberTextField(value, 20);
}

}  // namespace

// Fields go in record order: twenty fields of 20 plus the hierarchy of 100 give 500 characters.
// The number is written at 21 and 81, and the term at 141 and 341.
QString ImportCommandOf(const ImportedEntry& e) {
  const QString record = N(e.date) + F(e.number) + F(e.reference) + F(e.customer) + F(e.number) +
                         F(QStringLiteral("NA")) + F(e.subRoute) + F(e.term) + F(QStringLiteral("0")) +
                         F(e.salesman) + F(QStringLiteral("NA"), ardirect::kHierarchyWidth) +
                         F(QStringLiteral("1")) + F(QStringLiteral("1")) + F(e.term) + N(e.gross) +
                         F(QStringLiteral("0")) + N(e.payment) + N(e.creditNote) + N(e.tax) +
                         N(e.creditTermDays) + F(e.group);
  // The token is 33 characters long, so the record starts at character 34 (kImportRecordStart).
  return QStringLiteral("@@SendingARDirectToARCard@@Direct") + record;
}

ImportedEntry ImportedEntryOf(const QString& commandText) {
  using namespace ardirect;
  // mid() counts from 0, so passing kImportRecordStart - 1 = 33 drops exactly the token.
  const RequestRecord r(commandText.mid(kImportRecordStart - 1));
  ImportedEntry e;
  e.date = r.number(kDate);
  e.number = r.text(kNumber);
  e.reference = r.text(kReference);
  e.customer = r.text(kCustomer);
  e.subRoute = r.text(kSubRoute);
  e.term = r.text(kTerm);
  e.salesman = r.text(kSalesman);
  e.gross = r.number(kGross);
  e.payment = r.number(kPayment);
  e.creditNote = r.number(kCreditNote);
  e.tax = r.number(kTax);
  // Only the term at 341 is read back, not its copy at 141, and the credit term days come from the
  // other-discount field at 461.
  e.creditTermDays = r.number(kOtherDiscount);
  e.group = r.text(kGroup);
  return e;
}

}  // namespace si::ar
