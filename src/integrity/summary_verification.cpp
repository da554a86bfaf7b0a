/*
 * Runs the AR verification for one request through a Verification object that lives for the whole
 * run. run opens the slot's invoice file, passes makes two walks, and the done message is sent
 * last. Pass one goes over the summary rows and pass two over the card's sales lines. Each row can
 * wait on a master look-up and on a progress send to the client. The passes share db_, the total_
 * and since_ counters (since_ is reset between passes), and the slot's CustomerFields. lookUp
 * fills those fields, and the callers read them right after each look-up.
 */
#include "integrity/summary_verification.h"

#include <chrono>

#include "ar/ar_tables.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "integrity/log.h"
#include "integrity/missing_data.h"
#include "integrity/row_values.h"
#include "net/connection.h"
#include "net/send.h"
#include "net/slot_state.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/money.h"

namespace si::integrity {

namespace {

// Reply period used only for the closing message.
constexpr std::chrono::milliseconds kEndPeriod{701};
constexpr int kProgressEvery = 100;

// CustomerFields entries (record positions 1, 1141, 1061 and 1081).
constexpr int kCodeField = 0;
constexpr int kOutletTypeField = 2;
constexpr int kSubRouteField = 9;
constexpr int kSalesmanField = 10;

// Totals of the sales lines (TypeOfTRN 9 or 16) of one customer and product group; lines counts
// the rows summed.
struct Sums {
  qint32 lines = 0;
  double tax = 0;
  double sales = 0;
  double payments = 0;
  double creditNotes = 0;
  double debitNotes = 0;
};

// Used only for the progress text; a failed count reads as 0, and the 64-bit count is narrowed to
// 32 bits.
qint32 RowCount(dao::Recordset& rows) {
  dao::Result<qint64> count = rows.recordCount();
  return count ? static_cast<qint32>(*count) : 0;
}

class Verification {
 public:
  // Both table names are built from the site suffix, so one Verification works on one site's
  // tables.
  Verification(IntegrityContext& ctx, net::ConnRef conn, QString filter)
      : ctx_(ctx),
        conn_(std::move(conn)),
        filter_(std::move(filter)),
        summaryTable_(ar::ARSummaryTableName(ctx.siteSuffix())),
        cardTable_(ar::ARCardTableName(ctx.siteSuffix())) {}

  // The closing message is sent on both branches, so the client gets an answer even when the
  // summary file fails to open.
  QCoro::Task<> run() {
    dao::Result<dao::Database> db = ctx_.openers.OpenFileInvoiceOnline(conn_.slot());
    if (db) {
      db_ = *db;
      co_await passes();
    } else {
      qCWarning(lcIntegrity).noquote() << "AR verification: the summary file does not open:" << db.error().description;
    }
    // The next look-up connects anew.
    conn_.connection().closePairedLink();
    co_await net::acknowledgedSend(conn_, QByteArray(kVerifyARIsDone), net::ReplyPolicy(conn_, kEndPeriod));
  }

 private:
  QCoro::Task<> passes() {
    dao::Query summaryQuery(summaryTable_);
    if (!filter_.isEmpty()) summaryQuery.where("GroupProductCode = ?", {dao::Value::text(filter_)});
    summaryQuery.orderBy("OutletCode");
    dao::Result<dao::Recordset> summary = db_.openRecordset(summaryQuery, dao::RecordsetType::Dynaset);
    dao::Result<bool> cardExists = db_.tableExists(cardTable_);
    // Pass 2 is skipped as well when the summary query fails, the card table is absent, or the
    // summary (after the filter) has no rows.
    if (!summary || !cardExists || !*cardExists || summary->eof()) co_return;

    total_ = RowCount(*summary);
    for (; !summary->eof(); (void)summary->moveNext()) {
      co_await progress(kSummaryPassProgress);
      co_await summaryRow(*summary);
    }
    summary->close();

    // since_ may still hold up to 99 rows from pass 1; resetting it makes pass 2's messages count
    // from its own first line.
    since_ = 0;
    dao::Query cardQuery(cardTable_);
    if (filter_.isEmpty()) {
      cardQuery.where("(TypeOfTRN = 9 Or TypeOfTRN = 16)");
    } else {
      cardQuery.where("(TypeOfTRN = 9 Or TypeOfTRN = 16) And GroupProduct = ?", {dao::Value::text(filter_)});
    }
    // This ordering keeps each customer and group's lines next to each other, which the run
    // detection below relies on.
    cardQuery.orderBy("CustomerCode, GroupProduct, TypeOfTRN, NumberTRN");
    dao::Result<dao::Recordset> lines = db_.openRecordset(cardQuery, dao::RecordsetType::Snapshot);
    if (!lines) {
      qCWarning(lcIntegrity).noquote() << "AR verification: the card lines do not open:" << lines.error().description;
      co_return;
    }
    total_ = RowCount(*lines);
    QString runCustomer;
    QString runGroup;
    bool runOpen = false;
    for (; !lines->eof(); (void)lines->moveNext()) {
      co_await progress(kCardPassProgress);
      const QString customer = TrimmedText(*lines, "CustomerCode");
      const QString group = TrimmedText(*lines, "GroupProduct");
      co_await cardLine(customer, group, TrimmedText(*lines, "NumberTRN"));
      // Totals of the previous run are written when a line of another customer or group arrives,
      // after cardLine has handled that new line. Example: lines A/g1, A/g1, B/g1 give cardLine(B)
      // first, then A/g1's totals.
      if (runOpen && (customer != runCustomer || group != runGroup)) writeRunTotals(runCustomer, runGroup);
      runCustomer = customer;
      runGroup = group;
      runOpen = true;
    }
    // The last run has no following line to close it, so its totals are written after the loop.
    if (runOpen) writeRunTotals(runCustomer, runGroup);
  }

  // Counts the row; before every hundredth, the pass's progress message with the pass's row count.
  QCoro::Task<> progress(const char* token) {
    // The message goes out before the hundredth row since the last one is handled, so its second
    // field always reads 100; each number is padded to 20 characters.
    if (++since_ < kProgressEvery) co_return;
    const QString message = QString::fromLatin1(token) + text::PadRight(QString::number(total_), 20) +
                            text::PadRight(QString::number(since_), 20);
    since_ = 0;
    co_await net::acknowledgedSend(conn_, text::ToWire(message),
                                   net::ReplyPolicy(conn_, conn_.connection().env().timings.replyPeriod));
  }

  // The connection's report slot state; its CustomerFields carry the look-up's result.
  net::ReportSlotState& slot() { return conn_.as<net::ReportSlotState>(); }

  // The master's answer about a customer, by the look-up's result.
  QCoro::Task<qint16> lookUp(const QString& customer, const QString& group) {
    // The salesman entry is cleared and the code entry set before each question, so no value from
    // an earlier look-up is taken for this customer's.
    slot().CustomerFields[kSalesmanField].clear();
    slot().CustomerFields[kCodeField] = customer;
    co_return co_await net::FindCustomer(conn_, group, ctx_.lookups);
  }

  // A failure to record is only logged; the pass goes on with the next row.
  void recordInvoice(const QString& customer, const char* database, const char* table, const QString& group,
                     const QString& number, qint32 count) {
    if (dao::Status s = RecordMissingInvoice(ctx_.missing, customer, QString::fromLatin1(database),
                                             QString::fromLatin1(table), group, number, count);
        !s) {
      qCWarning(lcIntegrity).noquote() << "finding of" << customer << "not recorded in" << table << ":"
                                       << s.error().description;
    }
  }

  // The sales lines of an outlet and group, summed now.
  std::optional<Sums> cardSums(const QString& customer, const QString& group) {
    dao::Result<dao::Recordset> lines = db_.openRecordset(
        dao::Query(cardTable_)
            .where("CustomerCode = ? And GroupProduct = ? And (TypeOfTRN = 9 Or TypeOfTRN = 16)",
                   {dao::Value::text(ar::KeyText(dao::Value::text(customer))),
                    dao::Value::text(ar::KeyText(dao::Value::text(group)))}),
        dao::RecordsetType::Snapshot);
    if (!lines) {
      qCWarning(lcIntegrity).noquote() << "AR verification: card lines of" << customer << "do not open:"
                                       << lines.error().description;
      return std::nullopt;
    }
    Sums sums;
    for (; !lines->eof(); (void)lines->moveNext()) {
      ++sums.lines;
      sums.tax += AmountOr0(*lines, "TaxAmount");
      sums.sales += AmountOr0(*lines, "SalesAmount");
      sums.payments += AmountOr0(*lines, "PaymentAmount");
      sums.creditNotes += AmountOr0(*lines, "CreditNoteAmount");
      sums.debitNotes += AmountOr0(*lines, "DebetNoteAmount");
    }
    return sums;
  }

  // Saves the current row's edit, or drops it and logs the row.
  void save(dao::Recordset& row, dao::Status edited, const QString& what) {
    // edited keeps the first failure from edit or setValue; the pending edit is cancelled on any
    // failure, so the row stays as stored.
    if (edited) edited = row.update();
    if (edited) return;
    row.cancelUpdate();
    qCWarning(lcIntegrity).noquote() << "AR verification:" << what << "not saved:" << edited.error().description;
  }

  // Amounts are rounded by text::Cents before storing; after a failing setValue the remaining
  // columns are not set.
  void writeTotals(dao::Recordset& row, const Sums& sums, const QString& what) {
    dao::Status s = row.edit();
    const std::pair<const char*, dao::Value> values[] = {
        {"NumberOfInvoice", dao::Value::integer(sums.lines)},
        {"SalesAmount", dao::Value::dbl(text::Cents(sums.sales))},
        {"PaymentAmount", dao::Value::dbl(text::Cents(sums.payments))},
        {"CreditNoteAmount", dao::Value::dbl(text::Cents(sums.creditNotes))},
        {"DebetNoteAmount", dao::Value::dbl(text::Cents(sums.debitNotes))},
        {"TaxAmount", dao::Value::dbl(text::Cents(sums.tax))},
    };
    for (const auto& [name, value] : values) {
      if (s) s = row.setValue(QString::fromLatin1(name), value);
    }
    save(row, s, what);
  }

  QCoro::Task<> summaryRow(dao::Recordset& row) {
    const QString outlet = TrimmedText(row, "OutletCode");
    const QString group = TrimmedText(row, "GroupProductCode");
    const QString salesman = TrimmedText(row, "SalesmanCode");
    // Only kLookupFound and kLookupNotFound lead to action; any other answer, such as no answer,
    // leaves the row's salesman untouched.
    const qint16 answer = co_await lookUp(outlet, group);
    const QString masterSalesman = answer == net::kLookupFound ? slot().CustomerFields[kSalesmanField] : QString();
    const bool unknown = answer == net::kLookupNotFound;
    // An empty salesman from the master does not count as a different salesman.
    const bool otherSalesman = answer == net::kLookupFound && !masterSalesman.isEmpty() && masterSalesman != salesman;
    if (unknown || otherSalesman) {
      const std::optional<Sums> sums = cardSums(outlet, group);
      // The row's salesman code goes in as the invoice number, so a row without salesman is
      // recorded with a blank number and count 0.
      recordInvoice(outlet, "MissingInSummaryARAndSalesman", "MissingInSummaryARAndSalesman", group, salesman,
                    sums ? sums->lines : 0);
      if (otherSalesman) {
        dao::Status s = row.edit();
        if (s) s = row.setValue(QStringLiteral("SalesmanCode"), dao::Value::text(masterSalesman));
        if (s) {
          // The sub-route is taken over from the same answer as the salesman.
          s = row.setValue(QStringLiteral("SubRouteCode"),
                           ar::StoredText(dao::Value::text(slot().CustomerFields[kSubRouteField])));
        }
        save(row, s, QStringLiteral("salesman of ") + outlet);
      }
    }
    // Read and written with no wait in between.
    const std::optional<Sums> sums = cardSums(outlet, group);
    if (!sums) co_return;
    // A row without card lines is recorded under MissingOutletCode, and its stored totals are left
    // unchanged.
    if (sums->lines == 0) {
      recordInvoice(outlet, "MissingInDetailsAR", "MissingOutletCode", group, QString(), 0);
      co_return;
    }
    writeTotals(row, *sums, QStringLiteral("totals of ") + outlet);
  }

  // The first matching summary row only, opened as a dynaset so cardLine can add to it when it is
  // empty.
  dao::Result<dao::Recordset> summaryOf(const QString& customer, const QString& group) {
    return db_.openRecordset(dao::Query(summaryTable_)
                                 .where("OutletCode = ? And GroupProductCode = ?",
                                        {dao::Value::text(ar::KeyText(dao::Value::text(customer))),
                                         dao::Value::text(ar::KeyText(dao::Value::text(group)))})
                                 .firstRow(),
                             dao::RecordsetType::Dynaset);
  }

  QCoro::Task<> cardLine(const QString& customer, const QString& group, const QString& number) {
    dao::Result<dao::Recordset> summary = summaryOf(customer, group);
    // A failed query and an existing summary row both leave the line alone.
    if (!summary || !summary->eof()) co_return;
    // Recorded before the look-up, so lines of customers the master does not know are recorded
    // too.
    recordInvoice(customer, "MissingInSummaryAR", "MissingInvoiceNumberAndOutletCode", group, number, 1);
    // Only a customer the master knows gets a summary row.
    if (co_await lookUp(customer, group) != net::kLookupFound) co_return;
    const auto& fields = slot().CustomerFields;
    summary = summaryOf(customer, group);  // the wait may have let another request add it
    if (!summary || !summary->eof()) co_return;
    // The new row starts with zero totals; writeRunTotals fills them when this customer and
    // group's run ends, since it now finds the row.
    dao::Status s = summary->addNew();
    const std::pair<const char*, dao::Value> values[] = {
        {"OutletCode", dao::Value::text(customer)},
        {"SubRouteCode", ar::StoredText(dao::Value::text(fields[kSubRouteField]))},
        {"SalesmanCode", ar::StoredText(dao::Value::text(fields[kSalesmanField]))},
        {"GroupProductCode", ar::StoredText(dao::Value::text(group))},
        {"NumberOfInvoice", dao::Value::integer(0)},
        {"SalesAmount", dao::Value::dbl(0)},
        {"PaymentAmount", dao::Value::dbl(0)},
        {"CreditNoteAmount", dao::Value::dbl(0)},
        {"DebetNoteAmount", dao::Value::dbl(0)},
        {"TaxAmount", dao::Value::dbl(0)},
        {"OutletType", ar::StoredText(dao::Value::text(fields[kOutletTypeField]))},
    };
    for (const auto& [name, value] : values) {
      if (s) s = summary->setValue(QString::fromLatin1(name), value);
    }
    save(*summary, s, QStringLiteral("new summary row of ") + customer);
  }

  // The run's totals re-read from the card and written at once; a run without summary row changes nothing.
  void writeRunTotals(const QString& customer, const QString& group) {
    const std::optional<Sums> sums = cardSums(customer, group);
    if (!sums) return;
    dao::Result<dao::Recordset> summary = summaryOf(customer, group);
    if (!summary || summary->eof()) return;
    writeTotals(*summary, *sums, QStringLiteral("totals of ") + customer);
  }

  IntegrityContext& ctx_;
  net::ConnRef conn_;
  QString filter_;
  QString summaryTable_;
  QString cardTable_;
  dao::Database db_;
  qint32 total_ = 0;  // rows of the current pass
  qint32 since_ = 0;  // rows since the last progress message
};

}  // namespace

// The Verification lives in this coroutine's frame, so its members stay valid across every wait
// until the closing message is sent.
QCoro::Task<> VerifyARDetailsToSummaryOutlets(IntegrityContext& ctx, net::ConnRef conn, QString filter) {
  Verification verification(ctx, std::move(conn), std::move(filter));
  co_await verification.run();
}

}  // namespace si::integrity
