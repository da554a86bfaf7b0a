/*
 * Builds the AuditWorld: a 2026 history file holding freshly made invoice detail and header log
 * tables, a GL folder with month 03's journal, and that folder registered in the settings. Its
 * helpers add log rows, mappings and journal lines, and run drives an AuditRun through its
 * comparison to the end. Runs are coroutines finished by pumping the event loop; each pause of a
 * run counts a pass and, when set, calls onPass with the run. run snapshots the GL files first and
 * expects them unchanged afterwards.
 */
#include "gl/audit_world.h"

#include <gtest/gtest.h>

#include "dao/recordset.h"
#include "dao/workspace.h"
#include "platform/system_library.h"
#include "database/layouts/invoice_layouts.h"
#include "database/openers.h"
#include "gl/events_pass.h"
#include "support/event_pump.h"

namespace si::gl::testing {

namespace {

// Every helper that reads or writes the logs goes through these two table names.
const QString kDetail = QStringLiteral("InvoiceDetailsLogFilePeriod20260301ABC");
const QString kHeader = QStringLiteral("InvoiceHeaderLogFilePeriod20260301ABC");

// The task is taken by value and the output pointer is a parameter, so both live in the coroutine
// frame while the pump runs it.
QCoro::Task<> Store(QCoro::Task<AuditEnd> task, std::optional<AuditEnd>* out) {
  *out = co_await std::move(task);
}

}  // namespace

// If the pump gives up before the task ends, the failed EXPECT is recorded and Stopped is returned
// in place of a result.
AuditEnd FinishRun(QCoro::Task<AuditEnd> task) {
  std::optional<AuditEnd> end;
  auto done = Store(std::move(task), &end);
  EXPECT_TRUE(test::PumpUntil([&] { return end.has_value(); }));
  return end.value_or(AuditEnd::Stopped);
}

AuditWorld::AuditWorld() {
  database::DataFile file = database::FileOpeners::SvTrnSI(QStringLiteral("2026"));
  // makeFolder lets the open create the program folder that holds the yearly history file.
  file.makeFolder = true;
  auto opened = f.protocol->Open(file, database::OpenOptions{});
  // EXPECT is used because a constructor cannot use ASSERT_*, and history is only set when the
  // open succeeded.
  EXPECT_TRUE(opened.ok()) << opened.error().description.toStdString();
  if (opened.ok()) history = *opened;
  EXPECT_TRUE(database::CreateInvoiceDetailLogTable(history, kDetail).ok());
  EXPECT_TRUE(database::CreateInvoiceHeaderLogTable(history, kHeader).ok());
  gl = std::make_unique<test::GLFilesWriter>(glDir.path());
  // The journal is made for month 03, the same month as the world's period.
  gl->createJournal(QStringLiteral("03"));
  // Registering the writer's program file in the settings is what lets the audit find the GL
  // folder.
  test::GLFilesWriter::Register(settings, gl->programFile());
}

void AuditWorld::line(const QString& document, const QString& item, double price, double cogs, int number) {
  auto rs = history.openRecordset(kDetail);
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->addNew().ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("InvoiceNumber"), dao::Value::text(document)).ok());
  // A zero number takes the next value of one counter shared by all documents, starting at 1; a
  // nonzero number is stored as given and does not advance the counter.
  ASSERT_TRUE(rs->setValue(QStringLiteral("NoUrut"), dao::Value::single(number ? number : nextLine++)).ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("ItemCode"), dao::Value::text(item)).ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("GroupProduct"), dao::Value::text(QStringLiteral("P"))).ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("PrincipalCode"), dao::Value::text(QStringLiteral("R"))).ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("OrderQty"), dao::Value::dbl(1)).ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("PriceSet"), dao::Value::dbl(price)).ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("PriceTax"), dao::Value::dbl(0)).ok());
  ASSERT_TRUE(rs->setValue(QStringLiteral("COGS"), dao::Value::dbl(cogs)).ok());
  ASSERT_TRUE(rs->update().ok());
  rs->close();
}

// Every header is written as warehouse G1 with payment method 2 and no item discount; only the
// amounts are chosen by the caller.
void AuditWorld::header(const QString& document, double netValue, double grossSales, double cogs,
                        double extraDiscount, double tax, double subTotal) {
  auto rs = history.openRecordset(kHeader);
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->addNew().ok());
  const std::pair<const char*, dao::Value> values[] = {
      {"NumberInvoice", dao::Value::text(document)},
      {"WareHouseCode", dao::Value::text(QStringLiteral("G1"))},
      {"PaymentMethod", dao::Value::integer(2)},
      {"TotalNetValue", dao::Value::dbl(netValue)},
      {"TotalCOGS", dao::Value::dbl(cogs)},
      {"TotalExtraDiscountAmount", dao::Value::dbl(extraDiscount)},
      {"TotalTaxAmount", dao::Value::dbl(tax)},
      {"SubTotalAmount", dao::Value::dbl(subTotal)},
      {"TotalItemDiscountAmount", dao::Value::dbl(0)}};
  for (const auto& [name, value] : values) ASSERT_TRUE(rs->setValue(QLatin1String(name), value).ok()) << name;
  // GrossSales is written only while older is false, since the header table made by olderLogs has
  // no such column.
  if (!older) {
    ASSERT_TRUE(rs->setValue(QStringLiteral("GrossSales"), dao::Value::dbl(grossSales)).ok());
  }
  ASSERT_TRUE(rs->update().ok());
  rs->close();
}

// Drops both logs and makes them again from the current layouts minus the listed columns and any
// index on them, then sets older for header. Rows added before the call go with the dropped
// tables.
void AuditWorld::olderLogs() {
  const auto without = [](const database::TableLayout& current, const QStringList& late) {
    database::TableLayout layout;
    for (const database::FieldDef& field : current.fields) {
      if (!late.contains(field.name)) layout.fields.push_back(field);
    }
    for (const database::IndexDef& index : current.indexes) {
      if (!late.contains(index.column)) layout.indexes.push_back(index);
    }
    return layout;
  };
  ASSERT_TRUE(history.dropTable(kHeader).ok());
  ASSERT_TRUE(history.dropTable(kDetail).ok());
  ASSERT_TRUE(database::CreateTable(history, kHeader,
                                    without(database::InvoiceHeaderLayout(),
                                            {"RefTaxInvCode", "RefTaxInvNumber", "CustTaxName", "GrossSales"}))
                  .ok());
  ASSERT_TRUE(
      database::CreateTable(history, kDetail, without(database::InvoiceDetailLayout(), {"PersenDiscountValue"})).ok());
  older = true;
}

void AuditWorld::mapEverything(qint16 type) {
  MappingRow row;
  row.type = type;
  // Every one of the kMappingSlots slots gets an account counting up from 1101, department 01 and
  // journal SJ, but only 1101 is added to the chart of accounts.
  for (int i = 0; i < kMappingSlots; ++i) {
    row.account[i] = QString::number(1101 + i);
    row.dept[i] = QStringLiteral("01");
    row.journal[i] = QStringLiteral("SJ");
  }
  gl->addMapping(row);
  gl->addChartAccount(QStringLiteral("1101"), QStringLiteral("01"));
}

void AuditWorld::journal(const QString& document, int slot, double amount, const QString& item) {
  // Slot k posts to account 1100 + k, so slot 1 is 1101 and slot 2 is 1102, the accounts of
  // mapping slots 0 and 1; the description is the item followed by " journal".
  gl->addJournal(QStringLiteral("03"), JournalLine{document, QString::number(1100 + slot), QStringLiteral("01"),
                                                   item + QStringLiteral(" journal"), amount});
}

bool AuditWorld::glHistoryClosed() {
  // Opening the file exclusively succeeds only when no other handle to it is open; the probe
  // handle is closed straight away.
  auto alone = f.engine.defaultWorkspace().openDatabase(gl->paths().history(QStringLiteral("2026")),
                                                        dao::OpenMode::Exclusive,
                                                        platform::PasswordPieces::Build().localPasswordDao360);
  if (!alone.ok()) return false;
  alone->close();
  return true;
}

void AuditWorld::dropDetailLog() {
  ASSERT_TRUE(history.dropTable(kDetail).ok());
}

AuditEnd AuditWorld::run(std::chrono::milliseconds slice) {
  // The snapshot is what unchanged() compares against after the run.
  gl->snapshot();
  AuditRun* running = nullptr;
  AuditRunContext ctx{*f.protocol, settings, f.prompter,
                      [this, &running]() -> QCoro::Task<> {
                        ++passes;
                        if (onPass) onPass(*running);
                        return LetEventsRun();
                      },
                      slice, {}};
  AuditRun audit(ctx, period, out);
  running = &audit;
  const AuditEnd end = FinishRun(audit.CompareInvoiceLogWithGL());
  EXPECT_TRUE(gl->unchanged()) << "the GL files are only read";
  return end;
}

}  // namespace si::gl::testing
