#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "dao/database.h"
#include "gl/audit_run.h"
#include "gl/gl_stand_in.h"
#include "platform/settings_store.h"
#include "support/database_fixture.h"
#include "support/gl_files_writer.h"

namespace si::gl::testing {

// A program folder with the yearly history file of 2026 holding the invoice logs of period 2026-03
// week 01, and a GL server's folder written by the GL files writer and registered as
// "ServerGLLocation". Accounts: slot k of every mapping is account 110k, department "01".
struct AuditWorld {
  AuditWorld();

  // A detail line and, once per document, its header (warehouse G1, credit, no tax reference).
  void line(const QString& document, const QString& item, double price, double cogs = 0, int number = 0);
  void header(const QString& document, double netValue, double grossSales, double cogs,
              double extraDiscount = 0, double tax = 0, double subTotal = 0);
  // A general mapping of the type in every warehouse with accounts 1101..1109.
  void mapEverything(qint16 type = 13);
  void journal(const QString& document, int slot, double amount, const QString& item);
  // The AR and SALES journal lines of an item sold without tax or discount.
  void sale(const QString& document, double amount, const QString& item) {
    journal(document, 1, amount, item);
    journal(document, 2, amount, item);
  }
  // Whether the GL history file can be opened alone (no handle of the run is left open).
  bool glHistoryClosed();
  // Removes the detail log (a period without a log).
  void dropDetailLog();
  // Both logs made again as an older installation made them: without the tax-invoice reference, the
  // customer's tax name, the gross sales and the lines' percent-discount amounts.
  void olderLogs();

  AuditEnd run(std::chrono::milliseconds slice = std::chrono::milliseconds(0));

  test::DatabaseFixture f;
  platform::SettingsStore settings{f.folder.path()};
  test::TempProgramFolder glDir;
  std::unique_ptr<test::GLFilesWriter> gl;
  dao::Database history;
  AuditOutput out;
  AuditPeriod period{QStringLiteral("2026"), QStringLiteral("03"), QStringLiteral("01")};
  int passes = 0;
  std::function<void(AuditRun&)> onPass;
  int nextLine = 1;
  bool older = false;
};

// Runs a task through the event loop to its end.
AuditEnd FinishRun(QCoro::Task<AuditEnd> task);

}  // namespace si::gl::testing
