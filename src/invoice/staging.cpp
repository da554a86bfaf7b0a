/*
 * Holds a slot's invoice in memory as its messages arrive, and copies it into the slot's two
 * staging tables. Header and line messages are parsed into intake.staged. WriteStagingTables then
 * empties each table and appends the staged rows through OpenForAppend and AppendRow, creating a
 * missing table with the invoice log layout. At start-up, ResetTempInvoiceTables rebuilds the
 * tables of slots 0 to 30 under one commit.
 */
#include "invoice/staging.h"

#include <QLoggingCategory>

#include "dao/transaction.h"
#include "database/layouts/invoice_layouts.h"
#include "database/openers.h"
#include "invoice/invoice_messages.h"
#include "invoice/table_rows.h"

namespace si::invoice {

namespace {
Q_LOGGING_CATEGORY(lcStaging, "si.invoice.staging")
constexpr int kLastResetSlot = 30;
}  // namespace

QString StagingHeaderTable(int slot) {
  return QStringLiteral("tmpInvoiceHeader") + QString::number(slot);
}

QString StagingDetailTable(int slot) {
  return QStringLiteral("tmpInvoiceDetail") + QString::number(slot);
}

void ClearTempInvoiceTables(IntakeSlot& intake) {
  intake.staged.clear();
}

dao::Status SaveInvoiceHeaderToTemp(IntakeSlot& intake, const QString& headerMessage) {
  // The clear happens before parsing, so a refused header still drops the previous header and its
  // lines.
  if (intake.staged.header) intake.staged.clear();
  auto header = ParseInvoiceHeaderMessage(headerMessage);
  if (!header.ok()) return header.error();
  // The discount is read before the parsed header is moved into the slot.
  intake.StagedExtraDiscount = header->number(QStringLiteral("TotalExtraDiscountAmount"));
  intake.staged.header = std::move(header).value();
  return {};
}

dao::Status SaveInvoiceDetailToTemp(IntakeSlot& intake, const QString& lineMessage) {
  auto line = ParseInvoiceDetailMessage(lineMessage);
  if (!line.ok()) return line.error();
  intake.staged.lines.push_back(std::move(line).value());
  return {};
}

namespace {

dao::Status ReplaceRows(dao::Database& db, const QString& table, const std::vector<const LayoutRow*>& rows,
                        dao::Status (*create)(dao::Database&, const QString&)) {
  // The table's rows are the slot's previous invoice: emptied in one statement, not walked.
  if (auto cleared = db.execute(QStringLiteral("DELETE * FROM [%1]").arg(table)); !cleared.ok()) {
    if (cleared.error().code != dao::ErrorCode::NoSuchTable) return cleared;
  }
  auto rs = OpenForAppend(db, table, [&] { return create(db, table); });
  if (!rs.ok()) return rs.error();
  // With no rows, the table is left empty, as when no header was staged. Positions are computed
  // once from the first row's layout and are used for every row.
  if (!rows.empty()) {
    const std::vector<int> positions = ColumnPositions(*rs, rows.front()->layout());
    for (const LayoutRow* row : rows) {
      // The first refused row ends the write; rows appended before it stay pending in the caller's
      // transaction.
      if (auto added = AppendRow(*rs, positions, *row); !added.ok()) return added;
    }
  }
  rs->close();
  return {};
}

}  // namespace

dao::Status WriteStagingTables(dao::Database& summaryDb, int slot, const StagedInvoice& staged) {
  std::vector<const LayoutRow*> header;
  // The header table receives either zero rows or one row.
  if (staged.header) header.push_back(&*staged.header);
  if (auto s =
          ReplaceRows(summaryDb, StagingHeaderTable(slot), header, &database::CreateInvoiceHeaderLogTable);
      !s.ok()) {
    return s;
  }
  std::vector<const LayoutRow*> lines;
  for (const LayoutRow& line : staged.lines) lines.push_back(&line);
  // The detail table is written only after the header table succeeded.
  return ReplaceRows(summaryDb, StagingDetailTable(slot), lines, &database::CreateInvoiceDetailLogTable);
}

void ResetTempInvoiceTables(database::FileOpeners& openers, int slot) {
  auto opened = openers.OpenFileKartuPiutangInv(slot);
  if (!opened.ok()) {
    qCWarning(lcStaging) << "staging tables not reset:" << opened.error().description;
    return;
  }
  dao::Database db = *opened;
  // One commit for the 62 tables; each drop and create on its own may fail without stopping the rest.
  auto tx = db.beginTransaction();
  // Slots 0 to 30 inclusive give 31 slots, each with 2 tables, so 62 tables.
  for (int n = 0; n <= kLastResetSlot; ++n) {
    (void)db.dropTable(StagingHeaderTable(n));
    (void)database::CreateInvoiceHeaderLogTable(db, StagingHeaderTable(n));
    (void)db.dropTable(StagingDetailTable(n));
    (void)database::CreateInvoiceDetailLogTable(db, StagingDetailTable(n));
  }
  if (tx.ok()) {
    if (auto committed = tx->commit(); !committed.ok()) {
      qCWarning(lcStaging) << "staging tables not reset:" << committed.error().description;
    }
  }
}

}  // namespace si::invoice
