#pragma once

// One week's invoice logs as the schema and support-file benchmarks write them.

#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "database/layouts/invoice_layouts.h"
#include "measure.h"

namespace si::bench {

using NamedTexts = std::vector<std::pair<const char*, QString>>;
using NamedNumbers = std::vector<std::pair<const char*, double>>;

// Creates week w's header and detail logs and fills them in one transaction: `invoices` headers numbered
// "W<w>-<i>" with `headerTexts`, each with `lines` detail lines valued by `lineValues(k)`.
inline void WriteWeekLogs(dao::Database& db, const QString& header, const QString& detail, int w,
                          int invoices, int lines, const NamedTexts& headerTexts,
                          const std::function<NamedNumbers(int k)>& lineValues) {
  auto tx = db.beginTransaction();
  Check(tx, "begin");
  Check(database::CreateInvoiceHeaderLogTable(db, header), "header");
  Check(database::CreateInvoiceDetailLogTable(db, detail), "detail");
  auto headers = db.openRecordset(header);
  auto details = db.openRecordset(detail);
  Check(headers, "open");
  Check(details, "open");
  for (int i = 0; i < invoices; ++i) {
    const dao::Value number = dao::Value::text(QStringLiteral("W%1-%2").arg(w).arg(i));
    Check(headers->addNew(), "add");
    Check(headers->setValue(QStringLiteral("NumberInvoice"), number), "set");
    for (const auto& [name, text] : headerTexts) {
      Check(headers->setValue(QLatin1String(name), dao::Value::text(text)), "set");
    }
    Check(headers->update(), "update");
    for (int k = 0; k < lines; ++k) {
      Check(details->addNew(), "add");
      Check(details->setValue(QStringLiteral("InvoiceNumber"), number), "set");
      for (const auto& [name, value] : lineValues(k)) {
        Check(details->setValue(QLatin1String(name), dao::Value::dbl(value)), "set");
      }
      Check(details->update(), "update");
    }
  }
  headers->close();
  details->close();
  Check(tx->commit(), "commit");
}

}  // namespace si::bench
