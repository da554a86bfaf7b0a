/*
 * Shared helpers for the books tests. Fixed-width note messages are built and sent over the
 * invoice socket. AR card and summary rows are read into CardLine values. expectOwes checks one
 * group's balance three ways: card rows, summary rows and the module-test reply. Digits turns
 * doubles into 17-significant-digit text, so the equality checks see binary residue that rounding
 * would hide.
 */
#include "books_world.h"

#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "invoice/invoice_messages_builder.h"
#include "invoice/wire_fixture.h"
#include "reports/ar_reports.h"
#include "text/cp1252.h"
#include "text/money.h"
#include "text/number_text.h"

namespace si::reports::testing {

// For example, 0.1 + 0.2 prints as 0.30000000000000004 and 0.3 as 0.29999999999999999, so the two
// compare unequal.
std::string Digits(double x) {
  return QString::number(x, 'g', 17).toStdString();
}

QByteArray BooksWorld::onInvoice(const QByteArray& command) {
  auto client = invoiceClient();
  // Returns a marker reply when no connection is made, so the caller's prefix check fails instead
  // of crashing.
  return client ? invoice::testing::Exchange(*client, command) : QByteArray("<no connection>");
}

QByteArray BooksWorld::savePending(const QString& outlet, const QString& reference, const QString& number,
                                   const QString& group, double amount) {
  // Fields sit at 1-based offsets, each 20 wide. Only the ones set here are filled: date,
  // reference, outlet, invoice number, its confirm number, amount and group at 1521.
  invoice::testing::FixedMessage note(1560);
  note.put(1, 20, workingDate)
      .put(21, 20, reference)
      .put(41, 20, outlet)
      .put(121, 20, number)
      .put(281, 20, confirmNumberOf(number))
      .put(301, 20, amount)
      .put(1521, 20, group);
  // The prefix asks the server to hold a note-to-invoice as pending rather than apply it.
  return onInvoice("@@SaveToPendingAR@@SendCNToPayInvoiceNumber@@" + text::ToWire(note.text()));
}

QByteArray BooksWorld::applyPending(const QString& outlet, const QString& reference, const QString& number,
                                    double amount) {
  // The pending note is found by outlet, reference and the invoice's confirm number. The invoice
  // number also goes at 301.
  invoice::testing::FixedMessage apply(400);
  apply.put(1, 20, outlet)
      .put(21, 20, reference)
      .put(41, 20, confirmNumberOf(number))
      .put(61, 20, amount)
      .put(121, 20, workingDate)
      .put(301, 20, number);
  return onInvoice("@@SendCNToUpdateAR@@" + text::ToWire(apply.text()));
}

QByteArray BooksWorld::directNote(const QString& outlet, const QString& number, const QString& group,
                                  double amount, const QString& reference) {
  // The group is written twice, at 21 and 381. The reference defaults to "DN-" plus the invoice
  // number.
  invoice::testing::FixedMessage note(400);
  note.put(1, 20, outlet)
      .put(21, 20, group)
      .put(41, 20, confirmNumberOf(number))
      .put(61, 20, amount)
      .put(101, 20, reference.isEmpty() ? QStringLiteral("DN-") + number : reference)
      .put(121, 20, workingDate)
      .put(301, 20, number)
      .put(381, 20, group);
  return onInvoice("@@SendCNDirectToUpdateAR@@" + text::ToWire(note.text()));
}

std::vector<CardLine> BooksWorld::read(dao::Database db, const QString& table, const QString& outletColumn,
                                       const QString& groupColumn, const QString& outlet) {
  std::vector<CardLine> lines;
  dao::Query query(table);
  // The filter's column is given as {0} and supplied through column(outletColumn), so one reader
  // serves tables keyed by CustomerCode or OutletCode.
  query.where("{0} = ?", {dao::Value::text(outlet)});
  (void)query.column(outletColumn);
  auto rs = db.openRecordset(query, dao::RecordsetType::Snapshot);
  for (; rs.ok() && !rs->eof(); (void)rs->moveNext()) {
    CardLine line;
    line.kind = static_cast<int>(NumberOf(*rs, QStringLiteral("TypeOfTRN")));
    // Both number columns are tried. If a row has both, NumberInv, read last, wins.
    for (const char* name : {"NumberTRN", "NumberInv"}) {
      const auto number = rs->value(QString::fromLatin1(name));
      if (number.ok()) line.number = number->toTextOr();
    }
    // An empty groupColumn leaves the group empty. The archive reader passes none.
    if (!groupColumn.isEmpty()) line.group = rs->value(groupColumn)->toTextOr().trimmed();
    const char* names[5] = {"SalesAmount", "TaxAmount", "PaymentAmount", "CreditNoteAmount",
                            "DebetNoteAmount"};
    // The order is sales, tax, payment, credit note and debit note. Tests index these, for example
    // amounts[3] for credit.
    for (std::size_t i = 0; i < 5; ++i) line.amounts[i] = NumberOf(*rs, QString::fromLatin1(names[i]));
    lines.push_back(line);
  }
  return lines;
}

std::vector<CardLine> BooksWorld::card(const QString& outlet) {
  return read(summary(), ARCardTable(siteCode.trimmed()), QStringLiteral("CustomerCode"),
              QStringLiteral("GroupProduct"), outlet);
}

std::vector<CardLine> BooksWorld::summaryRows(const QString& outlet) {
  return read(summary(), ar::ARSummaryTableName(siteCode.trimmed()), QStringLiteral("OutletCode"),
              QStringLiteral("GroupProductCode"), outlet);
}

double BooksWorld::cardOwes(const QString& outlet, const QString& group) {
  double owed = 0;
  for (const CardLine& line : card(outlet)) {
    // Only kinds 9 and 16 count as invoice rows, and only in the asked group. The sum is rounded
    // to the cent once, after adding.
    if ((line.kind == 9 || line.kind == 16) && line.group == group) owed += line.owes();
  }
  return text::Cents(owed);
}

double BooksWorld::summaryOwes(const QString& outlet, const QString& group) {
  double owed = 0;
  for (const CardLine& line : summaryRows(outlet)) {
    // Every summary row of the group counts, whatever its kind.
    if (line.group == group) owed += line.owes();
  }
  return text::Cents(owed);
}

std::string BooksWorld::moduleTest(const QString& outlet, const QString& group) {
  return text::FromWire(onInvoice(text::ToWire(QStringLiteral("@@TestModule@@") + Pad(outlet) + Pad(group))))
      .toStdString();
}

void BooksWorld::expectOwes(const QString& outlet, const QString& group, double owed) {
  SCOPED_TRACE(::testing::Message() << "group " << group.toStdString());
  EXPECT_EQ(Digits(cardOwes(outlet, group)), Digits(owed)) << "card";
  EXPECT_EQ(Digits(summaryOwes(outlet, group)), Digits(owed)) << "summary";
  // The module-test reply must carry the amount as NumberTextTrimmed renders it, so a stray
  // fraction shows as a text mismatch.
  EXPECT_EQ(moduleTest(outlet, group), "@@SIModule-Exists@@" + text::NumberTextTrimmed(owed).toStdString());
}

void BooksWorld::expectGroupsOwe(const QString& outlet, const std::vector<std::pair<QString, double>>& owed) {
  double total = 0;
  for (const auto& [group, amount] : owed) {
    expectOwes(outlet, group, amount);
    total += amount;
  }
  // The totals over the whole card and summary, in any group, must equal the sum of the listed
  // groups. This catches a balance left in a group the caller did not list.
  double onCard = 0;
  for (const CardLine& line : card(outlet)) {
    if (line.kind == 9 || line.kind == 16) onCard += line.owes();
  }
  double inSummary = 0;
  for (const CardLine& line : summaryRows(outlet)) inSummary += line.owes();
  EXPECT_EQ(Digits(text::Cents(onCard)), Digits(total)) << "the outlet's whole card";
  EXPECT_EQ(Digits(text::Cents(inSummary)), Digits(total)) << "the outlet's whole summary";
}

}  // namespace si::reports::testing
