/*
 * Recalculates every invoice of a period's header log from its detail lines and, where the stored
 * header totals disagree, rewrites the header, corrects the AR card and archives a settled
 * invoice. RecalculateAR runs RecalculatePeriod and sends a finished or error reply;
 * RecalculatePeriod hands the work to a Run whose walk opens the files, sums each invoice's lines
 * with AddLine and compares them with HeaderTotalsDiffer. An invoice in installments, or a credit
 * note booked in parts, is listed and left alone; any other differing invoice is corrected inside
 * a savepoint of one run transaction, which is committed once when the walk stops. The lists are
 * written to the connection's last error text.
 */
#include "integrity/invoice_recalculation.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "ar/ar_tables.h"
#include "ar/settled_invoice_archive.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "integrity/ar_correction.h"
#include "integrity/document_credit.h"
#include "integrity/installment_rows.h"
#include "integrity/log.h"
#include "integrity/row_values.h"
#include "net/connection.h"
#include "net/send.h"
#include "text/money.h"
#include "text/number_text.h"

namespace si::integrity {

namespace {

// The reply's watchdog period: shorter than the report family's.
constexpr std::chrono::milliseconds kReplyPeriod{701};

double Round(double x, int decimals) {
  return text::RoundHalfEven(x, decimals);
}

// A zero divisor gives 0 rather than infinity or NaN, so a line with priceTax -100 gets a unit
// price of 0.
double Divide(double a, double b) {
  return b == 0 ? 0 : a / b;
}

// A column older tables lack reads as Null.
dao::Result<dao::Value> OptionalValue(const dao::Recordset& row, const char* column) {
  dao::Result<dao::Value> value = row.value(QString::fromLatin1(column));
  // Only NoSuchField becomes Null; any other read error is passed on.
  if (!value && value.error().code == dao::ErrorCode::NoSuchField) return dao::Value::null();
  return value;
}

// Missing or without value is 0.
dao::Result<double> OptionalAmount(const dao::Recordset& row, const char* column) {
  dao::Result<dao::Value> value = OptionalValue(row, column);
  if (!value) return value.error();
  return ar::NumberOr0(*value);
}

// Unlike OptionalAmount, a Null total stays empty so HeaderTotalsDiffer can skip a total the
// header never stored, and a missing column is an error here.
dao::Result<std::optional<double>> StoredAmount(const dao::Recordset& row, const char* column) {
  dao::Result<dao::Value> value = row.value(QString::fromLatin1(column));
  if (!value) return value.error();
  if (value->isNull()) return std::optional<double>();
  return std::optional<double>(value->toDoubleOr(0));
}

dao::Result<InvoiceLine> ReadLine(const dao::Recordset& row) {
  InvoiceLine line;
  struct Column {
    const char* name;
    double InvoiceLine::*field;
    bool optional;
  };
  // Columns marked optional may be absent from detail logs of an older layout and then read as 0;
  // the others are read with Amount.
  static const Column columns[] = {
      {"PriceSet", &InvoiceLine::priceSet, false},
      {"PriceTax", &InvoiceLine::priceTax, false},
      {"OrderQty", &InvoiceLine::orderQty, false},
      {"BonusValue", &InvoiceLine::bonusValue, true},
      {"PersenDiscount", &InvoiceLine::persenDiscount, false},
      {"PersenDiscountValue", &InvoiceLine::persenDiscountValue, true},
      {"FixDiscount", &InvoiceLine::fixDiscount, false},
      {"COGS", &InvoiceLine::cogs, false},
      {"BonusCOGS", &InvoiceLine::bonusCOGS, false},
  };
  for (const Column& c : columns) {
    dao::Result<double> value = c.optional ? OptionalAmount(row, c.name) : Amount(row, c.name);
    if (!value) return value.error();
    line.*c.field = *value;
  }
  return line;
}

// The raw date and number keep their database values for matching the detail lines; rewritten
// carries the converted forms and the new totals to the AR correction and archive move; stored
// holds the totals as recorded.
struct Header {
  dao::Value dateInvoice;
  dao::Value numberInvoice;
  RewrittenHeader rewritten;
  StoredTotals stored;
};

dao::Result<Header> ReadHeader(const dao::Recordset& row) {
  Header h;
  dao::Result<dao::Value> date = row.value(QStringLiteral("DateInvoice"));
  if (!date) return date.error();
  dao::Result<dao::Value> number = row.value(QStringLiteral("NumberInvoice"));
  if (!number) return number.error();
  dao::Result<dao::Value> outlet = row.value(QStringLiteral("OutletCode"));
  if (!outlet) return outlet.error();
  dao::Result<dao::Value> group = row.value(QStringLiteral("GroupProduct"));
  if (!group) return group.error();
  h.dateInvoice = *date;
  h.numberInvoice = *number;
  h.rewritten.dateInvoice = date->toDoubleOr(0);
  h.rewritten.numberInvoice = number->toTextOr();
  h.rewritten.outletCode = outlet->toTextOr();
  h.rewritten.groupProduct = group->toTextOr();
  dao::Result<std::optional<double>> subTotal = StoredAmount(row, "SubTotalAmount");
  if (!subTotal) return subTotal.error();
  dao::Result<std::optional<double>> cogs = StoredAmount(row, "TotalCOGS");
  if (!cogs) return cogs.error();
  dao::Result<std::optional<double>> itemDiscount = StoredAmount(row, "TotalItemDiscountAmount");
  if (!itemDiscount) return itemDiscount.error();
  // The extra discount is read as a plain amount rather than an optional one, since both the
  // comparison and the rewrite subtract it.
  dao::Result<double> extra = Amount(row, "TotalExtraDiscountAmount");
  if (!extra) return extra.error();
  h.stored = StoredTotals{*subTotal, *cogs, *itemDiscount, *extra};
  dao::Result<std::optional<double>> netValue = StoredAmount(row, "TotalNetValue");
  if (!netValue) return netValue.error();
  // The net value before the rewrite, kept so NetValueUnchanged can compare it with the
  // recalculated one.
  h.rewritten.previousNetValue = *netValue;
  return h;
}

// The recordset must stand on the invoice's header row; on a failure the edit is left pending, and
// correct cancels it.
dao::Status WriteHeader(dao::Recordset& headers, const HeaderTotals& t) {
  if (dao::Status s = headers.edit(); !s) return s;
  const std::pair<const char*, double> columns[] = {
      {"SubTotalAmount", t.subTotalAmount}, {"TotalTaxAmount", t.totalTaxAmount},
      {"TotalNetValue", t.totalNetValue},   {"TotalCOGS", t.totalCOGS},
      {"TotalItemDiscountAmount", t.totalItemDiscountAmount},
  };
  for (const auto& [name, value] : columns) {
    if (dao::Status s = headers.setValue(QString::fromLatin1(name), dao::Value::dbl(value)); !s) return s;
  }
  // GrossSales goes through SetOptionalColumn, unlike the five totals above; the extra discount is
  // never written, because the new totals are derived from it.
  if (dao::Status s = ar::SetOptionalColumn(headers, QStringLiteral("GrossSales"), dao::Value::dbl(t.grossSales)); !s) {
    return s;
  }
  return headers.update();
}

// One recalculation run over the period's file.
class Run {
 public:
  Run(IntegrityContext& ctx, int slot, QString period, QString& lastErrorText)
      : ctx_(ctx), slot_(slot), period_(std::move(period)), site_(ctx.siteSuffix()), lastErrorText_(lastErrorText) {}

  // True when the walk reached its end.
  bool walk() {
    dao::Result<std::optional<dao::Database>> history =
        ctx_.openers.OpenFileHistoryOfYear(period_, database::YearFilePurpose::Update);
    if (!history) return fail(history.error().description);
    if (!*history) return fail(QStringLiteral("no history file for the period ") + period_);
    history_ = **history;
    // The period's logs are rewritten: one of an older layout first gets the columns it lacks.
    for (const auto& [kind, table] : {std::pair{database::AgedTable::InvoiceDetailLog, detailLog()},
                                      std::pair{database::AgedTable::InvoiceHeaderLog, headerLog()}}) {
      if (dao::Status kept = ctx_.openers.layouts().keep(history_, kind, table); !kept)
        return fail(kept.error().description);
    }
    dao::Result<dao::Database> summary = ctx_.openers.OpenFileInvoiceOnline(slot_);
    if (!summary) return fail(summary.error().description);
    summary_ = *summary;
    // archives_ and installments_ are set only here, once the summary file and archive year are
    // known; invoice relies on both being set.
    archives_.emplace(ctx_.openers, site_, lastArchiveYear());
    // installments_ keeps a reference to *archives_; archives_ is declared first, so it is
    // destroyed after the object pointing into it.
    installments_.emplace(summary_, site_, *archives_);

    dao::Result<dao::Recordset> headers =
        history_.openRecordset(dao::Query(headerLog()), dao::RecordsetType::Dynaset);
    if (!headers) return fail(headers.error().description);
    bool walked = true;
    // The walk stops at the first invoice that fails, and the rows after it are not read.
    for (; walked && !headers->eof(); (void)headers->moveNext()) walked = invoice(*headers);
    headers->close();
    // The invoices corrected so far become durable together.
    if (run_) {
      // Committed even when the walk stopped early, so invoices corrected before a failing one
      // stay corrected.
      if (dao::Status s = run_->commit(); !s) return fail(s.error().description);
    }
    if (!walked) return false;
    QStringList named;
    // The lists go to the error text even though the walk returns true, so a finished reply can
    // carry notes such as "Invoices in installments left as they are: A, B; Invoices over-paid, to
    // refund or credit: C (X, 12.50)".
    const std::pair<const char*, const QStringList*> lists[] = {
        {"Invoices in installments left as they are: ", &skipped_},
        {"Return documents not credited as one note on the AR card left as they are: ", &splitDocuments_},
        {"Invoices over-paid, to refund or credit: ", &overPaid_},
    };
    for (const auto& [caption, list] : lists) {
      if (!list->isEmpty()) named << QString::fromLatin1(caption) + list->join(QStringLiteral(", "));
    }
    if (!named.isEmpty()) {
      lastErrorText_ = named.join(QStringLiteral("; "));
      qCWarning(lcIntegrity).noquote() << lastErrorText_;
    }
    return true;
  }

 private:
  // Period P and site S give the table name InvoiceHeaderLogFilePeriodPS; the detail log below is
  // named the same way.
  QString headerLog() const { return QStringLiteral("InvoiceHeaderLogFilePeriod") + period_ + site_; }
  QString detailLog() const { return QStringLiteral("InvoiceDetailsLogFilePeriod") + period_ + site_; }

  // Always returns false, so callers can return its result directly and end the walk.
  bool fail(const QString& why) {
    lastErrorText_ = why;
    qCWarning(lcIntegrity).noquote() << "recalculation of" << period_ << "ends:" << why;
    return false;
  }

  // Returns false only through fail; an invoice that is unchanged, skipped or listed as split
  // returns true, so the walk goes on.
  bool invoice(dao::Recordset& headers) {
    dao::Result<Header> header = ReadHeader(headers);
    if (!header) return fail(header.error().description);
    // Lines are matched by the header's raw date and number values, not by their converted forms.
    dao::Result<dao::Recordset> lines = history_.openRecordset(
        dao::Query(detailLog())
            .where("InvoiceDate = ? And InvoiceNumber = ?", {header->dateInvoice, header->numberInvoice}),
        dao::RecordsetType::Snapshot);
    if (!lines) return fail(lines.error().description);
    RecalculatedTotals totals;
    for (; !lines->eof(); (void)lines->moveNext()) {
      dao::Result<InvoiceLine> line = ReadLine(*lines);
      if (!line) return fail(line.error().description);
      AddLine(totals, *line);
    }
    lines->close();
    // An invoice whose totals agree is left untouched and opens no transaction.
    if (!HeaderTotalsDiffer(header->stored, totals)) return true;

    // The correction would book the whole invoice on the first installment's row.
    dao::Result<bool> inInstallments = installments_->Several(
        header->rewritten.outletCode, header->rewritten.numberInvoice, header->rewritten.dateInvoice);
    if (!inInstallments) {
      return fail(header->rewritten.numberInvoice + QStringLiteral(": ") + inInstallments.error().description);
    }
    if (*inInstallments) {
      skipped_ << header->rewritten.numberInvoice;
      return true;
    }
    // The new totals subtract the stored extra discount, which itself is kept.
    const HeaderTotals t = RewrittenTotals(header->stored.totalExtraDiscountAmount, totals);
    // Copied into rewritten so NetValueUnchanged and the AR correction both see the new tax and
    // net value.
    header->rewritten.totalTaxAmount = t.totalTaxAmount;
    header->rewritten.totalNetValue = t.totalNetValue;
    // A return document booked in parts, or one whose number another document shares, cannot be told
    // from its entries: correcting one of them to the document's new value would credit it again.
    if (KindOf(header->rewritten.numberInvoice) == DocumentKind::CreditNote &&
        !NetValueUnchanged(header->rewritten)) {
      dao::Result<DocumentCredit> credit =
          CreditOfDocument(summary_, site_, *archives_, header->rewritten.outletCode,
                           header->rewritten.numberInvoice, header->rewritten.dateInvoice);
      if (!credit) {
        return fail(header->rewritten.numberInvoice + QStringLiteral(": ") + credit.error().description);
      }
      // None and OneEntry both go on to the correction; only Split is listed and left alone.
      if (*credit == DocumentCredit::Split) {
        // A station's daily counter gives one number to two outlets' documents.
        splitDocuments_ << QStringLiteral("%1 (%2)").arg(header->rewritten.numberInvoice,
                                                         header->rewritten.outletCode);
        return true;
      }
    }
    dao::Result<Settlement> settled = correct(headers, *header, t);
    if (!settled) {
      return fail(header->rewritten.numberInvoice + QStringLiteral(": ") + settled.error().description);
    }
    // The open balance is listed with two decimals next to the invoice and outlet.
    if (settled->overPaid) {
      overPaid_ << QStringLiteral("%1 (%2, %3)")
                       .arg(header->rewritten.numberInvoice, header->rewritten.outletCode,
                            QString::number(settled->openBalance, 'f', 2));
    }
    return true;
  }

  // The header rewrite, the AR correction and the archive move of one invoice, all or nothing: a
  // savepoint of the run's transaction, which spans the three files from the first correction on. The
  // walk never waits, so one commit at its end spares a commit per invoice.
  dao::Result<Settlement> correct(dao::Recordset& headers, const Header& header, const HeaderTotals& t) {
    // The first correction opens the archive file before the run transaction begins, because
    // openArchive must not run inside one; invoices that need no correction never start it.
    if (!run_) {
      if (dao::Status s = openArchive(); !s) return s.error();
      std::vector<dao::Database> attached{history_};
      // When the archive year's file is the period's own history file, it is attached only once.
      if (archive_.historyDb.path() != history_.path()) attached.push_back(archive_.historyDb);
      dao::Result<dao::Transaction> run = summary_.beginTransaction(attached);
      if (!run) return run.error();
      run_.emplace(std::move(*run));
    }
    // Nested inside run_, this is the invoice's savepoint; an early return below leaves it
    // uncommitted.
    dao::Result<dao::Transaction> tx = summary_.beginTransaction();
    if (!tx) return tx.error();

    if (dao::Status s = WriteHeader(headers, t); !s) {
      // Discards the pending edit so the header recordset can still move on.
      headers.cancelUpdate();
      return s.error();
    }
    if (dao::Status s = CorrectARForRecalculatedInvoice(summary_, site_, header.rewritten); !s)
      return s.error();
    dao::Result<Settlement> settled = ArchiveSettledInvoiceForRecalc(archive_, site_, header.rewritten);
    if (!settled) return settled.error();
    // Commits only the savepoint; the rows become durable when walk commits run_.
    if (dao::Status s = tx->commit(); !s) return s.error();
    return settled;
  }

  // The last year a settlement may have archived into: the current week's (payments, giros, credit
  // notes), the working date's (the AR detail report's clean-up) or the period's own, whichever is
  // latest.
  int lastArchiveYear() const {
    // A year that cannot be told reads as an empty string and so as 0: 2023, 2024 and none give
    // 2024.
    return std::max({ar::ArchiveYearOfPeriod(ctx_.period).value_or(QString()).toInt(),
                     ar::ArchiveYearOfWorkingDate(ctx_.workingDate).value_or(QString()).toInt(),
                     database::YearNamedBy(period_).value_or(QString()).toInt()});
  }

  // The archive year's file, opened once a correction needs it (never inside a transaction): the current
  // week's year, or the period's before any handshake.
  dao::Status openArchive() {
    // Opened once per run; later corrections reuse the same file.
    if (archive_.historyDb.isOpen()) return {};
    const QString year =
        database::CurrentWeekYear(ctx_.period).value_or(database::YearNamedBy(period_).value_or(QString()));
    dao::Result<std::optional<dao::Database>> file =
        ctx_.openers.OpenFileHistoryOfYear(year, database::YearFilePurpose::Create);
    if (!file) return file.error();
    // An empty result for a Create opening is an error naming the year.
    if (!*file) return dao::makeError(dao::ErrorCode::FileNotFound, year);
    archive_.summaryDb = summary_;
    archive_.historyDb = **file;
    archive_.archiveYear = year;
    archive_.workingDate = ctx_.workingDate;
    archive_.layouts = &ctx_.openers.layouts();
    // Brought to the current layout here, before the run's transaction takes rows into it.
    return ctx_.openers.layouts().keep(archive_.historyDb, database::AgedTable::ARCardArchive,
                                       ar::ARCardArchiveTableName(ar::ARCardTableName(site_), year));
  }

  IntegrityContext& ctx_;
  int slot_;
  QString period_;
  QString site_;
  QString& lastErrorText_;
  dao::Database history_;
  dao::Database summary_;
  ar::ArchiveFiles archive_;
  std::optional<dao::Transaction> run_;
  std::optional<ar::ArchiveTables> archives_;
  std::optional<InstallmentRows> installments_;
  QStringList skipped_;
  QStringList splitDocuments_;
  QStringList overPaid_;
};

}  // namespace

// Tax is taken out of the set price before the quantity is applied: priceSet 110, priceTax 10,
// orderQty 3 give unit price 100 and gross 300; a 5 percent discount with no stored value gives
// 15, a fix discount of 5 leaves net 280, and the tax is 28.
void AddLine(RecalculatedTotals& t, const InvoiceLine& line) {
  const double unitPrice = Divide(line.priceSet, (100 + line.priceTax) / 100);
  const double lineGross = Round(line.orderQty * unitPrice, 2);
  const double lineBonus = line.bonusValue;
  // The bonus is added to both the gross sum and the discount sum, while the line's net leaves it
  // out.
  t.lineGrossSum = (t.lineGrossSum + lineGross) + lineBonus;
  double lineDiscount = 0;
  if (line.persenDiscount != 0) {
    lineDiscount = line.persenDiscountValue;
    // A stored discount value is used as it is; only when it is 0 is the discount worked out from
    // the percentage.
    if (lineDiscount == 0) lineDiscount = (line.persenDiscount * lineGross) / 100;
  }
  t.lineDiscountSum = ((t.lineDiscountSum + lineDiscount) + line.fixDiscount) + lineBonus;
  const double lineNet = (lineGross - lineDiscount) - line.fixDiscount;
  const double lineTax = Round((lineNet * line.priceTax) / 100, 2);
  t.lineNetSum += lineNet;
  t.lineTaxSum += lineTax;
  t.lineCOGSSum = (t.lineCOGSSum + line.cogs) + line.bonusCOGS;
}

bool HeaderTotalsDiffer(const StoredTotals& stored, const RecalculatedTotals& t) {
  // The line net less the extra discount, rounded to whole units: a net of 280.4 with no extra
  // discount gives 280, so a stored subtotal of 280.3 counts as equal.
  const double e = Round(t.lineNetSum - Round(stored.totalExtraDiscountAmount, 2), 0);
  // A Null subtotal, or a recalculated value of 0, skips this check.
  if (stored.subTotalAmount && Round(*stored.subTotalAmount, 0) != e && e != 0) return true;
  if (stored.totalCOGS && Round(*stored.totalCOGS, 0) != Round(t.lineCOGSSum, 0)) return true;
  // The item discount is compared with MoneyEqual rather than rounded to whole units like the two
  // totals above.
  return stored.totalItemDiscountAmount &&
         !text::MoneyEqual(t.lineDiscountSum, *stored.totalItemDiscountAmount);
}

// Net 280, tax 28 and an extra discount of 20 give subtotal 260, tax 28 - 2 = 26 (a tenth of the
// extra discount comes off the tax) and net value 286.
HeaderTotals RewrittenTotals(double extra, const RecalculatedTotals& t) {
  HeaderTotals h;
  h.subTotalAmount = Round(t.lineNetSum - Round(extra, 2), 5);
  h.totalTaxAmount = Round(t.lineTaxSum - Round(extra / 10, 5), 5);
  h.totalNetValue = Round(h.subTotalAmount + h.totalTaxAmount, 5);
  h.totalCOGS = Round(t.lineCOGSSum, 2);
  h.totalItemDiscountAmount = t.lineDiscountSum;
  h.grossSales = t.lineGrossSum;
  return h;
}

// The Run is a temporary; its findings reach the caller only through lastErrorText.
bool RecalculatePeriod(IntegrityContext& ctx, int slot, const QString& period, QString& lastErrorText) {
  return Run(ctx, slot, period, lastErrorText).walk();
}

QCoro::Task<> RecalculateAR(IntegrityContext& ctx, net::ConnRef conn, QString period) {
  // The whole recalculation runs before the first suspension, so nothing else is served on this
  // coroutine until it ends.
  const bool finished = RecalculatePeriod(ctx, conn.slot(), period, conn.state().LastErrorText);
  const QByteArray reply = finished ? QByteArray(kRecalculatedARIsFinished)
                                    : QByteArray(kRecalculatedARIsError);
  // The reply uses the shorter watchdog period of kReplyPeriod, not the report family's.
  co_await net::acknowledgedSend(conn, reply, net::ReplyPolicy(conn, kReplyPeriod));
}

}  // namespace si::integrity
