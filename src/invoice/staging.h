#pragma once

#include <QString>

#include "dao/database.h"
#include "dao/result.h"
#include "invoice/intake_slot.h"

namespace si::database {
class FileOpeners;
}

// Staging of an invoice per transaction slot: the header and the lines as they arrive, and the
// slot's staging tables tmpInvoiceHeader<slot> and tmpInvoiceDetail<slot> in SvrSumSI.
namespace si::invoice {

QString StagingHeaderTable(int slot);  // "tmpInvoiceHeader7"
QString StagingDetailTable(int slot);  // "tmpInvoiceDetail7"

// A new invoice: the staged header and lines are dropped.
void ClearTempInvoiceTables(IntakeSlot& intake);

// Stages the header message. A header already staged goes, and the lines staged with it; lines
// staged without a header stay. On a refused value nothing new is staged and the error is returned
// (the previous header and its lines are gone all the same).
dao::Status SaveInvoiceHeaderToTemp(IntakeSlot& intake, const QString& headerMessage);

// Stages one line message after the lines staged so far (also without a header).
dao::Status SaveInvoiceDetailToTemp(IntakeSlot& intake, const QString& lineMessage);

// Replaces the rows of the slot's two staging tables by the staged invoice, creating a table that is
// missing. Run inside the posting's transaction.
dao::Status WriteStagingTables(dao::Database& summaryDb, int slot, const StagedInvoice& staged);

// At start-up: drops and re-creates the staging tables of slots 0 to 30 in SvrSumSI, opened through
// the transaction family's work handle of `slot`. Each failure is ignored (a missing table is simply
// created); only a failing open of the file ends it early.
void ResetTempInvoiceTables(database::FileOpeners& openers, int slot);

}  // namespace si::invoice
