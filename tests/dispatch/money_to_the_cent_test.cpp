/*
 * Checks over the station wire that amounts exact in cents but not in binary fall on the right
 * side of each acceptance limit, and that the rows they leave hold exactly the expected figures.
 * MoneyToTheCentTest posts a fresh invoice for each case and variant, replays the case's setup
 * steps through send, sends the probe at the exact or the beside amount, and then check compares
 * the card, archive, pending note and aging figures. Figures are compared through Digits, so a
 * binary residue shows up as a failure. ThirdDecimalTest reuses post and send with three-decimal
 * amounts, or with amounts read back from the row, and after every step runs checkBooks to
 * cross-check the entries, the invoice row, the archive, the payment log and the summary.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ar/ar_tables.h"
#include "credit_note_fixture.h"
#include "reports/aging_reports.h"
#include "station_replies.h"
#include "text/money.h"

// Amounts exact in cents but not in binary, over the wire: each request at the amount that is just
// enough (or just all) and at one cent beside it, and the rows they leave.
namespace si::dispatch::testing {
namespace {

using invoice::testing::kWorkingDate;
using invoice::testing::NumberIn;
using invoice::testing::TextIn;

// Each kind is one request in send: Pay, Register, Cancel and Clear go over the transaction
// connection, and the four note kinds go over the invoice connection.
enum class Kind { Pay, Register, Cancel, Clear, CreditNote, DirectNote, PendingSave, PendingApply };

// A request against one invoice row; installment is a 1-based index into Invoice::rows, in date
// order.
struct Step {
  Kind kind;
  // In ThirdDecimalTest the values "open" and "giro" are replaced by amountFor with a figure read
  // from the row; a Probe's step ignores this field.
  const char* amount = "";
  int installment = 1;  // the invoice row it names, by date
};

// What the invoice row a probe names, its pending note and its outlet's aging show afterwards.
struct Outcome {
  const char* reply;     // the reply begins so
  bool settled = false;  // the row's invoice left the card for the archive
  // Compared column by column on the invoice row through Digits, and only when the row is not
  // settled.
  std::vector<std::pair<const char*, double>> numbers = {};
  // Compared as exact strings on the same row as numbers.
  std::vector<std::pair<const char*, const char*>> texts = {};
  std::optional<double> pendingLeft = {};  // none: the pending note is gone (or never was)
  std::vector<const char*> aging = {};     // the seven bucket figures of the outlet; empty: not looked at
};

// The invoice a case posts, and the sales and tax of its invoice rows as posted.
struct Sale {
  double net;
  double tax;
  // Copied into the posted invoice's installments and termOfPayment; the two-installment sale uses
  // 2 and 100.
  int installments = 0;
  int term = 0;
  double date = kWorkingDate;
  // Expected (sales, tax) of each invoice row after posting, in date order; the count must equal
  // the number of rows posted.
  std::vector<std::pair<double, double>> shares = {};
};

// The request a case makes at the amount that is just enough (or just all) and at one cent beside.
struct Probe {
  Step step;
  // Amount sent in the variant that must just succeed; beside is one cent past it, over or under
  // depending on the request.
  const char* exact;
  const char* beside;
};

// The before steps must each be accepted before the probe runs; atExact and beside are checked on
// two separately posted invoices.
struct Case {
  const char* what;
  Sale sale;
  std::vector<Step> before;
  Probe probe;
  Outcome atExact;
  Outcome beside;
};

// A number with every digit its Double holds, so a residue shows in a failure.
std::string Digits(double x) {
  // Seventeen significant digits tell apart any two distinct doubles, e.g. 0.1 + 0.2 prints as
  // 0.30000000000000004 while 0.3 prints as 0.29999999999999999.
  return QString::number(x, 'g', 17).toStdString();
}

struct Invoice {
  QString outlet;
  QString number;
  // Filled by post after posting; send and check pick an installment from here by index.
  std::vector<std::pair<double, double>> rows;  // confirmation number and date of each invoice row
};

class MoneyToTheCentTest : public CreditNoteWireTest {
 protected:
  // Posts a single-line invoice carrying the sale's net, tax, date, installments and term, then
  // reads back the rows it produced; 31 is the length of the completion reply compared.
  Invoice post(test::WireClient& client, const Case& c, const QString& outlet, const QString& number) {
    auto invoice = invoice::testing::RoadInvoice(
        number, {invoice::testing::RoadLine(QStringLiteral("ITEM1"), 1, 1, c.sale.net, 0, 1)});
    invoice.outlet = outlet;
    invoice.date = c.sale.date;
    invoice.totalNetValue = c.sale.net;
    invoice.totalTax = c.sale.tax;
    invoice.installments = c.sale.installments;
    invoice.termOfPayment = c.sale.term;
    EXPECT_EQ(postOver(client, invoice).left(31), "@@SendingAllInvoice-Completed@@");
    Invoice posted{outlet, number, {}};
    for (const StoredRow& row : invoiceRows(posted)) {
      // The confirmation number and date are kept so later requests can name one installment.
      posted.rows.emplace_back(NumberIn(row, "ServerConfirmNumber"), NumberIn(row, "DateTRN"));
    }
    return posted;
  }

  // The invoice rows of an invoice on the card, by date.
  std::vector<StoredRow> invoiceRows(const Invoice& invoice) {
    std::vector<StoredRow> rows;
    for (const StoredRow& row : rowsOf(cardTable())) {
      // Only type 9 rows of this outlet and invoice count as its invoice rows; check also picks
      // the type 9 row among the entries.
      if (TextIn(row, "CustomerCode") == invoice.outlet && TextIn(row, "NumberTRN") == invoice.number &&
          NumberIn(row, "TypeOfTRN") == 9)
        rows.push_back(row);
    }
    // Sorting by date makes installment 1 the earliest row, matching the order of Sale::shares.
    std::sort(rows.begin(), rows.end(), [](const StoredRow& a, const StoredRow& b) {
      return NumberIn(a, "DateTRN") < NumberIn(b, "DateTRN");
    });
    return rows;
  }

  // All rows of an outlet sharing one confirmation number, i.e. the invoice row and its entries;
  // historyFile is passed through to rowsOf.
  std::vector<StoredRow> rowsWithNumber(const QString& table, bool historyFile, const Invoice& invoice,
                                        double confirm) {
    std::vector<StoredRow> rows;
    for (const StoredRow& row : rowsOf(table, historyFile)) {
      if (TextIn(row, "CustomerCode") == invoice.outlet && NumberIn(row, "ServerConfirmNumber") == confirm)
        rows.push_back(row);
    }
    return rows;
  }

  QByteArray send(test::WireClient& trn, test::WireClient& inv, const Step& step, const Invoice& invoice,
                  const char* amount) {
    const QString outlet = invoice.outlet;
    const QString number = invoice.number;
    // at() throws for an installment of 0 or past the row count, so a wrong case errors out
    // instead of reading past the vector.
    const auto& [confirmNumber, dateNumber] = invoice.rows.at(static_cast<std::size_t>(step.installment - 1));
    const QString confirm = QString::number(confirmNumber);
    const QString date = QString::number(dateNumber);
    const QString money = QString::fromLatin1(amount);
    // PendingSave and PendingApply build the same reference, so an apply finds the note a save
    // stored for this invoice.
    const QString reference = QStringLiteral("CN-") + number;
    // Every request carries the outlet, the invoice number, the row's confirmation number, the
    // group "G1" and the amount, each at that command's own field positions.
    switch (step.kind) {
      case Kind::Pay:
        return exchange(
            trn,
            PaymentCommand(With(
                PaymentFields(),
                {{201, outlet}, {241, number}, {321, confirm}, {441, date}, {461, "G1"}, {301, money}})));
      case Kind::Register:
        return exchange(
            trn, RegistrationCommand(With(
                     RegistrationFields(),
                     {{61, outlet}, {191, number}, {231, confirm}, {251, "G1"}, {271, date}, {171, money}})));
      case Kind::Cancel:
        return exchange(trn, CancelCommand(With(
                                 CancelFields(),
                                 {{61, outlet}, {141, number}, {201, confirm}, {181, "G1"}, {121, money}})));
      case Kind::Clear:
        return exchange(
            trn, ClearanceCommand(
                     With(ClearanceFields(),
                          {{81, outlet}, {1, number}, {101, confirm}, {61, "G1"}, {21, date}, {41, money}})));
      case Kind::CreditNote:
        return exchange(inv, CreditNoteCommand(With(
                                 CreditNoteFields(),
                                 {{41, outlet}, {121, number}, {281, confirm}, {1521, "G1"}, {301, money}})));
      case Kind::DirectNote:
        return exchange(inv, DirectNoteCommand(
                                 With(DirectNoteFields(),
                                      {{1, outlet}, {21, "G1"}, {41, confirm}, {301, number}, {61, money}})));
      case Kind::PendingSave:
        return exchange(
            inv,
            PendingSaveCommand(With(
                CreditNoteFields(),
                {{41, outlet}, {21, reference}, {121, number}, {281, confirm}, {1521, "G1"}, {301, money}})));
      case Kind::PendingApply:
        return exchange(
            inv, PendingApplyCommand(
                     With(PendingApplyFields(), {{1, outlet}, {21, reference}, {41, confirm}, {61, money}})));
    }
    // Reached only for a value outside the enumerators; it returns an empty reply, which starts
    // with no accepted prefix.
    return {};
  }

  // The reply prefix that marks acceptance for each kind; Pay, Register and Clear all fall to
  // kPaymentAccepted.
  static const char* Accepted(Kind kind) {
    switch (kind) {
      case Kind::Cancel:
        return kCancelAccepted;
      case Kind::CreditNote:
      case Kind::PendingSave:
        return kNoteAccepted;
      case Kind::DirectNote:
      case Kind::PendingApply:
        return kAfterPendingAccepted;
      default:
        return kPaymentAccepted;
    }
  }

  // Settled means the probed row's confirmation number is gone from the card and present in the
  // archive; otherwise the row's numbers and texts are compared.
  void check(const Case& c, const Invoice& invoice, const Outcome& expected) {
    const double confirm = invoice.rows.at(static_cast<std::size_t>(c.probe.step.installment - 1)).first;
    const auto onCard = rowsWithNumber(cardTable(), false, invoice, confirm);
    const auto archived = rowsWithNumber(archiveTable(), true, invoice, confirm);
    EXPECT_EQ(onCard.empty(), expected.settled);
    EXPECT_EQ(archived.empty(), !expected.settled);
    if (!expected.settled) {
      // If several type 9 rows share the number, the last one found is compared.
      std::optional<StoredRow> row;
      for (const StoredRow& r : onCard)
        if (NumberIn(r, "TypeOfTRN") == 9) row = r;
      ASSERT_TRUE(row);
      for (const auto& [column, number] : expected.numbers)
        EXPECT_EQ(Digits(NumberIn(*row, column)), Digits(number)) << column;
      for (const auto& [column, text] : expected.texts)
        EXPECT_EQ(TextIn(*row, column).toStdString(), text) << column;
    }

    // The outlet's last pending-card row supplies the amount left; with no row, the note counts as
    // gone.
    std::optional<double> pendingLeft;
    for (const StoredRow& row : rowsOf(pendingCard())) {
      if (TextIn(row, "CustomerCode") == invoice.outlet) pendingLeft = NumberIn(row, "CreditNoteAmount");
    }
    EXPECT_EQ(pendingLeft.has_value(), expected.pendingLeft.has_value());
    if (pendingLeft && expected.pendingLeft) {
      EXPECT_EQ(Digits(*pendingLeft), Digits(*expected.pendingLeft));
    }

    if (!expected.aging.empty()) {
      // Ages the outlet in group G1 at the working date with default bounds, counting positive
      // sales only, and compares the formatted text with the outlet followed by each figure, each
      // padded to 20 characters.
      dao::Database db = summary();
      auto buckets = reports::AgeOutletGroup(db, site(), invoice.outlet, u"G1", reports::AgingBounds{},
                                             kWorkingDate, reports::SalesRule::PositiveSalesOnly);
      ASSERT_TRUE(buckets.ok());
      QString figures;
      reports::AppendAgingFigures(figures, invoice.outlet, *buckets);
      QString wanted = invoice.outlet.leftJustified(20);
      for (const char* figure : expected.aging) wanted += QString::fromLatin1(figure).leftJustified(20);
      EXPECT_EQ(figures.toStdString(), wanted.toStdString());
    }
  }
};

TEST_F(MoneyToTheCentTest, EachRequestAtTheCentAndBeside) {
  // One row of 789.36 sales and 78.94 tax, 868.30 open.
  const Sale open868{868.30, 78.94, 0, 0, kWorkingDate, {{789.36, 78.94}}};
  // Due 100 days ago and today.
  const Sale twoInstallments{4195.40, 381.40, 2, 100, kWorkingDate - 200, {{1907, 190}, {1907, 191.4}}};
  const Sale million{1000000.10, 0, 0, 0, kWorkingDate, {{1000000.1, 0}}};
  const Sale open1100{1100, 100, 0, 0, kWorkingDate, {{1000, 100}}};
  // For example, the first case registers a giro of 734, leaving 868.30 − 734 = 134.30 open:
  // paying 134.30 is accepted and stores PaymentAmount 134.3, while 134.31 gets the
  // giro-registered reply and PaymentAmount stays 0. The second case clears 734 to settle, while
  // 733.99 leaves 0.01 of giro and an aging of .01.
  const Case cases[] = {
      {"a payment of what a registered giro leaves open",
       open868,
       {{Kind::Register, "734"}},
       {{Kind::Pay}, "134.30", "134.31"},
       {kPaymentAccepted, false, {{"PaymentAmount", 134.3}, {"GiroAccepted", 734}}},
       {kGiroRegistered, false, {{"PaymentAmount", 0}, {"GiroAccepted", 734}}}},
      {"the giro's clearance after that payment",
       open868,
       {{Kind::Register, "734"}, {Kind::Pay, "134.30"}},
       {{Kind::Clear}, "734", "733.99"},
       {kPaymentAccepted, true},
       {kPaymentAccepted,
        false,
        {{"PaymentAmount", 868.29}, {"GiroAccepted", 0.01}},
        {},
        {},
        {".01", "0", "0", "0", "0", "0", "0"}}},
      {"a payment of the second of two installments",
       twoInstallments,
       {},
       {{Kind::Pay, "", 2}, "2098.40", "2098.41"},
       {kPaymentAccepted, true, {}, {}, {}, {"0", "0", "0", "2097", "0", "0", "0"}},
       {kGiroRegistered,
        false,
        {{"SalesAmount", 1907}, {"TaxAmount", 191.4}, {"PaymentAmount", 0}},
        {},
        {},
        {"2098.4", "0", "0", "2097", "0", "0", "0"}}},
      {"a payment of the first of two installments",
       twoInstallments,
       {},
       {{Kind::Pay, "", 1}, "2097", "2097.01"},
       {kPaymentAccepted, true, {}, {}, {}, {"2098.4", "0", "0", "0", "0", "0", "0"}},
       {kGiroRegistered, false, {{"SalesAmount", 1907}, {"TaxAmount", 190}, {"PaymentAmount", 0}}}},
      {"a million paid down to ten cents",
       million,
       {{Kind::Pay, "1000000"}},
       {{Kind::Pay}, "0.10", "0.11"},
       {kPaymentAccepted, true},
       {kGiroRegistered, false, {{"PaymentAmount", 1000000}}, {}, {}, {".1", "0", "0", "0", "0", "0", "0"}}},
      {"a giro registered against what is open, in whole units",
       open868,
       {{Kind::Pay, "734"}},
       {{Kind::Register}, "134.50", "134.51"},
       {kPaymentAccepted, false, {{"GiroAccepted", 134.5}}},
       {kPaymentRefused, false, {{"GiroAccepted", 0}}}},
      {"a cancellation of two giros",
       open868,
       {{Kind::Register, "120.40"}, {Kind::Register, "34.20"}},
       {{Kind::Cancel}, "154.60", "154.59"},
       {kCancelAccepted, false, {{"GiroAccepted", 0}, {"GiroDueDate", 0}}, {{"GiroNumber", " "}}},
       {kCancelAccepted,
        false,
        {{"GiroAccepted", 0.01}, {"GiroDueDate", kWorkingDate}},
        {{"GiroNumber", "Cancel"}}}},
      {"a credit note of what a payment leaves open",
       open868,
       {{Kind::Pay, "734"}},
       {{Kind::CreditNote}, "134.30", "134.29"},
       {kNoteAccepted, true},
       {kNoteAccepted, false, {{"CreditNoteAmount", 134.29}}, {}, {}, {".01", "0", "0", "0", "0", "0", "0"}}},
      {"a direct note of what a payment leaves open",
       open868,
       {{Kind::Pay, "734"}},
       {{Kind::DirectNote}, "134.30", "134.29"},
       {kAfterPendingAccepted, true},
       {kAfterPendingAccepted, false, {{"CreditNoteAmount", 134.29}}}},
      {"a pending note applied to what a payment leaves open",
       open868,
       {{Kind::Pay, "734"}, {Kind::PendingSave, "134.30"}},
       {{Kind::PendingApply}, "134.30", "134.29"},
       {kAfterPendingAccepted, true},
       {kAfterPendingAccepted, false, {{"CreditNoteAmount", 134.29}}, {}, 0.01}},
      {"the rest of a pending note applied in two parts",
       open1100,
       {{Kind::PendingSave, "300.30"}, {Kind::PendingApply, "100.10"}},
       {{Kind::PendingApply}, "200.20", "200.19"},
       {kAfterPendingAccepted, false},
       {kAfterPendingAccepted, false, {}, {}, 0.01}},
  };

  auto trn = connect();
  auto inv = connectInvoice();
  // The case number n plus E or B gives each variant its own outlet (e.g. OUT3E) and invoice
  // (SI/3E), so no two variants share rows.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++n;
    for (const bool exact : {true, false}) {
      SCOPED_TRACE(exact ? "at the cent" : "a cent beside");
      const QString tag = QString::number(n) + (exact ? QStringLiteral("E") : QStringLiteral("B"));
      const Invoice invoice = post(*trn, c, QStringLiteral("OUT") + tag, QStringLiteral("SI/") + tag);
      const auto rows = invoiceRows(invoice);
      // The posted split must match the shares exactly before any request runs, or the probe's
      // figures would mean nothing.
      ASSERT_EQ(rows.size(), c.sale.shares.size());
      for (std::size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(Digits(NumberIn(rows[k], "SalesAmount")), Digits(c.sale.shares[k].first))
            << "row " << k + 1;
        EXPECT_EQ(Digits(NumberIn(rows[k], "TaxAmount")), Digits(c.sale.shares[k].second)) << "row " << k + 1;
      }
      bool ready = true;
      for (const Step& step : c.before) {
        const QByteArray reply = send(*trn, *inv, step, invoice, step.amount);
        // Once one setup step is refused, ready stays false; later steps are still sent and
        // reported.
        ready = ready && reply.startsWith(Accepted(step.kind));
        EXPECT_TRUE(ready) << step.amount << ": " << reply.toStdString();
      }
      // Without its setup, the probe's expected outcome no longer applies, so the variant is
      // dropped.
      if (!ready) continue;
      const Outcome& expected = exact ? c.atExact : c.beside;
      const QByteArray reply =
          send(*trn, *inv, c.probe.step, invoice, exact ? c.probe.exact : c.probe.beside);
      EXPECT_TRUE(reply.startsWith(expected.reply)) << reply.toStdString();
      check(c, invoice, expected);
    }
  }
}

// Amounts with a third decimal, taken to the cent as each request is read: after every step the invoice
// row holds what its own entries and the payment log hold, the summary what the card holds, and a
// settled invoice leaves the card whole for the archive.
struct ThirdDecimalCase {
  const char* what;
  Sale sale;
  std::vector<Step> steps;  // "open": what the invoice row shows open; "giro": what its giro holds
  // True when no invoice row is left on the card after the last step.
  bool settled;
  std::vector<std::pair<const char*, double>> numbers = {};  // the invoice row's, while on the card
  std::optional<double> pending = {};  // the outlet's pending summary, and the sum of its pending rows
};

class ThirdDecimalTest : public MoneyToTheCentTest {
 protected:
  // A plain double sum; callers round it with text::Cents wherever they compare it to stored
  // cents.
  static double Sum(const std::vector<StoredRow>& rows, const char* column) {
    double sum = 0;
    for (const StoredRow& row : rows) sum += NumberIn(row, column);
    return sum;
  }
  // Sales + tax + debit note − payment − credit note; e.g. 1000.01 with a credit note of 1000
  // leaves 0.01.
  static double Balance(const StoredRow& row) {
    return NumberIn(row, "SalesAmount") + NumberIn(row, "TaxAmount") + NumberIn(row, "DebetNoteAmount") -
           NumberIn(row, "PaymentAmount") - NumberIn(row, "CreditNoteAmount");
  }

  // The amount a station sends for a step: as written, or what the invoice row shows.
  QByteArray amountFor(const Invoice& invoice, const char* amount) {
    // Literal amounts pass through unchanged; "giro" reads GiroAccepted and "open" reads the row's
    // balance, rounded to cents and written with two decimals. Both need exactly one invoice row,
    // and with none the amount is "0".
    const std::string wanted = amount;
    if (wanted != "open" && wanted != "giro") return QByteArray(amount);
    const auto rows = invoiceRows(invoice);
    EXPECT_EQ(rows.size(), 1u);
    if (rows.empty()) return "0";
    const double shown = wanted == "giro" ? NumberIn(rows[0], "GiroAccepted") : Balance(rows[0]);
    return QByteArray::number(text::Cents(shown), 'f', 2);
  }

  // The identities every step must leave, the invoice on the card or in the archive.
  void checkBooks(const Invoice& invoice) {
    // Every case here posts a single-row sale, so row 0's confirmation number names the whole
    // invoice.
    const double confirm = invoice.rows.at(0).first;
    std::vector<StoredRow> entries;
    std::optional<StoredRow> invoiceRow;
    // On the card, the type 9 row is the invoice row and every other row with the number is an
    // entry.
    for (const StoredRow& row : rowsWithNumber(cardTable(), false, invoice, confirm)) {
      if (NumberIn(row, "TypeOfTRN") == 9)
        invoiceRow = row;
      else
        entries.push_back(row);
    }
    std::optional<StoredRow> archivedInvoice;
    // In the archive, the row with nonzero sales is taken as the invoice and the rest as entries.
    for (const StoredRow& row : rowsWithNumber(archiveTable(), true, invoice, confirm)) {
      if (NumberIn(row, "SalesAmount") != 0)
        archivedInvoice = row;
      else
        entries.push_back(row);
    }
    // The invoice row must be on the card or in the archive, not both and not neither.
    ASSERT_NE(invoiceRow.has_value(), archivedInvoice.has_value()) << "the invoice row stands in one place";
    for (const StoredRow& entry : entries) {
      // Each entry must already hold whole cents, so that rounding it changes no digit.
      for (const char* column : {"PaymentAmount", "CreditNoteAmount"})
        EXPECT_EQ(Digits(NumberIn(entry, column)), Digits(text::Cents(NumberIn(entry, column)))) << column;
    }
    const double paid = Sum(entries, "PaymentAmount");
    const double credited = Sum(entries, "CreditNoteAmount");
    if (invoiceRow) {
      EXPECT_EQ(Digits(NumberIn(*invoiceRow, "PaymentAmount")), Digits(text::Cents(paid)))
          << "paid vs entries";
      EXPECT_EQ(Digits(NumberIn(*invoiceRow, "CreditNoteAmount")), Digits(text::Cents(credited)))
          << "credited vs entries";
    } else {
      // Settled: the entries carry the whole invoice; its archived row holds them again or not at all.
      EXPECT_EQ(Digits(text::Cents(paid + credited)),
                Digits(NumberIn(*archivedInvoice, "SalesAmount") + NumberIn(*archivedInvoice, "TaxAmount")));
      // The archived row's own payment and credit must be 0 or the rounded sum the entries carry.
      for (const auto& [column, carried] :
           {std::pair{"PaymentAmount", paid}, {"CreditNoteAmount", credited}}) {
        const double kept = NumberIn(*archivedInvoice, column);
        EXPECT_TRUE(kept == 0 || Digits(kept) == Digits(text::Cents(carried)))
            << column << " " << Digits(kept);
      }
    }

    double logged = 0;
    for (const StoredRow& row : rowsOf(paymentLog(), true))
      if (TextIn(row, "CustomerCode") == invoice.outlet) logged += NumberIn(row, "PaymentAmount");
    // Credit notes count here too: the log must match payments plus credits.
    EXPECT_EQ(Digits(text::Cents(logged)), Digits(text::Cents(paid + credited))) << "payment log vs entries";

    double summaryBalance = 0;
    for (const StoredRow& row : rowsOf(summaryTable()))
      if (TextIn(row, "OutletCode") == invoice.outlet) summaryBalance += Balance(row);
    // The summary balance is compared unrounded with the card row's, or with 0 once the invoice is
    // settled.
    EXPECT_EQ(Digits(summaryBalance), Digits(invoiceRow ? Balance(*invoiceRow) : 0.0)) << "summary vs card";
  }
};

TEST_F(ThirdDecimalTest, EveryRowOfARequestHoldsItsAmountToTheCent) {
  const Sale hundred{100, 0, 0, 0, kWorkingDate, {{100, 0}}};
  const Sale thousand{1000.01, 0, 0, 0, kWorkingDate, {{1000.01, 0}}};
  const Sale cents{100.01, 0, 0, 0, kWorkingDate, {{100.01, 0}}};
  // For example, a note of 1000.005 on 1000.01 stores 1000 and leaves 0.01 open, a giro registered
  // at 33.335 holds 33.34, and two pending notes of 33.335 add up to 66.68 in both the summary and
  // the pending rows.
  const ThirdDecimalCase cases[] = {
      {"payments of 33.335 twice, then what is open",
       hundred,
       {{Kind::Pay, "33.335"}, {Kind::Pay, "33.335"}, {Kind::Pay, "open"}},
       true},
      {"credit notes of 33.335 twice, then what is open",
       hundred,
       {{Kind::CreditNote, "33.335"}, {Kind::CreditNote, "33.335"}, {Kind::CreditNote, "open"}},
       true},
      {"direct notes of 33.335 twice, then what is open",
       hundred,
       {{Kind::DirectNote, "33.335"}, {Kind::DirectNote, "33.335"}, {Kind::DirectNote, "open"}},
       true},
      {"a pending note applied at 33.335 twice, then what is open",
       hundred,
       {{Kind::PendingSave, "100"},
        {Kind::PendingApply, "33.335"},
        {Kind::PendingApply, "33.335"},
        {Kind::PendingApply, "open"}},
       true},
      {"pending notes saved at 33.335 twice",
       hundred,
       {{Kind::PendingSave, "33.335"}, {Kind::PendingSave, "33.335"}},
       false,
       {{"CreditNoteAmount", 0}},
       66.68},
      {"a giro cleared at 33.335 twice, then the rest of the giro",
       hundred,
       {{Kind::Register, "100"}, {Kind::Clear, "33.335"}, {Kind::Clear, "33.335"}, {Kind::Clear, "giro"}},
       true},
      {"a giro registered and cancelled at 33.335",
       hundred,
       {{Kind::Register, "33.335"}, {Kind::Cancel, "33.335"}},
       false,
       {{"GiroAccepted", 0}}},
      {"a giro registered at 33.335",
       hundred,
       {{Kind::Register, "33.335"}},
       false,
       {{"GiroAccepted", 33.34}}},
      {"a note of 1000.005 on 1000.01 open",
       thousand,
       {{Kind::CreditNote, "1000.005"}},
       false,
       {{"CreditNoteAmount", 1000}}},
      {"a payment of 1000.005 on 1000.01 open",
       thousand,
       {{Kind::Pay, "1000.005"}},
       false,
       {{"PaymentAmount", 1000}}},
      {"a clearance of 100.006", cents, {{Kind::Register, "100.01"}, {Kind::Clear, "100.006"}}, true},
  };

  auto trn = connect();
  auto inv = connectInvoice();
  int n = 0;
  for (const ThirdDecimalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const QString tag = QString::number(++n);
    // Only the name and sale of this Case are used by post; the outlet and invoice use the TD
    // prefix and the case number.
    const Invoice invoice = post(*trn, Case{c.what, c.sale, {}, {}, {}, {}}, QStringLiteral("TD") + tag,
                                 QStringLiteral("SI/TD") + tag);
    int k = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE(::testing::Message() << "step " << ++k << " at " << step.amount);
      // The amount is resolved just before each step, so "open" and "giro" reflect every earlier
      // step.
      const QByteArray amount = amountFor(invoice, step.amount);
      const QByteArray reply = send(*trn, *inv, step, invoice, amount.constData());
      EXPECT_TRUE(reply.startsWith(Accepted(step.kind)))
          << amount.toStdString() << ": " << reply.toStdString();
      // The books are checked after every step, so a residue is caught at the step that made it.
      checkBooks(invoice);
    }
    const auto rows = invoiceRows(invoice);
    EXPECT_EQ(rows.empty(), c.settled);
    if (!rows.empty()) {
      for (const auto& [column, number] : c.numbers)
        EXPECT_EQ(Digits(NumberIn(rows[0], column)), Digits(number)) << column;
    }
    // The pending summary and the sum of the outlet's pending-card rows must both equal the
    // expected figure.
    if (c.pending) {
      double summary = 0;
      for (const StoredRow& row : rowsOf(pendingSummary()))
        if (TextIn(row, "OutletCode") == invoice.outlet) summary += NumberIn(row, "CreditNoteAmount");
      double rows = 0;
      for (const StoredRow& row : rowsOf(pendingCard()))
        if (TextIn(row, "CustomerCode") == invoice.outlet) rows += NumberIn(row, "CreditNoteAmount");
      EXPECT_EQ(Digits(summary), Digits(*c.pending));
      EXPECT_EQ(Digits(rows), Digits(*c.pending));
    }
  }
}

}  // namespace
}  // namespace si::dispatch::testing
