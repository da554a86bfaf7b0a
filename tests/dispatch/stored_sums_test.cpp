/*
 * Each case gets its own outlet and sends its steps in order over one transaction and one invoice
 * connection. Before every step, firstInvoice reads the outlet's lowest-numbered invoice row on
 * the card, so a sale sent earlier in the case supplies the keys that later payments, giros and
 * notes name. After the steps, rowAt finds each Stored place, and the column is compared with the
 * expected cent value as 17-digit text. Accepted checks only the reply's leading marker, and a
 * refused step is reported without stopping the case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "credit_note_fixture.h"

// Every writer of the transaction and invoice sockets that keeps a running sum or a difference of
// amounts on the AR card, the AR summary, their pending twins or the logs of the same request, fed
// amounts exact in cents whose sums are not exact in binary (0.10 + 0.20, 100.10 + 200.20, 0.30 - 0.10):
// each stores the cent value, not the binary residue.
namespace si::dispatch::testing {
namespace {

using invoice::testing::NumberIn;
using invoice::testing::TextIn;

// The request kinds; send builds a request and Accepted reads its reply by switching on this
// value.
enum class Kind {
  Sale,  // a credit sale through the intake's four steps: net and tax
  Pay,   // the steps below name the case's first invoice
  Register,
  Clear,
  CreditNote,
  DirectNote,
  PendingSave,
  PendingApply,
  ARDirect,    // an AR-direct entry of the case's outlet
  ResentLine,  // a re-sent AR line of the case's outlet
};

// One request of a case. The fields are applied by With over the kind's default record after the
// outlet and invoice keys, so they can override either. net and tax are read only for a Sale.
struct Step {
  Kind kind;
  std::vector<Field> fields = {};  // the request's own fields, over the kind's record
  double net = 0;                  // a sale's TotalNetValue and TotalTaxAmount
  double tax = 0;
};

// Builds a sale step with no field overrides.
Step Sale(double net, double tax) {
  return {Kind::Sale, {}, net, tax};
}

// Where a stored value is read.
enum class Where {
  InvoiceRow,      // the outlet's first invoice row (TypeOfTRN 9 or 16) on the card
  LastCardRow,     // the outlet's last row on the card (the entry a request appended)
  Summary,         // the outlet's AR summary row of G1
  PendingSummary,  // the outlet's pending AR summary row of G1
  EntryLog,        // the outlet's last row in the week's invoice log (the AR-direct entry's)
  CreditNoteLog,   // the outlet's last row in the week's direct credit-note log
};

// The expected value of one column at one place, read after all of a case's steps have run.
struct Stored {
  Where where;
  const char* column;
  double value;
};

// what labels the case in failure traces. steps run in order, then every stored entry is checked.
struct Case {
  const char* what;
  std::vector<Step> steps;
  std::vector<Stored> stored;
};

// A number with every digit its Double holds, so a residue shows in a failure.
std::string Digits(double x) {
  // Seventeen significant digits tell any two doubles apart. For example, 0.1 + 0.2 prints as
  // 0.30000000000000004 while 0.3 prints as 0.29999999999999999, so a binary residue makes the two
  // strings differ.
  return QString::number(x, 'g', 17).toStdString();
}

const char* WhereName(Where where) {
  switch (where) {
    case Where::InvoiceRow:
      return "invoice row";
    case Where::LastCardRow:
      return "last card row";
    case Where::Summary:
      return "summary";
    case Where::PendingSummary:
      return "pending summary";
    case Where::EntryLog:
      return "invoice log";
    case Where::CreditNoteLog:
      return "credit-note log";
  }
  // Reached only for a value outside the enumerators.
  return "";
}

// The default fields of a re-sent AR line record, keyed by position. send sets the outlet at
// position 61 over these, and each case overrides further positions.
std::vector<Field> ResentLineFields() {
  return {{1, "7"},   {21, "45300"}, {41, "INV1"}, {81, "9"},     {101, "REF1"},
          {121, "0"}, {141, "30"},   {161, "G1"},  {181, "2024"}, {201, "0"}};
}

// Adds request building, reply checking and row lookup for the stored-sum cases to the credit-note
// wire fixture.
class StoredSumsTest : public CreditNoteWireTest {
 protected:
  // The keys by which the requests name an invoice row.
  struct Invoice {
    QString number;
    QString confirm;
    QString date;
  };

  // Builds and sends one step, routing it to trn or inv by kind, and returns the raw reply.
  // Positions differ per kind, so each branch places the outlet, invoice number, confirm number,
  // group and date at that kind's own positions.
  QByteArray send(test::WireClient& trn, test::WireClient& inv, const Step& step, const QString& outlet,
                  const std::optional<Invoice>& named, int n) {
    // With no invoice named, which happens before any sale of the outlet, these keys stay as
    // default-constructed QStrings.
    const QString number = named ? named->number : QString();
    const QString confirm = named ? named->confirm : QString();
    const QString date = named ? named->date : QString();
    // For example, outlet OUT3 and step 2 give "SI/OUT3-2", which is distinct for each case and
    // step. It names a sale's document and an AR-direct entry's field 21.
    const QString document = QStringLiteral("SI/") + outlet + QLatin1Char('-') + QString::number(n);
    switch (step.kind) {
      case Kind::Sale: {
        // A one-line invoice whose totals are then set from the step, so the stored sums come from
        // net and tax.
        auto sale = invoice::testing::RoadInvoice(
            document, {invoice::testing::RoadLine(QStringLiteral("ITEM1"), 1, 1, step.net, 0, 1)});
        sale.outlet = outlet;
        sale.date = invoice::testing::kWorkingDate;
        sale.totalNetValue = step.net;
        sale.totalTax = step.tax;
        // Sales are posted through postOver on the transaction connection, not through exchange.
        return postOver(trn, sale);
      }
      // Payments, giro registrations and clearances go over the transaction connection; the note
      // kinds below go over the invoice connection.
      case Kind::Pay:
        return exchange(
            trn, PaymentCommand(
                     With(With(PaymentFields(),
                               {{201, outlet}, {241, number}, {321, confirm}, {441, date}, {461, "G1"}}),
                          step.fields)));
      case Kind::Register:
        return exchange(
            trn, RegistrationCommand(
                     With(With(RegistrationFields(),
                               {{61, outlet}, {191, number}, {231, confirm}, {251, "G1"}, {271, date}}),
                          step.fields)));
      case Kind::Clear:
        return exchange(
            trn,
            ClearanceCommand(With(
                With(ClearanceFields(), {{81, outlet}, {1, number}, {101, confirm}, {61, "G1"}, {21, date}}),
                step.fields)));
      case Kind::CreditNote:
        return exchange(
            inv, CreditNoteCommand(With(
                     With(CreditNoteFields(), {{41, outlet}, {121, number}, {281, confirm}, {1521, "G1"}}),
                     step.fields)));
      case Kind::DirectNote:
        return exchange(
            inv, DirectNoteCommand(
                     With(With(DirectNoteFields(), {{1, outlet}, {21, "G1"}, {41, confirm}, {301, number}}),
                          step.fields)));
      case Kind::PendingSave:
        return exchange(
            inv, PendingSaveCommand(With(
                     With(CreditNoteFields(), {{41, outlet}, {121, number}, {281, confirm}, {1521, "G1"}}),
                     step.fields)));
      case Kind::PendingApply:
        return exchange(
            inv, PendingApplyCommand(With(
                     With(PendingApplyFields(), {{1, outlet}, {41, confirm}, {301, number}}), step.fields)));
      case Kind::ARDirect:
        return exchange(
            trn, DirectCommand(
                     With(With(DirectFields(), {{21, document}, {61, outlet}, {481, "G1"}}), step.fields)));
      // The line's record is built with Record(220, …) and sent in Latin-1 after its command
      // marker.
      case Kind::ResentLine:
        return exchange(
            trn, "@@Re-SendMissedARData@@" +
                     Record(220, With(With(ResentLineFields(), {{61, outlet}}), step.fields)).toLatin1());
    }
    // Reached only for a kind outside the enumerators.
    return {};
  }

  // Tests only the reply's leading marker, so any text that follows it does not affect the result.
  static bool Accepted(Kind kind, const QByteArray& reply) {
    switch (kind) {
      case Kind::Sale:
        // A sale counts as accepted once the whole posting reports completion.
        return reply.startsWith("@@SendingAllInvoice-Completed@@");
      case Kind::Pay:
      case Kind::Register:
      case Kind::Clear:
        return reply.startsWith("(ARPaymentTransactionAccepted)");
      case Kind::CreditNote:
      case Kind::PendingSave:
        return reply.startsWith("@@CNToPayInvoiceNumber-Accepted@@");
      case Kind::DirectNote:
      case Kind::PendingApply:
        return reply.startsWith("@@CNToPayInvoiceNumberAfterPending-Accepted@@");
      case Kind::ARDirect:
        return reply.startsWith("(ARDirectTransactionAccepted)");
      case Kind::ResentLine:
        return reply.startsWith("@@ReSendARData-Accepted@@");
    }
    return false;
  }

  // The outlet's rows of a table in stored order, and its first invoice row on the card.
  std::vector<StoredRow> rowsOfOutlet(const QString& table, bool historyFile, const char* column,
                                      const QString& outlet) {
    // Filters the table's rows by exact text of the given column, keeping their stored order,
    // which rowAt relies on for "last row". historyFile is passed through to rowsOf.
    std::vector<StoredRow> rows;
    for (const StoredRow& row : rowsOf(table, historyFile))
      if (TextIn(row, column) == outlet) rows.push_back(row);
    return rows;
  }
  // Picks, among the outlet's card rows of TypeOfTRN 9 or 16, the one with the lowest
  // ServerConfirmNumber. For example, rows with confirm numbers 15 and 12 yield 12. Its number,
  // confirm and date are returned as text for send to place in requests.
  std::optional<Invoice> firstInvoice(const QString& outlet) {
    std::vector<StoredRow> rows;
    for (const StoredRow& row : rowsOfOutlet(cardTable(), false, "CustomerCode", outlet)) {
      const double type = NumberIn(row, "TypeOfTRN");
      if (type == 9 || type == 16) rows.push_back(row);
    }
    // An outlet with no sale yet has no invoice, so a case's first AR-direct or re-sent step is
    // sent with none named.
    if (rows.empty()) return std::nullopt;
    const StoredRow& first =
        *std::min_element(rows.begin(), rows.end(), [](const StoredRow& a, const StoredRow& b) {
          return NumberIn(a, "ServerConfirmNumber") < NumberIn(b, "ServerConfirmNumber");
        });
    return Invoice{TextIn(first, "NumberTRN"), QString::number(NumberIn(first, "ServerConfirmNumber")),
                   QString::number(NumberIn(first, "DateTRN"))};
  }

  // Returns the row a Stored entry reads, or nullopt if the outlet has none there.
  std::optional<StoredRow> rowAt(Where where, const QString& outlet) {
    std::vector<StoredRow> rows;
    switch (where) {
      case Where::InvoiceRow: {
        const std::optional<Invoice> first = firstInvoice(outlet);
        if (!first) return std::nullopt;
        for (const StoredRow& row : rowsOfOutlet(cardTable(), false, "CustomerCode", outlet)) {
          const double type = NumberIn(row, "TypeOfTRN");
          // Matches by the same text form of the confirm number that firstInvoice produced, so
          // this finds the row it chose.
          if ((type == 9 || type == 16) &&
              QString::number(NumberIn(row, "ServerConfirmNumber")) == first->confirm)
            return row;
        }
        return std::nullopt;
      }
      case Where::LastCardRow:
        rows = rowsOfOutlet(cardTable(), false, "CustomerCode", outlet);
        break;
      case Where::Summary:
        rows = rowsOfOutlet(summaryTable(), false, "OutletCode", outlet);
        break;
      case Where::PendingSummary:
        rows = rowsOfOutlet(pendingSummary(), false, "OutletCode", outlet);
        break;
      case Where::EntryLog:
        rows = rowsOfOutlet(directLog(), true, "CustomerCode", outlet);
        break;
      case Where::CreditNoteLog:
        rows = rowsOfOutlet(creditNoteLog(), true, "CustomerCode", outlet);
        break;
    }
    // An empty result lets the caller's assertion fail with the place's name.
    if (rows.empty()) return std::nullopt;
    // The last row in stored order is the one the outlet's latest request wrote.
    return rows.back();
  }
};

// Runs every case against one server and checks each stored column digit for digit.
TEST_F(StoredSumsTest, EachWriterStoresItsSumToTheCent) {
  // A sale of 1100 net and 100 tax gives the payment, giro and note cases an invoice row to name.
  const Step sale = Sale(1100, 100);
  // By these expectations, an invoice row's SalesAmount is net less tax. For example, the first
  // sale stores 0.30 − 0.10 = 0.2, and the summary holds 0.2 + 0.4 = 0.6 while tax sums to 0.1 +
  // 0.2 = 0.3. Likewise, each AR-direct entry's sales are field 361 less field 441.
  const Case cases[] = {
      {"credit sales add to the outlet's summary",
       {Sale(0.30, 0.10), Sale(0.60, 0.20)},
       {{Where::InvoiceRow, "SalesAmount", 0.2},
        {Where::InvoiceRow, "TaxAmount", 0.1},
        {Where::Summary, "SalesAmount", 0.6},
        {Where::Summary, "TaxAmount", 0.3},
        {Where::Summary, "NumberOfInvoice", 2}}},
      {"payments of ten and twenty cents",
       {sale, {Kind::Pay, {{301, "0.10"}}}, {Kind::Pay, {{301, "0.20"}}}},
       {{Where::InvoiceRow, "PaymentAmount", 0.3}, {Where::Summary, "PaymentAmount", 0.3}}},
      {"payments of 100.10 and 200.20",
       {sale, {Kind::Pay, {{301, "100.10"}}}, {Kind::Pay, {{301, "200.20"}}}},
       {{Where::InvoiceRow, "PaymentAmount", 300.3}, {Where::Summary, "PaymentAmount", 300.3}}},
      // The amount is taken to the cent as the request is read: its own entry holds what the sums do.
      {"a payment with a tenth of a cent",
       {sale, {Kind::Pay, {{301, "100.006"}}}},
       {{Where::LastCardRow, "PaymentAmount", 100.01},
        {Where::InvoiceRow, "PaymentAmount", 100.01},
        {Where::Summary, "PaymentAmount", 100.01}}},
      {"giros registered at ten and twenty cents",
       {sale, {Kind::Register, {{171, "0.10"}}}, {Kind::Register, {{171, "0.20"}}}},
       {{Where::InvoiceRow, "GiroAccepted", 0.3}}},
      {"giros registered at 100.10 and 200.20",
       {sale, {Kind::Register, {{171, "100.10"}}}, {Kind::Register, {{171, "200.20"}}}},
       {{Where::InvoiceRow, "GiroAccepted", 300.3}}},
      {"giros cleared at ten and twenty cents",
       {sale,
        {Kind::Register, {{171, "0.30"}}},
        {Kind::Clear, {{41, "0.10"}}},
        {Kind::Clear, {{41, "0.20"}}}},
       {{Where::InvoiceRow, "PaymentAmount", 0.3},
        {Where::InvoiceRow, "GiroAccepted", 0},
        {Where::Summary, "PaymentAmount", 0.3}}},
      {"credit notes of ten and twenty cents",
       {sale, {Kind::CreditNote, {{301, "0.10"}}}, {Kind::CreditNote, {{301, "0.20"}}}},
       {{Where::InvoiceRow, "CreditNoteAmount", 0.3}, {Where::Summary, "CreditNoteAmount", 0.3}}},
      {"direct credit notes of ten and twenty cents",
       {sale,
        {Kind::DirectNote, {{61, "0.10"}, {201, "0.20"}}},
        {Kind::DirectNote, {{61, "0.20"}, {201, "0.10"}, {81, "DCN2"}}}},
       {{Where::InvoiceRow, "CreditNoteAmount", 0.3},
        {Where::Summary, "CreditNoteAmount", 0.3},
        {Where::CreditNoteLog, "CreditRemain", 0.3}}},
      {"pending notes of ten and twenty cents, saved and applied",
       {sale,
        {Kind::PendingSave, {{21, "CN-A"}, {301, "0.10"}}},
        {Kind::PendingSave, {{21, "CN-B"}, {301, "0.20"}}},
        {Kind::PendingApply, {{21, "CN-A"}, {61, "0.10"}}},
        {Kind::PendingApply, {{21, "CN-B"}, {61, "0.20"}}}},
       {{Where::PendingSummary, "CreditNoteAmount", 0.3},
        {Where::InvoiceRow, "CreditNoteAmount", 0.3},
        {Where::Summary, "CreditNoteAmount", 0.3}}},
      {"AR-direct entries",
       {{Kind::ARDirect, {{361, "0.30"}, {441, "0.10"}, {401, "0.10"}, {421, "0.10"}, {381, "0.10"}}},
        {Kind::ARDirect, {{361, "0.60"}, {441, "0.20"}, {401, "0.20"}, {421, "0.20"}, {381, "0.70"}}}},
       {{Where::InvoiceRow, "SalesAmount", 0.2},
        {Where::InvoiceRow, "TaxAmount", 0.1},
        {Where::Summary, "SalesAmount", 0.6},
        {Where::Summary, "TaxAmount", 0.3},
        {Where::Summary, "PaymentAmount", 0.3},
        {Where::Summary, "CreditNoteAmount", 0.3},
        {Where::EntryLog, "NominalValue", 1.1},
        {Where::EntryLog, "AllDiscountValue", 1.1}}},
      {"an AR-direct entry with a third decimal",
       {{Kind::ARDirect,
         {{361, "100.005"}, {441, "33.335"}, {401, "33.335"}, {421, "33.335"}, {381, "0.005"}}}},
       {{Where::InvoiceRow, "SalesAmount", 66.66},
        {Where::InvoiceRow, "TaxAmount", 33.34},
        {Where::InvoiceRow, "PaymentAmount", 33.34},
        {Where::InvoiceRow, "CreditNoteAmount", 33.34},
        {Where::Summary, "SalesAmount", 66.66},
        {Where::Summary, "TaxAmount", 33.34},
        {Where::Summary, "PaymentAmount", 33.34},
        {Where::Summary, "CreditNoteAmount", 33.34},
        {Where::EntryLog, "NominalValue", 66.66},
        {Where::EntryLog, "TaxValue", 33.34},
        {Where::EntryLog, "AllDiscountValue", 66.68}}},
      {"a re-sent sales line with a third decimal",
       {{Kind::ResentLine, {{1, "7"}, {41, "INV-TD"}, {121, "33.335"}, {201, "100.005"}}}},
       {{Where::InvoiceRow, "SalesAmount", 100},
        {Where::InvoiceRow, "TaxAmount", 33.34},
        {Where::Summary, "SalesAmount", 100},
        {Where::Summary, "TaxAmount", 33.34}}},
      {"re-sent sales lines",
       {{Kind::ResentLine, {{1, "7"}, {121, "0.10"}, {201, "0.10"}}},
        {Kind::ResentLine, {{1, "8"}, {121, "0.20"}, {201, "0.20"}}}},
       {{Where::Summary, "SalesAmount", 0.3}, {Where::Summary, "TaxAmount", 0.3}}},
      {"re-sent credit-note lines",
       {{Kind::ResentLine, {{81, "12"}, {101, "CN-A"}, {121, "0.10"}, {201, "0.10"}}},
        {Kind::ResentLine, {{81, "12"}, {101, "CN-B"}, {121, "0.20"}, {201, "0.20"}}}},
       {{Where::PendingSummary, "CreditNoteAmount", 0.3}, {Where::PendingSummary, "TaxAmount", 0.3}}},
  };

  // One connection of each kind serves all cases; the outlets keep the cases' rows apart in shared
  // tables.
  auto trn = connect();
  auto inv = connectInvoice();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives OUT1, OUT2 and so on, one outlet per case.
    const QString outlet = QStringLiteral("OUT") + QString::number(++n);
    int k = 0;
    for (const Step& step : c.steps) {
      // Reads the first invoice again before each step, so a sale made by an earlier step is named
      // by later ones. k numbers steps from 1.
      const QByteArray reply = send(*trn, *inv, step, outlet, firstInvoice(outlet), ++k);
      // A non-fatal check, so the case still reaches its stored values when a step is refused.
      EXPECT_TRUE(Accepted(step.kind, reply)) << "step " << k << ": " << reply.toStdString();
    }
    for (const Stored& s : c.stored) {
      const std::optional<StoredRow> row = rowAt(s.where, outlet);
      // An ASSERT returns from the whole test body, so a missing row also skips the cases after
      // this one.
      ASSERT_TRUE(row) << WhereName(s.where);
      // Comparing the 17-digit texts rather than the doubles shows both full values when they
      // differ.
      EXPECT_EQ(Digits(NumberIn(*row, s.column)), Digits(s.value)) << WhereName(s.where) << " " << s.column;
    }
  }
}

}  // namespace
}  // namespace si::dispatch::testing
