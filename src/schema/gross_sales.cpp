/*
 * Recomputes, from the detail lines, a GrossSales value for each invoice in the header logs of a
 * history database, and records completion in the ReCalcID marker table. RecalculateGrossSales
 * checks the marker, then hands each header log and its period's detail log to
 * RecalculateHeaderLog. That step brings the detail log to the current layout, then in one
 * transaction adds GrossSales when missing and writes each invoice's total from InvoiceGrossSales.
 * On the way, lines whose stored percent-discount amount is 0 get one from LineDiscountAmount.
 * AddGrossSalesToHeaderLog runs the same per-log step for one log.
 */
#include "schema/gross_sales.h"

#include <vector>

#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "dao/transaction.h"
#include "database/layouts/log_layouts.h"
#include "platform/wait_window.h"
#include "schema/log.h"
#include "schema/members.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::schema {

namespace {

// A header log and its detail log share the eight-character period code after these prefixes:
// header "InvoiceHeaderLogFilePeriod" + "AB123456" pairs with
// "InvoiceDetailsLogFilePeriodAB123456" plus the site suffix; characters after the eight are
// ignored.
const QString kHeaderPrefix = QStringLiteral("InvoiceHeaderLogFilePeriod");
const QString kDetailPrefix = QStringLiteral("InvoiceDetailsLogFilePeriod");
constexpr int kPeriodCodeLength = 8;

double Round2(double x) {
  return text::RoundHalfEven(x, 2);
}

// A number of the current row: Null, an unreadable value or a column the log lacks count 0.
double Number(const dao::Recordset& rs, const QString& name) {
  dao::Result<dao::Value> v = rs.value(name);
  return v ? v->toDoubleOr(0) : 0;
}

// A method flag: a column the log lacks counts as 0, a flag without a value as set.
bool Flag(const dao::Recordset& rs, const QString& name) {
  dao::Result<dao::Value> v = rs.value(name);
  if (!v) return false;
  if (v->isNull()) return true;
  return v->toDoubleOr(0) != 0;
}

// Divisor that takes tax out of a price: PriceTax 10 gives 1.1, so a price of 110 becomes 100.
double TaxDivisor(double priceTax) {
  return (100 + priceTax) / 100;
}

// The columns a line is read for; "Disc1" to "Disc16" are made once, not for every line.
struct LineColumns {
  QString disc[16];
  std::vector<QString> read;
  LineColumns() {
    read = {QStringLiteral("OrderQty"),
            QStringLiteral("PriceSet"),
            QStringLiteral("PriceTax"),
            QStringLiteral("PersenDiscountValue"),
            QStringLiteral("DiscountBeforeTaxMethod"),
            QStringLiteral("IncrementalMethod"),
            QStringLiteral("PersenDiscount"),
            QStringLiteral("BonusValue")};
    // The sixteen discount names follow the eight fixed ones, so read holds 24 names in this
    // order.
    for (int k = 0; k < 16; ++k) {
      disc[k] = QStringLiteral("Disc") + QString::number(k + 1);
      read.push_back(disc[k]);
    }
  }
};

const LineColumns& Columns() {
  static const LineColumns columns;
  return columns;
}

// Of the columns a line is read for, those the detail log has: an older log lacks some, and they
// count as 0. Reading only these, a line costs a third of its 56 columns.
dao::Result<std::vector<QString>> LineFieldsOf(dao::Database& history, const QString& detailTable) {
  // A missing detail table returns the tableDef error; the kept names stay in the order of
  // Columns().read.
  dao::Result<dao::TableDef> def = history.tableDef(detailTable);
  if (!def) return def.error();
  std::vector<QString> fields;
  for (const QString& name : Columns().read)
    if (def->field(name)) fields.push_back(name);
  return fields;
}

// Only the first row counts, and only a ReCalcID of exactly 1 marks the file; a missing table, an
// empty one or any other value reads as unmarked.
dao::Result<bool> IsMarked(dao::Database& history) {
  dao::Result<bool> exists = history.tableExists(database::kReCalcIDTable);
  if (!exists) return exists.error();
  if (!*exists) return false;
  dao::Result<dao::Recordset> marker = history.openRecordset(database::kReCalcIDTable);
  if (!marker) return marker.error();
  if (marker->eof()) return false;
  dao::Result<dao::Value> value = marker->value(QStringLiteral("ReCalcID"));
  const bool marked = value && value->toDoubleOr(0) == 1;
  marker->close();
  return marked;
}

dao::Status WriteMarker(dao::Database& history, const RecalculationRun& run) {
  // Table creation, the row and its three values go into one transaction; an existing row is
  // edited rather than a second one added.
  dao::Result<dao::Transaction> tx = history.beginTransaction();
  if (!tx) return tx.error();
  dao::Result<bool> exists = history.tableExists(database::kReCalcIDTable);
  if (!exists) return exists.error();
  if (!*exists) {
    if (dao::Status s = database::CreateReCalcIDTable(history, database::kReCalcIDTable); !s) return s;
  }
  dao::Result<dao::Recordset> marker = history.openRecordset(database::kReCalcIDTable);
  if (!marker) return marker.error();
  if (marker->eof()) {
    if (dao::Status s = marker->addNew(); !s) return s;
  } else {
    // A row marked already (a forced run) keeps the date and time of the first run.
    dao::Result<dao::Value> value = marker->value(QStringLiteral("ReCalcID"));
    if (value && value->toDoubleOr(0) != 0) return tx->commit();
    if (dao::Status s = marker->edit(); !s) return s;
  }
  // ReCalcID 1 is what IsMarked looks for; the date and the time are both stored as date values
  // taken from the run.
  for (const auto& [name, value] :
       {std::pair{QStringLiteral("ReCalcID"), dao::Value::integer(1)},
        std::pair{QStringLiteral("ReCalcDate"), dao::Value::date(run.workingDate)},
        std::pair{QStringLiteral("ReCalcTime"), dao::Value::date(run.timeOfDay)}}) {
    if (dao::Status s = marker->setValue(name, value); !s) return s;
  }
  if (dao::Status s = marker->update(); !s) return s;
  return tx->commit();
}

// One invoice: its gross sales from its lines, and the percent-discount amount of lines without one.
dao::Result<double> InvoiceGrossSales(dao::Database& history, const QString& detailTable,
                                      const std::vector<QString>& lineFields, const QString& number) {
  // Selects only the line columns the log has, matched on the trimmed invoice number; the lines
  // are edited through this Dynaset below.
  dao::Result<dao::Recordset> lines = history.openRecordset(
      dao::Query(detailTable).where("InvoiceNumber = ?", {dao::Value::text(number)}).select(lineFields),
      dao::RecordsetType::Dynaset);
  if (!lines) return lines.error();
  double gross = 0;
  while (!lines->eof()) {
    LineDiscount line;
    line.orderQty = Number(*lines, QStringLiteral("OrderQty"));
    line.priceSet = Number(*lines, QStringLiteral("PriceSet"));
    line.priceTax = Number(*lines, QStringLiteral("PriceTax"));
    // Line value without tax, rounded per line: PriceSet 110, PriceTax 10 and OrderQty 3 give 110
    // / 1.1 × 3 = 300.00.
    gross += Round2(text::SafeDivide(line.priceSet, TaxDivisor(line.priceTax)) * line.orderQty);

    dao::Result<dao::Value> stored = lines->value(QStringLiteral("PersenDiscountValue"));
    // Only a stored amount of exactly 0 is recomputed. A Null, a missing column or an unreadable
    // value (read as 1 here) leaves the line alone, and a computed 0 is not written.
    if (stored && !stored->isNull() && stored->toDoubleOr(1) == 0) {
      line.discountBeforeTax = Flag(*lines, QStringLiteral("DiscountBeforeTaxMethod"));
      line.incremental = Flag(*lines, QStringLiteral("IncrementalMethod"));
      line.persenDiscount = Number(*lines, QStringLiteral("PersenDiscount"));
      for (int k = 0; k < 16; ++k) line.disc[k] = Number(*lines, Columns().disc[k]);
      const double amount = LineDiscountAmount(line);
      if (amount != 0) {
        if (dao::Status s = lines->edit(); !s) return s.error();
        if (dao::Status s = lines->setValue(QStringLiteral("PersenDiscountValue"), dao::Value::dbl(amount));
            !s)
          return s.error();
        if (dao::Status s = lines->update(); !s) return s.error();
      }
    }
    // Bonus goods count for every line and are added unrounded; the whole sum is rounded once at
    // the end.
    gross += Number(*lines, QStringLiteral("BonusValue"));
    if (dao::Status s = lines->moveNext(); !s) return s.error();
  }
  lines->close();
  return Round2(gross);
}

// The week's lines at the current layout before its gross sales are worked out: a line without its
// discount columns yet gets no percent-discount amount, and once the header log has GrossSales nothing
// works that amount out again.
dao::Status KeepLinesCurrent(dao::Database& history, const QString& detailTable) {
  // Only detail (non-header) members run; each upgrade's outcome is ignored, and only an error
  // stops the walk.
  for (const PeriodLogMember& m : PeriodLogMembersBeforeRecalculation()) {
    if (m.header) continue;
    dao::Result<UpgradeOutcome> outcome = RunUpgrade(history, detailTable, m.member);
    if (!outcome) return outcome.error();
  }
  return {};
}

// How one header log's recalculation ended when nothing failed on the way.
struct HeaderLogRun {
  bool recalculated = false;
  dao::Status refused;  // the change the header log or its lines refused: the log is left as it was
};

// One header log, in one transaction. Not recalculated without its detail log or when a change was
// refused.
dao::Result<HeaderLogRun> RecalculateHeaderLog(dao::Database& history, const QString& headerTable,
                                               const QString& detailTable) {
  dao::Result<bool> hasDetail = history.tableExists(detailTable);
  if (!hasDetail) return hasDetail.error();
  // With no detail log the result is empty, neither recalculated nor refused, so callers carry on.
  if (!*hasDetail) {
    qCWarning(lcSchema).noquote() << "gross sales of" << headerTable << "not recalculated: no" << detailTable;
    return HeaderLogRun{};
  }
  if (dao::Status s = KeepLinesCurrent(history, detailTable); !s) {
    qCWarning(lcSchema).noquote() << "gross sales of" << headerTable << "not recalculated: its lines"
                                  << "refused the current layout:" << s.error().description;
    // A refusal comes back as a result, not an error, so RecalculateGrossSales moves on to the
    // next header log.
    return HeaderLogRun{false, s};
  }
  // Read after KeepLinesCurrent, so columns it just added are selected too.
  const dao::Result<std::vector<QString>> lineFields = LineFieldsOf(history, detailTable);
  if (!lineFields) return lineFields.error();
  dao::Result<dao::Transaction> tx = history.beginTransaction();
  if (!tx) return tx.error();
  dao::Result<dao::TableDef> def = history.tableDef(headerTable);
  if (!def) return def.error();
  if (!def->field(QStringLiteral("GrossSales"))) {
    if (dao::Status s = history.execute(QStringLiteral("Alter Table ") + headerTable +
                                        QStringLiteral(" Add Column GrossSales Double;"));
        !s) {
      qCWarning(lcSchema).noquote() << "gross sales of" << headerTable
                                    << "not recalculated: the column is refused:" << s.error().description;
      return HeaderLogRun{false, s};
    }
  }
  dao::Result<dao::Recordset> headers = history.openRecordset(headerTable);
  if (!headers) return headers.error();
  while (!headers->eof()) {
    dao::Result<dao::Value> number = headers->value(QStringLiteral("NumberInvoice"));
    if (!number) return number.error();
    dao::Result<double> gross =
        InvoiceGrossSales(history, detailTable, *lineFields, text::Trim(number->toTextOr()));
    if (!gross) return gross.error();
    if (dao::Status s = headers->edit(); !s) return s.error();
    if (dao::Status s = headers->setValue(QStringLiteral("GrossSales"), dao::Value::dbl(*gross)); !s)
      return s.error();
    if (dao::Status s = headers->update(); !s) return s.error();
    if (dao::Status s = headers->moveNext(); !s) return s.error();
  }
  headers->close();
  if (dao::Status s = tx->commit(); !s) return s.error();
  return HeaderLogRun{true, {}};
}

}  // namespace

dao::Status AddGrossSalesToHeaderLog(dao::Database& history, const QString& headerTable,
                                     const QString& detailTable) {
  // A missing header table counts as done, as does one that has GrossSales already; any other
  // tableDef error is returned.
  dao::Result<dao::TableDef> def = history.tableDef(headerTable);
  if (!def) {
    if (def.error().code == dao::ErrorCode::NoSuchTable) return {};
    return def.error();
  }
  if (def->field(QStringLiteral("GrossSales"))) return {};
  dao::Result<HeaderLogRun> done = RecalculateHeaderLog(history, headerTable, detailTable);
  if (!done) return done.error();
  // Empty on success and when the detail log is missing; otherwise the refused change.
  return done->refused;
}

// Single rate example: OrderQty 2, PriceSet 110, PriceTax 10, before tax and PersenDiscount 10
// give g = 220 / 1.1 = 200 and 20.00. Cascade example: g = 200 with Disc1 10 and Disc2 5. Step one
// takes 20 from 200, step two 9 from 180, and the zero rates add nothing, giving 29.00.
// PersenDiscount is ignored in the cascade, and Disc1..Disc16 outside it.
double LineDiscountAmount(const LineDiscount& line) {
  double g = line.orderQty * line.priceSet;
  if (line.discountBeforeTax) g = Round2(text::SafeDivide(g, TaxDivisor(line.priceTax)));
  double d = 0;
  if (line.incremental) {
    double s = 0;
    for (double rate : line.disc) {
      g = Round2(g - s);
      // The step amount stays unrounded; only the base it is taken from is rounded.
      s = g * rate / 100;
      d += s;
    }
  } else {
    d = Round2(g * line.persenDiscount / 100);
  }
  return Round2(d);
}

dao::Result<RecalculationOutcome> RecalculateGrossSales(dao::Database& history, const QString& siteSuffix,
                                                        RecalculationRun& run) {
  // A marked file with no forced run returns AlreadyDone before any table is listed. A forced run
  // clears the caller's flag before any work, so it is used up even if the run stops.
  dao::Result<bool> marked = IsMarked(history);
  if (!marked) return marked.error();
  if (*marked) {
    if (!run.forceRecalculation) return RecalculationOutcome::AlreadyDone;
    run.forceRecalculation = false;
  }
  dao::Result<QStringList> tables = history.tableNames();
  if (!tables) return tables.error();
  if (run.wait) run.wait->show();
  RecalculationOutcome outcome = RecalculationOutcome::Recalculated;
  for (const QString& table : *tables) {
    // The prefix test is case-sensitive; detail logs and other tables are passed over.
    if (!table.startsWith(kHeaderPrefix, Qt::CaseSensitive)) continue;
    const QString period = table.mid(kHeaderPrefix.size(), kPeriodCodeLength);
    if (run.wait) run.wait->setCaption(QStringLiteral("Updating : ") + period);
    dao::Result<HeaderLogRun> done =
        RecalculateHeaderLog(history, table, kDetailPrefix + period + siteSuffix);
    // Only an error stops the walk; skipped or refused logs do not, and logs finished earlier stay
    // as written.
    if (!done) {
      qCWarning(lcSchema).noquote() << "gross-sales recalculation stopped at" << table << ":"
                                    << done.error().description;
      outcome = RecalculationOutcome::Stopped;
      break;
    }
  }
  if (outcome == RecalculationOutcome::Recalculated) {
    // Written only when the walk finished; if writing fails the outcome turns to Stopped, so a
    // later call recalculates again.
    if (dao::Status s = WriteMarker(history, run); !s) {
      qCWarning(lcSchema).noquote() << "gross-sales marker not written:" << s.error().description;
      outcome = RecalculationOutcome::Stopped;
    } else {
      qCInfo(lcSchema) << "gross sales recalculated in" << history.path();
    }
  }
  if (run.wait) run.wait->unload();
  return outcome;
}

}  // namespace si::schema
