/*
 * Composes the fixed-width header and line messages a work station sends and wraps them into the
 * intake's command byte strings. FixedMessage starts as blanks and each put writes one field at a
 * 1-based position, cut or blank-padded to its width, so fields can be written in any order. The
 * resend and credit-note builders start from these messages, cut them to a prefix and replace or
 * append 20-character fields.
 */
#include "invoice_messages_builder.h"

#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::invoice::testing {

FixedMessage& FixedMessage::put(int position, int width, const QString& value) {
  // Cut before padding, so an over-long value cannot spill into the next field: "W-1" at width 20
  // becomes "W-1" followed by 17 blanks.
  const QString field = value.left(width).leftJustified(width, QLatin1Char(' '));
  // Positions are 1-based like the message layout, hence position - 1.
  text_.replace(position - 1, width, field);
  return *this;
}

FixedMessage& FixedMessage::put(int position, int width, double number) {
  // Numbers are written as text through NumberText and then placed like any other text field.
  return put(position, width, text::NumberText(number));
}

QString HeaderMessageOf(const TestInvoice& invoice) {
  // 2238 blanks; every field not put below stays blank, as an unset field does on a real station.
  FixedMessage m(2238);
  m.put(1, 20, invoice.date)
      .put(21, 20, invoice.number)
      .put(41, 20, invoice.outlet)
      .put(61, 20, invoice.outletType)
      .put(81, 20, 30)
      .put(121, 20, invoice.typeOfFile)
      .put(141, 20, invoice.salesman)
      .put(161, 20, invoice.itemDiscount)
      .put(181, 20, invoice.totalTax)
      .put(201, 20, invoice.extraDiscount)
      .put(221, 20, invoice.totalNetValue)
      .put(241, 20, invoice.paymentMethod)
      .put(261, 20, invoice.termOfPayment)
      .put(281, 20, static_cast<double>(invoice.lines.size()))
      .put(301, 20, invoice.reference)
      .put(341, 20, invoice.subRoute)
      .put(361, 54, invoice.hierarchie)
      .put(461, 50, QStringLiteral("Outlet One"))
      .put(511, 100, invoice.geoHierarchie)
      .put(931, 50, QStringLiteral("Company"))
      .put(1161, 20, invoice.companyTaxCode)
      .put(1221, 20, invoice.companyTaxNumber)
      .put(1511, 20, invoice.warehouse)
      .put(1531, 20, invoice.group)
      .put(1571, 5, invoice.installments)
      .put(2191, 20, invoice.date);
  // SubTotalAmount is written only when set; otherwise its 20 characters stay blank.
  if (invoice.subTotal) m.put(1471, 20, *invoice.subTotal);
  return m.text();
}

QString LineMessageOf(const TestInvoice& invoice, int k) {
  const TestLine& line = invoice.lines[k];
  // 940 characters, ending with the 20-character line number at 921.
  FixedMessage m(940);
  m.put(1, 20, invoice.date)
      .put(21, 20, invoice.number)
      .put(61, 20, line.item)
      .put(81, 50, QStringLiteral("Item ") + line.item)
      .put(131, 20, line.quantity)
      .put(151, 20, line.package)
      .put(171, 20, line.unitsPerPackage)
      .put(191, 20, line.price)
      .put(211, 20, line.tax)
      .put(231, 20, line.cogs)
      .put(271, 20, line.fixDiscount)
      .put(291, 20, line.bonusCode)
      .put(311, 20, line.bonusCode.isEmpty() ? QString() : QStringLiteral("BOX"))
      .put(331, 20, line.bonusQuantity)
      .put(371, 20, line.bonusCogs)
      .put(431, 20, invoice.group)
      .put(451, 20, line.principal)
      .put(471, 20, line.bonusGroup)
      .put(491, 20, line.bonusPrincipal)
      .put(571, 20, line.bonusValue)
      .put(781, 20, line.percentDiscountValue)
      .put(921, 20, k + 1);
  // A rate of 0 leaves the field blank rather than writing "0".
  if (line.percentDiscount != 0) m.put(251, 20, line.percentDiscount);
  // Up to 16 cascade rates, each 10 wide from 611: the 16th lands at 761 to 770, just before the
  // flag at 773.
  for (std::size_t d = 0; d < line.discounts.size() && d < 16; ++d) {
    m.put(611 + 10 * static_cast<int>(d), 10, line.discounts[d]);
  }
  // One character, "1" when the rates apply before tax; blank otherwise.
  if (line.discountBeforeTax) m.put(773, 1, QStringLiteral("1"));
  return m.text();
}

QByteArray RequestCommand() {
  return QByteArrayLiteral("@@RequestToSendNewInvoice@@");
}

QByteArray HeaderCommand(const TestInvoice& invoice) {
  return QByteArrayLiteral("@@SendInvoiceHeaderToSIServer@@") + text::ToWire(HeaderMessageOf(invoice));
}

QByteArray LineCommand(const TestInvoice& invoice, int k) {
  // Unlike the header command, this prefix ends with a blank, making it 32 bytes before the
  // message.
  return QByteArrayLiteral("@@SendInvoiceDetailToSIServer@@ ") + text::ToWire(LineMessageOf(invoice, k));
}

QByteArray EndCommand() {
  return QByteArrayLiteral("@@EOF-DetailInvoice@@");
}

namespace {

QString Twenty(const QString& text) {
  return text::PadRight(text, 20);
}

}  // namespace

QByteArray ResentHeaderCommand(const TestInvoice& invoice, const QString& confirm, const QString& period,
                               const QString& otherTax) {
  // The resent header keeps the first 2210 characters and appends confirmation number, a fixed
  // gross of "1234.5" and the period code, 20 characters each.
  QString header = HeaderMessageOf(invoice).left(2210);
  // Offset 1390 is 1-based position 1391, the 50 characters replaced by otherTax.
  if (!otherTax.isEmpty()) header.replace(1390, 50, text::PadRight(otherTax, 50));
  return "@@Re-SendMissedDataHeader@@" +
         text::ToWire(header + Twenty(confirm) + Twenty(QStringLiteral("1234.5")) + Twenty(period));
}

QByteArray ResentDetailCommand(const TestInvoice& invoice, const ResentLineExtras& extras) {
  // The line-number field at 921 is dropped, and the resend fields follow from 921 on.
  QString line = LineMessageOf(invoice, 0).left(920);
  // Offset 510 is position 511, where the cost excluding tax goes.
  line.replace(510, 20, Twenty(extras.cogsTaxExcl));
  if (!extras.date.isEmpty()) line.replace(0, 20, Twenty(extras.date));
  // Offset 130 is position 131, the quantity field, replaced only when extras.quantity is set.
  if (extras.quantity) line.replace(130, 20, Twenty(*extras.quantity));
  return "@@Re-SendMissedDataDetail@@" +
         text::ToWire(line + Twenty(extras.extraDiscount) + Twenty(extras.gross) + Twenty(extras.outlet) +
                      Twenty(extras.count) + Twenty(extras.period));
}

QByteArray CompletionReply(int number) {
  // Padded to seven digits: 1 gives "0000001" and 999999 gives "0999999".
  return QByteArray("@@SendingAllInvoice-Completed@@C/SI/") +
         QByteArray::number(number).rightJustified(7, '0');
}

QByteArray CreditNoteToInvoiceCommand(const CreditNoteToInvoice& note) {
  // A 1560-character record; only the fields a credit note needs are filled.
  FixedMessage record(1560);
  record.put(1, 20, note.date)
      .put(21, 20, note.reference)
      .put(41, 20, note.outlet)
      .put(121, 20, note.invoiceNumber)
      .put(281, 20, note.confirmNumber)
      .put(301, 20, note.amount)
      .put(1521, 20, note.group);
  return "@@SendCNToPayInvoiceNumber@@" + text::ToWire(record.text());
}

TestInvoice InvoiceWithLines(const QString& number, int n) {
  TestInvoice invoice;
  invoice.number = number;
  for (int k = 0; k < n; ++k) {
    TestLine line;
    line.item = QStringLiteral("ITEM%1").arg(k + 1);
    line.quantity = k + 1;
    line.price = 10.0 * (k + 1);
    invoice.lines.push_back(line);
  }
  return invoice;
}

}  // namespace si::invoice::testing
