/*
 * Writes a staged invoice into a period's header and detail log tables in the history database.
 * The caller keeps the logs' layouts current and asks whether the invoice is already logged; a new
 * period gets an empty header log. Posting then gives each line the next NoUrut after the largest
 * one stored. The header row gets the confirmation number, the range of line numbers, the gross
 * sales, and the discount with the bonus values added. Columns are copied by layout position under
 * a per-column rule, and computed values replace staged ones; when a row is refused, the caller
 * learns which staged row it was.
 */
#include "invoice/period_log_posting.h"

#include <QSet>

#include <cstdint>
#include <limits>

#include "dao/open_or_create.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "database/confirm_numbers.h"
#include "database/layouts/invoice_layouts.h"
#include "invoice/table_rows.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::invoice {

namespace {

// How a staged column reaches its log: required columns must exist in the log; optional ones are
// written when the log has them (tables made by older layouts lack some); skipped ones stay empty.
enum class Rule { Required, Optional, Skipped };

// Lower-cased, so the rule look-ups below fold case as RowLayout does.
QSet<QString> LowerSet(std::initializer_list<const char*> names) {
  QSet<QString> set;
  for (const char* name : names) set.insert(QString::fromLatin1(name).toLower());
  return set;
}

Rule DetailRule(const QString& column) {
  static const QSet<QString> skipped = LowerSet({"COGSTaxExcl", "BonusGroupProduct", "BonusPrincipalCode"});
  static const QSet<QString> optional = [] {
    QSet<QString> set = LowerSet({"SubCustomerCode", "BonusValue", "Content", "IncrementalMethod",
                                  "ProtectProgram", "DiscountBeforeTaxMethod", "InvoiceIncludeBonus",
                                  "PersenDiscountValue", "TaxValue", "GroupProductName", "PrincipalName"});
    // Adds disc1 through disc16, already in lower case.
    for (int k = 1; k <= 16; ++k) set.insert(QStringLiteral("disc%1").arg(k));
    return set;
  }();
  const QString key = column.toLower();
  // Skipped wins over optional, and a name in neither set is required, so a new layout column is
  // required unless listed here.
  if (skipped.contains(key)) return Rule::Skipped;
  return optional.contains(key) ? Rule::Optional : Rule::Required;
}

Rule HeaderRule(const QString& column) {
  static const QSet<QString> skipped = LowerSet({"NoUrut", "CNValueRemaining", "HasDownLine",
                                                 "DownLineCustomer", "Installment", "InstallmentInterval"});
  static const QSet<QString> optional =
      LowerSet({"GroupProduct", "Status", "CustGroupCode", "OutletTypeName", "WarehouseName", "CustGroupName",
                "SupervisorCode", "SupervisorName", "RefTaxInvCode", "RefTaxInvNumber", "GrossSales"});
  const QString key = column.toLower();
  if (skipped.contains(key)) return Rule::Skipped;
  return optional.contains(key) ? Rule::Optional : Rule::Required;
}

// The rule of each column of a layout, by position.
std::vector<Rule> RulesOf(const RowLayout& layout, Rule (*rule)(const QString&)) {
  // Position i holds the rule of the layout's column i, matching the positions vector and
  // LayoutRow::at.
  std::vector<Rule> rules;
  for (const database::FieldDef& field : layout.layout().fields) rules.push_back(rule(field.name));
  return rules;
}

const std::vector<Rule>& DetailRules() {
  static const std::vector<Rule> rules = RulesOf(DetailRowLayout(), &DetailRule);
  return rules;
}

const std::vector<Rule>& HeaderRules() {
  static const std::vector<Rule> rules = RulesOf(HeaderRowLayout(), &HeaderRule);
  return rules;
}

// Copies a staged row into the new row of `rs`, column by column, with the computed values (by layout
// position) in place of the staged ones.
dao::Status FillLogRow(dao::Recordset& rs, const std::vector<int>& positions, const LayoutRow& staged,
                       const std::vector<Rule>& rules, const ComputedColumns& computed) {
  const RowLayout& layout = staged.layout();
  for (int i = 0; i < layout.size(); ++i) {
    const Rule r = rules[i];
    if (r == Rule::Skipped) continue;
    // A computed entry replaces the staged value; with two entries for one index the later wins,
    // and an entry with index -1, as indexOf gives for a missing name, matches no column.
    const dao::Value* value = &staged.at(i);
    for (const auto& [index, v] : computed) {
      if (index == i) value = &v;
    }
    // The missing-column check comes before the Null check, so a required column the log lacks
    // fails even when its value is Null.
    if (positions[i] < 0) {
      if (r == Rule::Required)
        return dao::makeError(dao::ErrorCode::NoSuchField, layout.layout().fields[i].name);
      continue;
    }
    // A Null is not written, so the column keeps whatever the new row holds by default.
    if (value->isNull()) continue;
    auto set = rs.setValue(positions[i], *value);
    // An optional column that refuses its value is left unwritten, and the row still goes in.
    if (!set.ok() && r == Rule::Required) return set;
  }
  return {};
}

// The largest NoUrut of the detail log: the last stored row normally holds it; rows above it are
// looked for through the index, so a row stored out of order is still counted.
dao::Result<int> LargestNoUrut(dao::Database& historyDb, dao::Recordset& detailLog, const QString& table,
                               qint64 lines) {
  // An empty log starts the count at 0, so the first line gets NoUrut 1.
  if (detailLog.eof() && detailLog.bof()) return RowCounterStart(0, lines, table);
  if (auto moved = detailLog.moveLast(); !moved.ok()) return moved.error();
  auto last = detailLog.value(QStringLiteral("NoUrut"));
  if (!last.ok()) return last.error();
  double largest = last->toDoubleOr(0);
  dao::Query above(table);
  // In NoUrut order the index finds them; in stored order every row of the week would be read.
  above.where("NoUrut > ?", {dao::Value::dbl(largest)}).orderBy("NoUrut");
  auto rows = historyDb.openRecordset(above, dao::RecordsetType::Snapshot);
  if (!rows.ok()) return rows.error();
  for (; !rows->eof(); (void)rows->moveNext()) {
    auto v = rows->value(QStringLiteral("NoUrut"));
    // A value that cannot be read is passed over instead of failing the count.
    if (v.ok()) largest = std::max(largest, v->toDoubleOr(0));
  }
  rows->close();
  return RowCounterStart(largest, lines, table);
}

// The rows of a header log that hold the staged invoice.
dao::Query LoggedRows(const QString& headerLog, const LayoutRow& stagedHeader) {
  // Matches on the staged date and number together.
  dao::Query query(headerLog);
  query.where("DateInvoice = ? And NumberInvoice = ?", {stagedHeader.value(QStringLiteral("DateInvoice")),
                                                        stagedHeader.value(QStringLiteral("NumberInvoice"))});
  return query;
}

// The ServerConfirmNumber of the staged invoice's row in a header log; NoSuchTable when there is no log.
dao::Result<std::optional<int>> LoggedNumber(dao::Database& historyDb, const QString& headerLog,
                                             const LayoutRow& stagedHeader) {
  auto found = historyDb.openRecordset(LoggedRows(headerLog, stagedHeader), dao::RecordsetType::Snapshot);
  if (!found.ok()) return found.error();
  // Not logged: an empty optional, distinct from an error.
  if (found->eof()) return std::optional<int>();
  // Only the first matching row is read.
  auto number = found->value(QStringLiteral("ServerConfirmNumber"));
  found->close();
  if (!number.ok()) return number.error();
  // An older or foreign file may hold a number the counter never gives; a completion would carry
  // another number cut from it.
  const double stored = number->toDoubleOr(0);
  const std::optional<std::int32_t> logged = text::ToInt32(stored);
  // Anything outside 0 to kLastConfirmNumber is refused, with a message naming the invoice, the
  // log and the stored number.
  if (!logged || *logged < 0 || *logged > database::kLastConfirmNumber) {
    return dao::describedError(
        dao::ErrorCode::NumericOverflow,
        QStringLiteral("Invoice %1 is logged in %2 under the confirmation number %3, which is no number the "
                       "server gives.")
            .arg(text::Trim(stagedHeader.text(QStringLiteral("NumberInvoice"))), headerLog,
                 text::NumberTextTrimmed(stored)));
  }
  return std::optional<int>(*logged);
}

// Whether a header log holds the staged invoice; NoSuchTable when there is no log.
dao::Result<bool> HoldsInvoice(dao::Database& historyDb, const QString& headerLog,
                               const LayoutRow& stagedHeader) {
  auto found = historyDb.openRecordset(LoggedRows(headerLog, stagedHeader), dao::RecordsetType::Snapshot);
  if (!found.ok()) return found.error();
  // Any matching row counts; no other field is compared.
  const bool held = !found->eof();
  found->close();
  return held;
}

}  // namespace

dao::Status FillHeaderLogRow(dao::Recordset& rs, const std::vector<int>& positions, const LayoutRow& header,
                             const ComputedColumns& computed) {
  return FillLogRow(rs, positions, header, HeaderRules(), computed);
}

dao::Status FillDetailLogRow(dao::Recordset& rs, const std::vector<int>& positions, const LayoutRow& line,
                             const ComputedColumns& computed) {
  return FillLogRow(rs, positions, line, DetailRules(), computed);
}

PeriodLogTables PeriodLogTablesFor(const QString& periodCode, const QString& siteSuffix) {
  return {QStringLiteral("InvoiceHeaderLogFilePeriod") + periodCode + siteSuffix,
          QStringLiteral("InvoiceDetailsLogFilePeriod") + periodCode + siteSuffix};
}

dao::Status KeepPeriodLogsCurrent(database::CurrentLayouts& layouts, dao::Database& historyDb,
                                  const PeriodLogTables& logs) {
  // The lines first: the header's gross sales, when it lacks them, are worked out from the lines.
  if (dao::Status kept = layouts.keep(historyDb, database::AgedTable::InvoiceDetailLog, logs.detail); !kept)
    return kept;
  // Reached only when the detail log was kept without error.
  return layouts.keep(historyDb, database::AgedTable::InvoiceHeaderLog, logs.header);
}

dao::Result<std::optional<int>> FindLoggedInvoice(dao::Database& historyDb, const PeriodLogTables& logs,
                                                  const LayoutRow& stagedHeader) {
  auto found = LoggedNumber(historyDb, logs.header, stagedHeader);
  // Found, not found and every error other than a missing table are returned as they are.
  if (found.ok() || found.error().code != dao::ErrorCode::NoSuchTable) return found;
  // The first invoice of a new week: its log starts empty.
  if (auto created = database::CreateInvoiceHeaderLogTable(historyDb, logs.header); !created.ok()) {
    return created.error();
  }
  return std::optional<int>();
}

dao::Result<std::optional<int>> FindLoggedInvoiceReadOnly(dao::Database& historyDb, const QString& headerLog,
                                                          const LayoutRow& stagedHeader) {
  auto found = LoggedNumber(historyDb, headerLog, stagedHeader);
  // A missing log means not logged, and nothing is created.
  if (!found.ok() && found.error().code == dao::ErrorCode::NoSuchTable) return std::optional<int>();
  return found;
}

dao::Result<bool> IsInvoiceLogged(dao::Database& historyDb, const PeriodLogTables& logs,
                                  const LayoutRow& stagedHeader) {
  auto held = HoldsInvoice(historyDb, logs.header, stagedHeader);
  // As in FindLoggedInvoice, a missing header log is created and reported as not holding the
  // invoice.
  if (held.ok() || held.error().code != dao::ErrorCode::NoSuchTable) return held;
  if (auto created = database::CreateInvoiceHeaderLogTable(historyDb, logs.header); !created.ok()) {
    return created.error();
  }
  return false;
}

dao::Result<int> RowCounterStart(double largestNoUrut, qint64 rows, const QString& detailLog) {
  // The counter is 32-bit; an older or foreign file may hold any number there.
  constexpr double kLargest = std::numeric_limits<std::int32_t>::max();
  // The test is negated so that a NaN also fails. Example: 2147483600 with 100 lines exceeds
  // 2147483647 - 100 = 2147483547 and is refused; 40 with 3 lines passes.
  if (!(largestNoUrut >= std::numeric_limits<std::int32_t>::min() &&
        largestNoUrut <= kLargest - static_cast<double>(rows))) {
    return dao::describedError(
        dao::ErrorCode::NumericOverflow,
        QStringLiteral("The detail log %1 holds the NoUrut %2; %3 more lines cannot be numbered "
                       "after it.")
            .arg(detailLog, text::NumberTextTrimmed(largestNoUrut))
            .arg(rows));
  }
  // The cast drops any fraction toward zero, so a stored 12.7 continues at 13.
  return static_cast<int>(largestNoUrut);
}

// Net of tax per unit times quantity, rounded to 2 decimals with ties to even: PriceSet 11000,
// PriceTax 10 and OrderQty 3 give 11000 / 1.1 × 3 = 30000. If any of the three is Null, or a tax
// of -100 makes the divisor 0, there is no value, and the line adds nothing to the gross sales.
std::optional<double> NetLineValue(const LayoutRow& line) {
  const dao::Value& price = line.value(QStringLiteral("PriceSet"));
  const dao::Value& tax = line.value(QStringLiteral("PriceTax"));
  const dao::Value& quantity = line.value(QStringLiteral("OrderQty"));
  if (price.isNull() || tax.isNull() || quantity.isNull()) return std::nullopt;
  const double divisor = (tax.toDoubleOr(0) + 100) / 100;
  if (divisor == 0) return std::nullopt;
  return text::RoundHalfEven(price.toDoubleOr(0) / divisor * quantity.toDoubleOr(0), 2);
}

dao::Result<PeriodLogPosting> PostInvoiceToPeriodLog(dao::Database& historyDb, const PeriodLogTables& logs,
                                                     const StagedInvoice& staged, int confirmNumber,
                                                     std::optional<RefusedLogRow>& refused) {
  // An invoice staged without a header fails before any log is opened.
  if (!staged.header) return dao::makeError(dao::ErrorCode::NoCurrentRecord, logs.header);
  const LayoutRow& header = *staged.header;

  auto detailLog = dao::openOrCreate(
      historyDb, logs.detail, [&] { return database::CreateInvoiceDetailLogTable(historyDb, logs.detail); });
  if (!detailLog.ok()) return detailLog.error();
  // The line count is passed so that a start too close to the 32-bit limit is refused before any
  // line is written.
  auto largest = LargestNoUrut(historyDb, *detailLog, logs.detail, staged.lines.size());
  if (!largest.ok()) return largest.error();

  PeriodLogPosting posted;
  int counter = *largest;
  // Example: with a largest NoUrut of 40 and three lines, the lines get 41, 42 and 43, and the
  // header records 41 to 43; with no lines the end is one below the start.
  posted.detailRecNoStart = counter + 1;
  double lineValueSum = 0;
  double bonusSum = 0;
  const std::vector<int> detailPositions = ColumnPositions(*detailLog, DetailRowLayout());
  const int noUrut = DetailRowLayout().indexOf(QStringLiteral("NoUrut"));
  for (const LayoutRow& line : staged.lines) {
    ++counter;
    auto refuse = [&](dao::Error error) -> dao::Error {
      // Points into staged.lines, so it is valid only while the staged invoice lives.
      refused = RefusedLogRow{RefusedLogRow::Log::Detail, &line};
      return error;
    };
    if (auto added = detailLog->addNew(); !added.ok()) return refuse(added.error());
    auto filled =
        FillLogRow(*detailLog, detailPositions, line, DetailRules(), {{noUrut, dao::Value::single(counter)}});
    if (!filled.ok()) {
      // The half-filled new row is abandoned; lines already stored stay in the log.
      detailLog->cancelUpdate();
      return refuse(filled.error());
    }
    // Bonus values are summed separately, because they go into both the header's discount and its
    // gross sales.
    if (const dao::Value& bonus = line.value(QStringLiteral("BonusValue")); !bonus.isNull()) {
      bonusSum += bonus.toDoubleOr(0);
    }
    if (auto net = NetLineValue(line)) lineValueSum += *net;
    if (auto stored = detailLog->update(); !stored.ok()) return refuse(stored.error());
  }
  detailLog->close();
  posted.detailRecNoEnd = counter;
  posted.grossSales = lineValueSum + bonusSum;

  // TypeOfThisFile must convert to a number that fits 16 bits, or the posting fails after the
  // lines were stored.
  auto typeOfFile = header.value(QStringLiteral("TypeOfThisFile")).toDouble();
  if (!typeOfFile.ok()) return typeOfFile.error();
  const auto routeFileType = text::ToInt16(*typeOfFile);
  if (!routeFileType) return dao::makeError(dao::ErrorCode::NumericOverflow);
  posted.routeFileType = *routeFileType;
  auto customer = header.value(QStringLiteral("OutletCode")).toText();
  if (!customer.ok()) return customer.error();
  posted.customerCode = *customer;

  // Opened only after every line is stored.
  auto headerLog = OpenForAppend(
      historyDb, logs.header, [&] { return database::CreateInvoiceHeaderLogTable(historyDb, logs.header); });
  if (!headerLog.ok()) return headerLog.error();
  auto refuse = [&](dao::Error error) -> dao::Error {
    refused = RefusedLogRow{RefusedLogRow::Log::Header, &header};
    return error;
  };
  if (auto added = headerLog->addNew(); !added.ok()) return refuse(added.error());
  // Read from staging, so the header gets the staged item discount plus the bonus sum.
  const double stagedDiscount = header.number(QStringLiteral("TotalItemDiscountAmount"));
  const RowLayout& h = HeaderRowLayout();
  // Computed values replace the staged ones wherever the header layout has those columns.
  auto filled = FillLogRow(
      *headerLog, ColumnPositions(*headerLog, h), header, HeaderRules(),
      {
          {h.indexOf(QStringLiteral("ServerConfirmNumber")), dao::Value::dbl(confirmNumber)},
          {h.indexOf(QStringLiteral("TotalItemDiscountAmount")), dao::Value::dbl(stagedDiscount + bonusSum)},
          {h.indexOf(QStringLiteral("DetailRecNoStart")), dao::Value::single(posted.detailRecNoStart)},
          {h.indexOf(QStringLiteral("DetailRecNoEnd")), dao::Value::single(posted.detailRecNoEnd)},
          {h.indexOf(QStringLiteral("GrossSales")), dao::Value::dbl(posted.grossSales)},
      });
  if (!filled.ok()) {
    headerLog->cancelUpdate();
    return refuse(filled.error());
  }
  // A failed update also names the header as the refused row.
  if (auto stored = headerLog->update(); !stored.ok()) return refuse(stored.error());
  headerLog->close();
  return posted;
}

}  // namespace si::invoice
