#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Header and line messages of the invoice intake as a work-station composes them, for tests.
namespace si::invoice::testing {

// A fixed-width message of blanks; put() writes a value at a 1-based position, blank-padded or cut
// to the width.
class FixedMessage {
 public:
  explicit FixedMessage(int length) : text_(length, QLatin1Char(' ')) {}
  FixedMessage& put(int position, int width, const QString& value);
  FixedMessage& put(int position, int width, double number);
  const QString& text() const { return text_; }

 private:
  QString text_;
};

struct TestLine {
  QString item = QStringLiteral("ITEM1");
  double quantity = 1;
  double price = 100;
  double tax = 0;
  double cogs = 0;
  int unitsPerPackage = 1;  // SatuanPembagi
  QString package = QStringLiteral("PCS");
  double bonusValue = 0;
  QString bonusCode;
  double bonusQuantity = 0;
  double bonusCogs = 0;
  double fixDiscount = 0;
  double percentDiscountValue = 0;
  double percentDiscount = 0;      // PersenDiscount, the line's single rate; not sent when 0
  std::vector<double> discounts;   // Disc1, Disc2 ... of the cascade
  bool discountBeforeTax = false;  // DiscountBeforeTaxMethod: the rates apply to the value without tax
  QString principal;
  QString bonusGroup;
  QString bonusPrincipal;
};

struct TestInvoice {
  QString number = QStringLiteral("INV/0001");
  double date = 45357;  // 6 March 2024
  QString outlet = QStringLiteral("OUT1");
  int typeOfFile = 0;
  int paymentMethod = 1;
  double itemDiscount = 0;
  double extraDiscount = 0;
  QString group = QStringLiteral("G1");
  QString outletType = QStringLiteral("RETAIL");
  QString salesman = QStringLiteral("S01");
  QString warehouse = QStringLiteral("WH1");
  double totalNetValue = 0;  // tax included
  double totalTax = 0;
  std::optional<double> subTotal;  // SubTotalAmount (net of tax); blank when unset
  int termOfPayment = 0;  // days between installments
  int installments = 0;
  QString reference;
  QString subRoute;
  QString hierarchie;     // 54 characters: the market levels at 7, 25 and 43, 12 each
  QString geoHierarchie;  // 100 characters: area, depot, stock point, route, 20 each, then 20 more
  QString companyTaxCode;
  QString companyTaxNumber;
  std::vector<TestLine> lines;
};

// The header message (2238 characters) and the message of line k (0-based; 940 characters, the line
// number k + 1 at 921).
QString HeaderMessageOf(const TestInvoice& invoice);
QString LineMessageOf(const TestInvoice& invoice, int k);

// The command texts of the four steps.
QByteArray RequestCommand();
QByteArray HeaderCommand(const TestInvoice& invoice);
QByteArray LineCommand(const TestInvoice& invoice, int k);
QByteArray EndCommand();

// The commands of an invoice sent again: the header (its first 2210 characters; otherTax, when given,
// replaces the 50 characters from 1391) with the confirmation number, the gross and the PeriodCode; line
// 0 (its first 920 characters) with the extras below.
QByteArray ResentHeaderCommand(const TestInvoice& invoice, const QString& confirm, const QString& period,
                               const QString& otherTax = {});
struct ResentLineExtras {
  QString count = QStringLiteral("2");
  QString period = QStringLiteral("20240301");
  QString extraDiscount = QStringLiteral("30");
  QString gross = QStringLiteral("720");
  QString outlet = QStringLiteral("OUT1");
  QString cogsTaxExcl = QStringLiteral("270");
  QString date{};  // the invoice's own when empty
  std::optional<QString> quantity{};  // the text at 131; the line's own when unset
};
QByteArray ResentDetailCommand(const TestInvoice& invoice, const ResentLineExtras& extras = {});

// The end step's completion reply for a confirmation number: "@@SendingAllInvoice-Completed@@C/SI/" and
// seven digits.
QByteArray CompletionReply(int number);

// A station's credit note of `amount` against an invoice, as the invoice socket takes it.
struct CreditNoteToInvoice {
  double date;
  QString reference;
  QString outlet;
  QString invoiceNumber;
  QString confirmNumber;
  double amount;
  QString group;
};
QByteArray CreditNoteToInvoiceCommand(const CreditNoteToInvoice& note);

// An invoice of n lines with simple figures: line k sells k + 1 units at 10 * (k + 1).
TestInvoice InvoiceWithLines(const QString& number, int n);

}  // namespace si::invoice::testing
