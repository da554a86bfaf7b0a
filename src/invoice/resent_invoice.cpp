#include "invoice/resent_invoice.h"

#include <QLoggingCategory>

#include <cmath>

#include "dao/query.h"
#include "dao/recordset.h"
#include "database/confirm_numbers.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/statistics_layouts.h"
#include "invoice/invoice_messages.h"
#include "invoice/invoice_posting.h"
#include "invoice/item_cost_records.h"
#include "invoice/period_log_posting.h"
#include "invoice/table_rows.h"
#include "net/connection.h"
#include "net/send.h"
#include "net/slot_posting.h"
#include "net/slot_state.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/number_text.h"

namespace si::invoice {

namespace {

Q_LOGGING_CATEGORY(lcResent, "si.invoice.resent")

constexpr qsizetype kPayloadStart = 27;  // after the 27-character tokens
constexpr int kLargestCount = 32767;

dao::Error Invalid(const QString& what) {
  return dao::describedError(dao::ErrorCode::DataTypeConversion, what);
}

QString Field(const QString& message, int position) {
  return text::Trim(text::Mid(message, position, 20));
}

// The PeriodCode a message names its week by; only a code of a week a calendar can have names tables.
dao::Result<QString> PeriodCodeOf(const QString& message, int position) {
  const QString code = Field(message, position);
  if (!database::IsWeekPeriodCode(code)) {
    return Invalid(QStringLiteral("'%1' is no PeriodCode of a week.").arg(code));
  }
  return code;
}

// A station's text may make the history file of the current week's year or of the year before (a week
// re-sent after the year turned); a file of any other year takes the message only when it exists, so no
// station makes files without bound.
database::YearFilePurpose PurposeFor(const InvoiceContext& ctx, const QString& periodCode) {
  const auto current = database::CurrentWeekYear(ctx.currentPeriod);
  if (!current) return database::YearFilePurpose::Update;
  const int year = periodCode.left(4).toInt();
  const int currentYear = current->toInt();
  return year == currentYear || year == currentYear - 1 ? database::YearFilePurpose::Create
                                                         : database::YearFilePurpose::Update;
}

// A confirmation number is one the server gives: a whole number 0..999999, the whole field.
dao::Result<int> ServerNumberOf(const QString& message, int position) {
  const auto number =
      text::ParseWholeNumber(text::Mid(message, position, 20), 0, database::kLastConfirmNumber);
  if (!number) {
    return Invalid(QStringLiteral("The confirmation number '%1' is no whole number from 0 to %2.")
                       .arg(Field(message, position))
                       .arg(database::kLastConfirmNumber));
  }
  return static_cast<int>(*number);
}

// A key the look-ups compare must be a number, not text that reads as 0.
dao::Result<double> KeyNumber(const QString& message, int position, const char* what) {
  const auto number = text::ParseNumberStrict(text::Mid(message, position, 20));
  if (!number) return Invalid(QStringLiteral("The %1 is no number.").arg(QLatin1String(what)));
  return *number;
}

dao::Result<qint64> CountOf(dao::Database& db, const dao::Query& query) {
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows.ok()) return rows.error();
  auto count = rows->recordCount();
  rows->close();
  return count;
}

// The count a table holds; a missing table is created once and holds none.
dao::Result<qint64> CountOrCreate(dao::Database& db, const dao::Query& query,
                                  dao::Status (*create)(dao::Database&, const QString&)) {
  auto count = CountOf(db, query);
  if (count.ok() || count.error().code != dao::ErrorCode::NoSuchTable) return count;
  if (auto created = create(db, query.table()); !created.ok()) return created.error();
  return qint64{0};
}

// How many copies bring `held` up to the client's count (ties to even, as the count is read).
int MissingCopies(double count, qint64 held) {
  if (count <= static_cast<double>(held)) return 0;
  return static_cast<int>(text::RoundHalfEven(count - static_cast<double>(held), 0));
}

QString OneBlankIfEmpty(const QString& text) {
  return text.isEmpty() ? QStringLiteral(" ") : text;
}

// The cost record of a re-sent line: quantities in smallest units, the line's share of the extra
// discount to 2 decimals, the tax-exclusive cost per unit.
dao::Result<LayoutRow> CostRecordOf(const LayoutRow& line, const QString& message, const QString& outlet) {
  const double orderQty = line.number(QStringLiteral("OrderQty"));
  const double unitFactor = line.number(QStringLiteral("SatuanPembagi"));
  const double price = line.number(QStringLiteral("PriceSet"));
  const double quantity = orderQty * unitFactor;
  const double bonusQty = line.number(QStringLiteral("BonusQty"));
  const double extraDiscount = text::ParseNumber(text::Mid(message, 921, 20));
  const double invoiceGross = text::ParseNumber(text::Mid(message, 941, 20));
  // A gross beyond every range would make the line's share of the discount 0.
  if (!std::isfinite(extraDiscount) || !std::isfinite(invoiceGross)) {
    return Invalid(QStringLiteral("The extra discount or the invoice gross is out of range."));
  }
  QString bonusCode = text::Trim(line.text(QStringLiteral("BonusCode")));
  QString bonusUnit = text::Trim(line.text(QStringLiteral("BonusPackage")));
  if (bonusCode.isEmpty()) bonusCode = bonusUnit = QStringLiteral("  ");
  const std::pair<const char*, dao::Value> values[] = {
      {"InvoiceDate", line.value(QStringLiteral("InvoiceDate"))},
      {"InvoiceNumber", line.value(QStringLiteral("InvoiceNumber"))},
      {"OutletCode", dao::Value::text(OneBlankIfEmpty(outlet))},
      {"ItemCode", line.value(QStringLiteral("ItemCode"))},
      {"InvoiceQty", dao::Value::dbl(quantity)},
      {"SmallestUnit", line.value(QStringLiteral("Package"))},
      {"InvoicePrice", dao::Value::dbl(text::SafeDivide(price, unitFactor))},
      {"PersenDiscount", line.value(QStringLiteral("PersenDiscount"))},
      {"FixDiscount", line.value(QStringLiteral("FixDiscount"))},
      {"OtherFixDiscount", dao::Value::dbl(text::RoundHalfEven(
                               extraDiscount * text::SafeDivide(orderQty * price, invoiceGross), 2))},
      {"InvoiceTax", line.value(QStringLiteral("PriceTax"))},
      {"ItemHPP", dao::Value::dbl(text::SafeDivide(line.number(QStringLiteral("COGSTaxExcl")), quantity))},
      {"ReturnQty", dao::Value::dbl(0)},
      {"BonusCode", dao::Value::text(bonusCode)},
      {"BonusSmallestUnit", dao::Value::text(OneBlankIfEmpty(bonusUnit))},
      {"BonusQty", dao::Value::dbl(bonusQty)},
      {"BonusHPP", dao::Value::dbl(text::SafeDivide(line.number(QStringLiteral("BonusCOGS")), bonusQty))},
      {"BonusReturnQty", dao::Value::dbl(0)},
      {"BonusValue", line.value(QStringLiteral("BonusValue"))},
  };
  LayoutRow row(ItemHPPRowLayout());
  for (const auto& [column, value] : values) {
    if (auto set = row.set(QLatin1String(column), value); !set.ok()) return set.error();
  }
  return row;
}

dao::Status AddCostRecords(dao::Database& summaryDb, const QString& site, const LayoutRow& cost, int copies) {
  const QString table = ItemHPPTable(site);
  auto rs =
      OpenForAppend(summaryDb, table, [&] { return database::CreateItemHPPRecordTable(summaryDb, table); });
  if (!rs.ok()) return rs.error();
  const std::vector<int> positions = ColumnPositions(*rs, ItemHPPRowLayout());
  for (int n = 0; n < copies; ++n) {
    if (auto added = AppendRow(*rs, positions, cost); !added.ok()) return added;
  }
  rs->close();
  return {};
}

// The largest NoUrut of a detail log, read through its index (one row, not the week's), when `rows` more
// lines can be numbered after it; a missing log is created once and holds none.
dao::Result<int> LargestNoUrutOf(dao::Database& historyDb, const QString& table, qint64 rows) {
  dao::Query query(table);
  query.select({QStringLiteral("NoUrut")}).orderBy("NoUrut Desc").firstRow();
  auto found = historyDb.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!found.ok()) {
    if (found.error().code != dao::ErrorCode::NoSuchTable) return found.error();
    if (auto created = database::CreateInvoiceDetailLogTable(historyDb, table); !created.ok())
      return created.error();
    return 0;
  }
  if (found->eof()) return 0;
  auto largest = found->value(0);
  found->close();
  if (!largest.ok()) return largest.error();
  return RowCounterStart(largest->toDoubleOr(0), rows, table);
}

dao::Status AddLogCopies(dao::Database& historyDb, const QString& table, const LayoutRow& line, int copies) {
  auto largest = LargestNoUrutOf(historyDb, table, copies);
  if (!largest.ok()) return largest.error();
  auto log = OpenForAppend(historyDb, table,
                           [&] { return database::CreateInvoiceDetailLogTable(historyDb, table); });
  if (!log.ok()) return log.error();
  const std::vector<int> positions = ColumnPositions(*log, DetailRowLayout());
  const int noUrut = DetailRowLayout().indexOf(QStringLiteral("NoUrut"));
  for (int n = 1; n <= copies; ++n) {
    if (auto added = log->addNew(); !added.ok()) return added;
    if (auto filled = FillDetailLogRow(*log, positions, line, {{noUrut, dao::Value::single(*largest + n)}});
        !filled.ok()) {
      log->cancelUpdate();
      return filled;
    }
    if (auto stored = log->update(); !stored.ok()) return stored;
  }
  log->close();
  return {};
}

// A re-sent message's files: SvrSumSI and the history file of the year its PeriodCode names (created
// when missing), with the week's logs at the current layout. Both are in every such posting, so a
// message of the current week's year commits with the end steps beside it, and one of another year
// forms a group of its own.
dao::Result<ResentPosting> FilesFor(InvoiceContext& ctx, qint16 slot, const QString& periodCode,
                                    const PeriodLogTables& logs) {
  auto summary = PostingSummaryOf(ctx, slot);
  if (!summary.ok()) return summary.error();
  auto file = ctx.openers.OpenFileHistoryOfYear(periodCode, PurposeFor(ctx, periodCode));
  if (!file.ok()) return file.error();
  if (!file->has_value()) {
    return dao::describedError(
        dao::ErrorCode::FileNotFound,
        QStringLiteral("No history file of %1 for the PeriodCode '%2'; none is made for it.")
            .arg(periodCode.left(4), periodCode));
  }
  if (dao::Status kept = KeepPeriodLogsCurrent(ctx.openers.layouts(), **file, logs); !kept) return kept.error();
  return ResentPosting{*summary, **file, {}};
}

dao::Status StoreHeader(dao::Database& historyDb, const PeriodLogTables& logs, const LayoutRow& header,
                        int confirmNumber, double grossSales) {
  auto logged = IsInvoiceLogged(historyDb, logs, header);
  if (!logged.ok()) return logged.error();
  if (*logged) return {};

  auto largest = LargestNoUrutOf(historyDb, logs.detail, 1);
  if (!largest.ok()) return largest.error();
  const double items = header.number(QStringLiteral("NumberOfItem"));

  auto headerLog = OpenForAppend(
      historyDb, logs.header, [&] { return database::CreateInvoiceHeaderLogTable(historyDb, logs.header); });
  if (!headerLog.ok()) return headerLog.error();
  const RowLayout& h = HeaderRowLayout();
  if (auto added = headerLog->addNew(); !added.ok()) return added;
  auto filled = FillHeaderLogRow(
      *headerLog, ColumnPositions(*headerLog, h), header,
      {
          {h.indexOf(QStringLiteral("ServerConfirmNumber")), dao::Value::dbl(confirmNumber)},
          {h.indexOf(QStringLiteral("GrossSales")), dao::Value::dbl(grossSales)},
          {h.indexOf(QStringLiteral("DetailRecNoStart")), dao::Value::single(*largest + 1)},
          {h.indexOf(QStringLiteral("DetailRecNoEnd")), dao::Value::single(*largest + items)},
      });
  if (!filled.ok()) {
    headerLog->cancelUpdate();
    return filled;
  }
  if (auto stored = headerLog->update(); !stored.ok()) return stored;
  headerLog->close();
  return {};
}

// The copies of a line its week's detail log, and for a sales order the outlet's cost records, lack.
struct ResentLine {
  QString detailLog;
  QString site;
  LayoutRow line;
  std::optional<LayoutRow> cost;
  double count = 0;
};

dao::Status StoreLine(dao::Database& historyDb, dao::Database& summaryDb, const ResentLine& resent) {
  const LayoutRow& line = resent.line;
  dao::Query identical(resent.detailLog);
  identical.where("InvoiceDate = ? And InvoiceNumber = ? And ItemCode = ? And OrderQty = ?",
                  {line.value(QStringLiteral("InvoiceDate")), line.value(QStringLiteral("InvoiceNumber")),
                   line.value(QStringLiteral("ItemCode")), line.value(QStringLiteral("OrderQty"))});
  auto held = CountOrCreate(historyDb, identical, &database::CreateInvoiceDetailLogTable);
  if (!held.ok()) return held.error();
  if (const int copies = MissingCopies(resent.count, *held); copies > 0) {
    if (auto added = AddLogCopies(historyDb, resent.detailLog, line, copies); !added.ok()) return added;
  }
  if (!resent.cost) return {};
  const LayoutRow& cost = *resent.cost;
  dao::Query recorded(ItemHPPTable(resent.site));
  recorded.where(
      "InvoiceDate = ? And InvoiceNumber = ? And OutletCode = ? And ItemCode = ? And InvoiceQty = ?",
      {cost.value(QStringLiteral("InvoiceDate")), cost.value(QStringLiteral("InvoiceNumber")),
       cost.value(QStringLiteral("OutletCode")), cost.value(QStringLiteral("ItemCode")),
       cost.value(QStringLiteral("InvoiceQty"))});
  auto kept = CountOrCreate(summaryDb, recorded, &database::CreateItemHPPRecordTable);
  if (!kept.ok()) return kept.error();
  if (const int copies = MissingCopies(resent.count, *kept); copies > 0) {
    return AddCostRecords(summaryDb, resent.site, cost, copies);
  }
  return {};
}

// Stores the prepared message with the postings ready beside it (alone when the context has no group
// committer): an error when it was refused or its group did not commit, and then nothing is written.
QCoro::Task<dao::Status> StoreInGroup(InvoiceContext& ctx, net::ConnRef conn,
                                      dao::Result<ResentPosting> prepared) {
  if (!prepared.ok()) co_return prepared.error();
  database::GroupPosting posting{prepared->summaryDb, {prepared->historyDb}, std::move(prepared->store), {}};
  database::GroupCommit alone;
  co_return co_await net::PostForSlot(ctx.groupCommit ? *ctx.groupCommit : alone, std::move(conn),
                                      std::move(posting));
}

// Accepted replies of the re-send go out once: a time-out ends the wait without a second copy.
QCoro::Task<> AcceptOnce(net::ConnRef conn, const char* reply) {
  net::SendPolicy once;
  once.period = conn.connection().env().timings.replyPeriod;
  co_await net::acknowledgedSend(conn, QByteArray(reply), once);
}

void LogRefusal(const net::ConnRef& conn, const char* what, const dao::Error& error) {
  conn.state().LastErrorText = error.description;
  qCWarning(lcResent) << "transaction slot" << conn.slot() << "stored no re-sent" << what << ":"
                      << error.description;
}

}  // namespace

dao::Result<ResentPosting> PrepareResentHeader(InvoiceContext& ctx, qint16 slot, const QString& message) {
  auto periodCode = PeriodCodeOf(message, 2251);
  if (!periodCode.ok()) return periodCode.error();
  if (auto date = KeyNumber(message, 1, "invoice date"); !date.ok()) return date.error();
  auto confirmNumber = ServerNumberOf(message, 2211);
  if (!confirmNumber.ok()) return confirmNumber.error();
  auto header = ParseInvoiceHeaderMessage(message, HeaderMessageForm::Resent);
  if (!header.ok()) return header.error();
  // The log would keep the header without a gross its column refuses.
  const double gross = text::ParseNumber(text::Mid(message, 2231, 20));
  if (!std::isfinite(gross)) return Invalid(QStringLiteral("The gross sales are out of range."));

  const PeriodLogTables logs = PeriodLogTablesFor(*periodCode, ctx.siteSuffix());
  auto posting = FilesFor(ctx, slot, *periodCode, logs);
  if (!posting.ok()) return posting;
  posting->store = [gross, historyDb = posting->historyDb, logs, header = std::move(header).value(),
                    confirm = *confirmNumber]() mutable {
    return StoreHeader(historyDb, logs, header, confirm, gross);
  };
  return posting;
}

dao::Result<ResentPosting> PrepareResentDetail(InvoiceContext& ctx, qint16 slot, const QString& message) {
  auto periodCode = PeriodCodeOf(message, 1001);
  if (!periodCode.ok()) return periodCode.error();
  if (auto date = KeyNumber(message, 1, "invoice date"); !date.ok()) return date.error();
  const double count = text::ParseNumber(text::Mid(message, 981, 20));
  if (!std::isfinite(count) || count > kLargestCount)
    return Invalid(QStringLiteral("A count of %1 copies is out of range.").arg(Field(message, 981)));
  auto line = ParseInvoiceDetailMessage(message);
  if (!line.ok()) return line.error();
  const PeriodLogTables logs = PeriodLogTablesFor(*periodCode, ctx.siteSuffix());
  ResentLine resent{logs.detail, ctx.siteSuffix(), std::move(line).value(), std::nullopt, count};
  if (text::Trim(resent.line.text(QStringLiteral("InvoiceNumber"))).contains(QLatin1String("/S"))) {
    auto cost = CostRecordOf(resent.line, message, Field(message, 961));
    if (!cost.ok()) return cost.error();
    resent.cost = std::move(cost).value();
  }

  auto posting = FilesFor(ctx, slot, *periodCode, logs);
  if (!posting.ok()) return posting;
  posting->store = [historyDb = posting->historyDb, summaryDb = posting->summaryDb,
                    resent = std::move(resent)]() mutable { return StoreLine(historyDb, summaryDb, resent); };
  return posting;
}

QCoro::Task<> StoreResentInvoiceHeader(InvoiceContext& ctx, net::ConnRef conn, QByteArray command) {
  net::SlotState& state = conn.state();
  state.ReceiveBuffer = command.mid(kPayloadStart);
  const dao::Status stored = co_await StoreInGroup(
      ctx, conn, PrepareResentHeader(ctx, conn.slot(), text::FromWire(state.ReceiveBuffer)));
  if (!stored.ok()) {
    LogRefusal(conn, "header", stored.error());
    co_return;
  }
  co_await AcceptOnce(conn, "@@ReSendHeader-Accepted@@");
}

QCoro::Task<> StoreResentInvoiceDetail(InvoiceContext& ctx, net::ConnRef conn, QByteArray command) {
  net::SlotState& state = conn.state();
  state.ReceiveBuffer = command.mid(kPayloadStart);
  const dao::Status stored = co_await StoreInGroup(
      ctx, conn, PrepareResentDetail(ctx, conn.slot(), text::FromWire(state.ReceiveBuffer)));
  if (!stored.ok()) {
    LogRefusal(conn, "line", stored.error());
    co_return;
  }
  co_await AcceptOnce(conn, "@@ReSendDetail-Accepted@@");
}

}  // namespace si::invoice
