#pragma once

#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "integrity/integrity_context.h"
#include "platform/wait_window.h"
#include "../reports/books_world.h"

namespace si::integrity::testing {

// The report world that reads what an outlet owes (loopback report and transaction sockets, a scripted
// call-cycle server, SiteCode "ABC", current week 2 of March 2024) with the integrity context wired into
// its tables.
class IntegrityWorld : public reports::testing::BooksWorld {
 protected:
  IntegrityWorld();

  // Runs a job to its end (virtual time moves on while it waits for an answer that never comes).
  void run(std::function<QCoro::Task<>()> job);

  QString site() const { return siteCode.trimmed(); }
  QString summaryTable() const { return QStringLiteral("ARSummaryOutlet") + site(); }
  QString cardTable() const { return QStringLiteral("DetailARCard") + site(); }
  // The texts of one column of a table, in stored order.
  QStringList column(dao::Database db, const QString& table, const QString& name);
  int rowCount(dao::Database db, const QString& table);
  // Every row of a table as "column=value" texts, for comparing a whole table before and after.
  QStringList dump(dao::Database db, const QString& table);
  // The rows of a table of a missing-data database (dump); empty when the file does not exist.
  QStringList findings(const char* database, const char* table);
  // The call-cycle server's answers to the next question: the customer found (CustomerRecord), or not.
  void answerFound();
  void answerNotFound();
  // Runs SQL on the file with a connection of its own (triggers that refuse a write).
  void rawSql(const QString& path, const char* sql);

  platform::LoggingWaitWindow wait;
  OwnElement element{ctx.lookups};
  IntegrityContext integrity{openers,     period, workingDate, siteCode, ctx.lookups,
                             OwnJobContext{openers, wait, element},
                             MissingDataFiles{f.engine, f.folder.path()}};
};

}  // namespace si::integrity::testing
