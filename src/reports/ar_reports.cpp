/*
 * Parses a report request's selection text into a ReportSelection, and OutletSelection turns that
 * selection plus the group and outlet-type filters into a query on the site's AR summary table. It
 * does this by picking the one matching row of a fixed table of WHERE clauses and binding the
 * codes in that clause's order. Open giros of an outlet are counted in one of two ways: by a
 * per-outlet query in CountOpenGiros, or, for reports that ask outlet by outlet in code order,
 * through OpenGiroWalk. OpenGiroWalk reads card rows in chunks via CardWalk and falls back to the
 * per-outlet query when an outlet is asked out of order.
 */
#include "reports/ar_reports.h"

#include <algorithm>
#include <set>

#include "text/fixed_width.h"
#include "text/money.h"

namespace si::reports {

using text::Mid;
using text::Trim;

namespace {

// None of these tokens is a prefix of another, so the order of the startsWith tests in
// ParseReportSelection does not decide which form a text gets.
const QString kBySubRoute = QStringLiteral("@@BySubRoute@@");
const QString kBySalesman = QStringLiteral("@@BySalesman@@");
const QString kBySubRouteAndSalesman = QStringLiteral("@@BySubRouteAndSalesman@@");
const QString kSummaryAllSalesman = QStringLiteral("@@SummaryAllSalesman@@");
const QString kSummaryAllGeoGraphy = QStringLiteral("@@SummaryAllGeoGraphy@@");

// One outlet query per selection form, product group given or not, outlet type given or not. The
// parameters follow in the order salesman, sub-route, product group, outlet type.
struct SelectionQuery {
  SelectionForm form;
  // Whether the clause carries a product-group and an outlet-type parameter; OutletSelection
  // matches these against what the request gives.
  bool group;
  bool type;
  dao::SqlFragment where;  // "" for no condition
};

// Each combination of form, group and type appears exactly once, 16 rows in all. The list forms
// and Unknown have no row, so OutletSelection gives nullopt for them.
constexpr SelectionQuery kSelectionQueries[] = {
    {SelectionForm::All, false, false, ""},
    {SelectionForm::All, true, false, "GroupProductCode = ?"},
    {SelectionForm::All, false, true, "OutletType = ?"},
    {SelectionForm::All, true, true, "GroupProductCode = ? And OutletType = ?"},
    {SelectionForm::BySubRoute, false, false, "SubRouteCode = ?"},
    {SelectionForm::BySubRoute, true, false, "SubRouteCode = ? And GroupProductCode = ?"},
    {SelectionForm::BySubRoute, false, true, "SubRouteCode = ? And OutletType = ?"},
    {SelectionForm::BySubRoute, true, true, "SubRouteCode = ? And GroupProductCode = ? And OutletType = ?"},
    {SelectionForm::BySalesman, false, false, "SalesmanCode = ?"},
    {SelectionForm::BySalesman, true, false, "SalesmanCode = ? And GroupProductCode = ?"},
    {SelectionForm::BySalesman, false, true, "SalesmanCode = ? And OutletType = ?"},
    {SelectionForm::BySalesman, true, true, "SalesmanCode = ? And GroupProductCode = ? And OutletType = ?"},
    {SelectionForm::BySubRouteAndSalesman, false, false, "SalesmanCode = ? And SubRouteCode = ?"},
    {SelectionForm::BySubRouteAndSalesman, true, false,
     "SalesmanCode = ? And SubRouteCode = ? And GroupProductCode = ?"},
    {SelectionForm::BySubRouteAndSalesman, false, true,
     "SalesmanCode = ? And SubRouteCode = ? And OutletType = ?"},
    {SelectionForm::BySubRouteAndSalesman, true, true,
     "SalesmanCode = ? And SubRouteCode = ? And GroupProductCode = ? And OutletType = ?"},
};

}  // namespace

// The database error's description becomes the exception's what() text.
ReportFailed::ReportFailed(const dao::Error& error) : std::runtime_error(error.description.toStdString()) {}

ReportSelection ParseReportSelection(const QString& selection) {
  ReportSelection s;
  // A selection of blanks keeps the default form All with empty codes. A text with blanks before
  // its token matches no prefix below and reads as Unknown.
  if (Trim(selection).isEmpty()) return s;
  if (selection.startsWith(kBySubRoute)) {
    s.form = SelectionForm::BySubRoute;
    s.subRoute = Trim(selection.mid(kBySubRoute.size()));
  } else if (selection.startsWith(kBySalesman)) {
    s.form = SelectionForm::BySalesman;
    s.salesman = Trim(selection.mid(kBySalesman.size()));
  } else if (selection.startsWith(kSummaryAllSalesman)) {
    s.form = SelectionForm::SummaryAllSalesman;
    // The list codes are kept as received, untrimmed.
    s.listCodes = selection.mid(kSummaryAllSalesman.size());
  } else if (selection.startsWith(kSummaryAllGeoGraphy)) {
    s.form = SelectionForm::SummaryAllGeoGraphy;
    s.listCodes = selection.mid(kSummaryAllGeoGraphy.size());
  } else if (selection.startsWith(kBySubRouteAndSalesman)) {
    s.form = SelectionForm::BySubRouteAndSalesman;
    const QString rest = selection.mid(kBySubRouteAndSalesman.size());
    // The text after the token holds the salesman in its first 20 characters and the sub-route in
    // the next 20.
    s.salesman = Trim(Mid(rest, 1, 20));
    s.subRoute = Trim(Mid(rest, 21, 20));
  } else {
    s.form = SelectionForm::Unknown;
  }
  return s;
}

ReportSelection ParseOutletSelection(const QString& selection) {
  ReportSelection s = ParseReportSelection(selection);
  // Demoted to Unknown so that OutletSelection returns nullopt for them.
  if (s.form == SelectionForm::SummaryAllSalesman || s.form == SelectionForm::SummaryAllGeoGraphy)
    s.form = SelectionForm::Unknown;
  return s;
}

bool GroupGiven(const QString& groupProductFilter) {
  const QString g = Trim(groupProductFilter);
  // The "Combine All" test is case-sensitive after trimming: "  Combine All " gives false, while
  // "combine all" counts as a given group.
  return !g.isEmpty() && g != QLatin1String("Combine All");
}

QString LookupGroupText(const QString& groupProductFilter) {
  // For example, " G1 " gives "G1", and "Combine All" gives "$General$".
  return GroupGiven(groupProductFilter) ? Trim(groupProductFilter) : QStringLiteral("$General$");
}

QString ARSummaryTable(const QString& siteSuffix) {
  return QStringLiteral("ARSummaryOutlet") + siteSuffix;
}
QString ARCardTable(const QString& siteSuffix) {
  return QStringLiteral("DetailARCard") + siteSuffix;
}
QString ARCardArchiveTable(const QString& siteSuffix, const QString& year) {
  // For suffix S and year Y, the result is "DetailARCard" + S + "Year" + Y.
  return ARCardTable(siteSuffix) + QStringLiteral("Year") + year;
}

dao::Value KeyValue(const QString& code) {
  return dao::Value::text(KeyText(code).toString());
}

QStringView KeyText(QStringView code) {
  const QStringView key = text::TrimmedView(code);
  // An empty or blank code becomes one blank. The view returned otherwise points into `code` and
  // lives only as long as it does.
  return key.isEmpty() ? QStringView(u" ") : key;
}

std::optional<dao::Query> OutletSelection(const QString& siteSuffix, const ReportSelection& selection,
                                          const QString& groupProductFilter, const QString& outletTypeFilter,
                                          CombineAll combineAll) {
  // With EveryGroup, "Combine All" means no group condition. With AsGroupCode, any non-blank
  // filter, "Combine All" included, is bound as a group code.
  const bool group = combineAll == CombineAll::EveryGroup ? GroupGiven(groupProductFilter)
                                                          : !Trim(groupProductFilter).isEmpty();
  const QString type = Trim(outletTypeFilter);
  for (const SelectionQuery& q : kSelectionQueries) {
    // Because each combination occurs once, the first row that passes is the only one.
    if (q.form != selection.form || q.group != group || q.type != !type.isEmpty()) continue;
    // Parameters are pushed in the clause's placeholder order: salesman, sub-route, group, type.
    // For example, BySubRouteAndSalesman with group G and no type binds [salesman, subRoute, G].
    std::vector<dao::Value> parameters;
    if (selection.form == SelectionForm::BySalesman || selection.form == SelectionForm::BySubRouteAndSalesman)
      parameters.push_back(KeyValue(selection.salesman));
    if (selection.form == SelectionForm::BySubRoute || selection.form == SelectionForm::BySubRouteAndSalesman)
      parameters.push_back(KeyValue(selection.subRoute));
    if (group) parameters.push_back(KeyValue(groupProductFilter));
    if (!type.isEmpty()) parameters.push_back(KeyValue(type));
    dao::Query query(ARSummaryTable(siteSuffix));
    // Only the All row without filters has an empty clause; leaving `where` unset then selects
    // every summary row.
    if (*q.where.text() != '\0') query.where(q.where, std::move(parameters));
    query.orderBy("OutletCode");
    return query;
  }
  return std::nullopt;
}

// ---- Open giros -----------------------------------------------------------------------------------

dao::Result<OpenGiros> CountOpenGiros(dao::Database& db, const QString& siteSuffix, const QString& outletCode,
                                      const std::optional<QString>& group) {
  // Selected by customer alone, so the customer index serves whatever statistics the table has; the
  // product group, compared as the engine compares text, is taken here.
  dao::Query query(ARCardTable(siteSuffix));
  query.where(
      "CustomerCode = ? And Len(Trim(GiroNumber)) > 0 And SalesAmount > 0 And (TypeOfTRN = 9 OR TypeOfTRN = "
      "16)",
      {KeyValue(outletCode)});
  query.select(
      {QStringLiteral("GiroNumber"), QStringLiteral("GiroAccepted"), QStringLiteral("GroupProduct")});
  auto rows = db.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rows.ok()) {
    // A missing AR card table means the outlet has no giros; any other error goes to the caller.
    if (rows.error().code == dao::ErrorCode::NoSuchTable) return OpenGiros{};
    return rows.error();
  }
  // The wanted group is keyed once; each row's group is compared with CompareKeys, which ignores
  // the case of A-Z only.
  const QString wanted = group ? KeyValue(*group).rawText() : QString();
  OpenGiros giros;
  std::set<QString> seen;
  while (!rows->eof()) {
    const bool inGroup =
        !group || CompareKeys(KeyValue(TextOf(*rows, QStringLiteral("GroupProduct"))).rawText(), wanted) == 0;
    if (inGroup) {
      // Every row of the group adds its GiroAccepted, repeats included; only the count is
      // de-duplicated.
      giros.amount += NumberOf(*rows, QStringLiteral("GiroAccepted"));
      if (seen.insert(Trim(TextOf(*rows, QStringLiteral("GiroNumber")))).second) giros.count += 1;
    }
    if (!rows->moveNext()) break;
  }
  rows->close();
  // The sum is rounded to the cent once, after all rows are added.
  giros.amount = text::Cents(giros.amount);
  return giros;
}

namespace {

// The card rows that can carry an open giro, of the customers from a code on, and what each contributes.
constexpr dao::SqlFragment kOpenGiroRows =
    "Len(Trim(GiroNumber)) > 0 And SalesAmount > 0 And (TypeOfTRN = 9 OR TypeOfTRN = 16) And CustomerCode >= "
    "?";
// The places of the fields as listed to the walk in the constructor below; rows.at(r, …) reads
// with these.
enum GiroField { kGiroGroup, kGiroNumber, kGiroAccepted };

}  // namespace

// db_ is declared before walk_, so it copies `db` before walk_ moves from it; reordering those
// members would leave db_ empty.
OpenGiroWalk::OpenGiroWalk(dao::Database db, QString siteSuffix)
    : db_(db),
      site_(siteSuffix),
      walk_(std::move(db), ARCardTable(siteSuffix), kOpenGiroRows,
            {QStringLiteral("GroupProduct"), QStringLiteral("GiroNumber"), QStringLiteral("GiroAccepted")}) {}

dao::Result<OpenGiros> OpenGiroWalk::giros(const QString& outletCode, QStringView group) {
  auto walked = walk_.rowsOf(outletCode);
  if (!walked.ok()) return walked.error();
  // Behind the walk: only when the caller's order is not the walk's.
  if (!*walked) return CountOpenGiros(db_, site_, outletCode, group.toString());
  const CardRows& rows = **walked;
  const QStringView wanted = KeyText(group);
  OpenGiros giros;
  // The giro numbers of the outlet's rows, counted once each when all are in.
  std::vector<QStringView>& numbers = numbers_;
  numbers.clear();
  std::vector<QString> made;  // the texts of values stored as numbers
  // Text and Null values are viewed in place. A number's text is made once and kept in `made` so
  // that its view lives through the loop.
  const auto textOf = [&made](const dao::ValueView& v) -> QStringView {
    if (v.isText() || v.isNull()) return v.rawText();
    made.push_back(v.toTextOr());
    return made.back();
  };
  for (qint64 r = 0; r < rows.size(); ++r) {
    if (CompareKeys(KeyText(textOf(rows.at(r, kGiroGroup))), wanted) != 0) continue;
    giros.amount += rows.at(r, kGiroAccepted).toDoubleOr(0);
    numbers.push_back(text::TrimmedView(textOf(rows.at(r, kGiroNumber))));
  }
  giros.amount = text::Cents(giros.amount);
  std::sort(numbers.begin(), numbers.end());
  // Sort-then-unique counts distinct trimmed numbers exactly as written: "G1", "G2", "G1" sorts to
  // G1, G1, G2, which gives 2.
  giros.count = static_cast<qint32>(std::unique(numbers.begin(), numbers.end()) - numbers.begin());
  return giros;
}

}  // namespace si::reports
