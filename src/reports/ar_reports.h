#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

#include "dao/database.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "dao/value.h"
#include "net/conn_ref.h"
#include "net/sibling_lookups.h"
#include "reports/card_walk.h"

// What every AR report shares: the selection forms of a request, the outlet query they choose on the
// AR summary, the customer data fetched per outlet and the blocks that carry it, the fixed-width field
// rule of the records, and the open giros of an outlet.
//
// The request fields themselves are cut by the report socket's dispatcher (net::ReportRequest): the
// group filter (per request, never shared between reports), the outlet-type filter as received, the
// lookup option and the selection text.
namespace si::reports {

// A database failure that ends a report where it happens: the dispatcher's error path runs and
// nothing more is sent for the request.
class ReportFailed : public std::runtime_error {
 public:
  explicit ReportFailed(const dao::Error& error);
};

template <class T>
T Require(dao::Result<T> result) {
  if (!result.ok()) throw ReportFailed(result.error());
  return std::move(*result);
}

// ---- Selection ---------------------------------------------------------------------------------

enum class SelectionForm {
  All,                    // empty or blanks only
  BySubRoute,             // "@@BySubRoute@@" + code
  BySalesman,             // "@@BySalesman@@" + code
  BySubRouteAndSalesman,  // "@@BySubRouteAndSalesman@@" + salesman (20) + sub-route (20)
  SummaryAllSalesman,     // "@@SummaryAllSalesman@@" + ListCodes
  SummaryAllGeoGraphy,    // "@@SummaryAllGeoGraphy@@" + ListCodes
  Unknown,                // anything else: selects nothing
};

struct ReportSelection {
  SelectionForm form = SelectionForm::All;
  QString salesman;   // trimmed
  QString subRoute;   // trimmed
  QString listCodes;  // the list forms: the text after the token as it came
};

// Reads a selection text (letter case as written). The two codes of "@@BySubRouteAndSalesman@@" are
// cut from their 20-character places before trimming, so a blank salesman stays blank.
ReportSelection ParseReportSelection(const QString& selection);
// The same for the reports that know no list form: a list selection reads as Unknown (selects nothing).
ReportSelection ParseOutletSelection(const QString& selection);

// A group filter selects a product group unless it is empty or "Combine All" (trimmed).
bool GroupGiven(const QString& groupProductFilter);
// The group text of a customer look-up: "$General$" when no group is given, else the trimmed filter.
QString LookupGroupText(const QString& groupProductFilter);

// Table names (the SiteCode trimmed).
QString ARSummaryTable(const QString& siteSuffix);
QString ARCardTable(const QString& siteSuffix);
QString ARCardArchiveTable(const QString& siteSuffix, const QString& year);

// A key as the AR tables store and select it: trimmed, one blank when nothing is left.
dao::Value KeyValue(const QString& code);
// The same text as a view of `code` (or of the one blank).
QStringView KeyText(QStringView code);

// How a group filter of "Combine All" selects: every group (the Turbo and aging reports), or as a
// group code of its own (the record-by-record detail report).
enum class CombineAll { EveryGroup, AsGroupCode };

// The outlet query on ARSummaryOutlet: conditions on salesman, sub-route, product group and outlet
// type as the selection and filters give them, ordered by OutletCode. nullopt for the list forms and
// an unknown selection. Every code is bound.
std::optional<dao::Query> OutletSelection(const QString& siteSuffix, const ReportSelection& selection,
                                          const QString& groupProductFilter, const QString& outletTypeFilter,
                                          CombineAll combineAll = CombineAll::EveryGroup);

// ---- Customer data --------------------------------------------------------------------------------

// Places of the 18 CustomerFields, named by their position in the call-cycle server's record.
enum CustomerField : int {
  kCustomerCode = 0,  // 1
  kCustomer21 = 1,
  kCustomer1141 = 2,  // outlet type
  kCustomer71 = 3,
  kCustomer121 = 4,
  kCustomer171 = 5,
  kCustomer191 = 6,
  kCustomer211 = 7,
  kCustomer231 = 8,
  kCustomer1061 = 9,   // sub-route
  kCustomer1081 = 10,  // salesman
  kCustomer1101 = 11,
  kCustomer251 = 12,
  kCustomer271 = 13,
  kCustomer411 = 14,
  kCustomer481 = 15,
  kCustomer501 = 16,
  kCustomer1201 = 17,
};

using CustomerFields = std::array<QString, 18>;

// Fills the slot's CustomerFields for one outlet: looked up at the call-cycle server with groupText
// when lookup is true, the outlet code going in trimmed; else every field "N/A", the code's included.
QCoro::Task<> FetchCustomer(net::ConnRef conn, QString outletCode, bool lookup, QString groupText,
                            net::LookupContext lookups);
// FetchCustomer without a look-up, done at once: for reports that skip the wait per outlet. Every field,
// the code's included, is "N/A".
void SetCustomerWithoutLookup(net::ConnRef conn);

// The 530 characters of customer data that end the outlet records; salesman and sub-route are the
// report's choice (the summary row's codes or the customer master's).
QString CustomerBlock(const CustomerFields& fields, QStringView salesman, QStringView subRoute);

// CustomerBlock appended to a record, its pieces around the salesman and the sub-route kept from the
// outlet before while the customer fields stay the same (as they do for every outlet without look-ups).
class CustomerBlockCache {
 public:
  void append(QString& record, const CustomerFields& fields, QStringView salesman, QStringView subRoute);

 private:
  bool made_ = false;
  CustomerFields fields_;
  QString head_;
  QString middle_;
  QString tail_;
};
// 690 characters: the code (20), 140 blanks, the customer block.
QString OutletHead(const QString& code, const QString& customerBlock);

// ---- Field rule -----------------------------------------------------------------------------------

inline constexpr int kFieldWidth = 20;

// Trimmed, left-justified, blank-padded and cut to the width.
QString TextField(const QString& text, int width = kFieldWidth);
// The number's text without its leading blank, fitted to the width (a wider number keeps fewer digits,
// never becomes another one: text::FitNumberText) and placed like a text.
QString NumberField(double value, int width = kFieldWidth);
// The same two fields appended to a record being built, without a text of their own.
void AppendTextField(QString& record, QStringView text, int width = kFieldWidth);
void AppendNumberField(QString& record, double value, int width = kFieldWidth);
// Fields and pieces written into a record grown once for all of them, a record's figures or its
// customer block: no growth per field. What would pass the room asked for is cut there.
class FieldWriter {
 public:
  FieldWriter(QString& record, qsizetype room);
  void text(QStringView text, int width = kFieldWidth);
  void number(double value, int width = kFieldWidth);
  void piece(QStringView piece);

 private:
  char16_t* out_;
  char16_t* end_;
};
// The same with a Single's 7 significant digits.
QString SingleField(double value, int width = kFieldWidth);
// The number's text with its leading blank kept, fitted and blank-padded (list records, batch counts).
QString NumberFieldKeepBlank(double value, int width = kFieldWidth);
QString SingleFieldKeepBlank(double value, int width = kFieldWidth);
// A balance or other sum or difference of money amounts: to the cent first, so a settled outlet's
// balance goes out as 0, never as the residue of adding binary amounts.
QString MoneyField(double value, int width = kFieldWidth);
QString MoneyFieldKeepBlank(double value, int width = kFieldWidth);
// A date as its serial day number; blanks for a missing date.
QString DayNumberField(const dao::Value& date, int width = kFieldWidth);

// Reads of the current row that never fail: a missing column or a Null reads as Null, 0 or "".
dao::Value ValueOf(const dao::Recordset& rs, const QString& column);
dao::Value ValueOf(const dao::Recordset& rs, int index);
double NumberOf(const dao::Recordset& rs, const QString& column);
QString TextOf(const dao::Recordset& rs, const QString& column);
// The same by a column's place, found once per query with Recordset::fieldIndex (-1 reads as missing).
double NumberOf(const dao::Recordset& rs, int index);
QString TextOf(const dao::Recordset& rs, int index);
// The text read in place (valid until the recordset moves or closes); a number's text is made in
// `scratch`.
QStringView TextViewOf(const dao::Recordset& rs, int index, QString& scratch);

// The open balance of an AR summary or card row: sales + tax + debit notes - payments - credit notes.
double OpenBalanceOf(const dao::Recordset& rs);

// ---- Open giros -----------------------------------------------------------------------------------

struct OpenGiros {
  qint32 count = 0;   // distinct trimmed giro numbers
  double amount = 0;  // sum of GiroAccepted, to the cent
};

// The giros still open on an outlet's invoices (types 9 and 16, positive sales, a giro number), of
// one product group or, without one, of every group. A giro met again later counts once. A missing
// AR card reads as no giros.
dao::Result<OpenGiros> CountOpenGiros(dao::Database& db, const QString& siteSuffix, const QString& outletCode,
                                      const std::optional<QString>& group);

// The open giros of every outlet, read once and handed out outlet by outlet in OutletCode order (the
// order of the outlet queries), for reports that walk the whole summary: one query instead of one per
// outlet. Asking for an outlet before the last one asked falls back to the outlet's own query.
class OpenGiroWalk {
 public:
  OpenGiroWalk(dao::Database db, QString siteSuffix);
  dao::Result<OpenGiros> giros(const QString& outletCode, QStringView group);

 private:
  dao::Database db_;
  QString site_;
  CardWalk walk_;
  std::vector<QStringView> numbers_;  // the giro numbers of the outlet at hand
};

}  // namespace si::reports
