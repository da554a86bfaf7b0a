/*
 * Books a returned quantity sent on a transaction slot and answers with a confirmation number.
 * SaveCallCycle cuts the record from the command into the slot's ReceiveBuffer, parses it and
 * hands it to BookReturn, which books it and draws the next number inside one transaction on the
 * slot's file. Every outcome clears the buffer and sends a reply. Only a booked return sets
 * CurrentConfirmNumber; a failure leaves its text in LastErrorText.
 */
#include "invoice/return_booking.h"

#include <QLoggingCategory>

#include "dao/transaction.h"
#include "database/confirm_numbers.h"
#include "invoice/item_cost_records.h"
#include "net/connection.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "text/cp1252.h"

namespace si::invoice {

namespace {

Q_LOGGING_CATEGORY(lcReturns, "si.invoice.returns")

constexpr qsizetype kRecordStart = 23;  // the record follows the token and five skipped characters

// The booking and its number, committed together; 0 when nothing was booked.
dao::Result<int> BookReturn(InvoiceContext& ctx, int slot, const InvoiceReturnRecord& record) {
  auto summary = ctx.openers.OpenFileKartuPiutang(slot);
  if (!summary.ok()) return summary.error();
  dao::Database db = *summary;
  // The commit below is reached only after both the booking and the number have succeeded.
  auto tx = db.beginTransaction();
  if (!tx.ok()) return tx.error();
  auto booked = SaveInvoiceReturn(db, ctx.siteSuffix(), record);
  if (!booked.ok()) return booked.error();
  // SaveInvoiceReturn yields false when no cost record took the return: no number is drawn and
  // nothing is committed.
  if (!*booked) return 0;
  auto number = database::NextConfirmNumber(db, ctx.siteSuffix(), ctx.workingDate);
  if (!number.ok()) return number.error();
  if (auto committed = tx->commit(); !committed.ok()) return committed.error();
  return number;
}

}  // namespace

QCoro::Task<> SaveCallCycle(InvoiceContext& ctx, net::ConnRef conn, QByteArray command) {
  auto& state = conn.as<net::TransactionSlotState>();
  // The record starts at index 23; for example, a 30-byte command leaves 7 bytes.
  state.ReceiveBuffer = command.mid(kRecordStart);
  const InvoiceReturnRecord record = ParseInvoiceReturnRecord(text::FromWire(state.ReceiveBuffer));
  const auto booked = BookReturn(ctx, conn.slot(), record);
  int number = 0;
  // An error and an empty booking both keep number at 0, so the reply still goes out, carrying
  // ConfirmNumberText(0).
  if (!booked.ok()) {
    state.LastErrorText = booked.error().description;
    qCWarning(lcReturns) << "transaction slot" << conn.slot() << "return of" << record.invoiceNumber
                         << record.itemCode << "not booked:" << booked.error().description;
  } else if (*booked == 0) {
    qCInfo(lcReturns) << "transaction slot" << conn.slot() << "return of" << record.invoiceNumber
                      << record.itemCode << "matches no cost record";
  } else {
    number = *booked;
    state.CurrentConfirmNumber = static_cast<float>(number);
  }
  // The buffer is emptied before the reply is awaited, so the next command on the slot finds it
  // empty.
  state.ReceiveBuffer.clear();
  const QByteArray reply = QByteArrayLiteral("@@SendingInvoiceNumberForReturn-Accepted@@") +
                           text::ToWire(database::ConfirmNumberText(number));
  const auto period = conn.connection().env().timings.shortReplyPeriod;
  co_await net::acknowledgedSend(conn, reply, net::ReplyPolicy(conn, period));
}

}  // namespace si::invoice
