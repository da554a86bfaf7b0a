/*
 * Defines the invoice-log members, the second-date member and the UserID/CallsBy member as static
 * data, together with a lookup of any member by its operation name. Each member joins an operation
 * name and a probe text with its columns and indexes. Each column carries the statement that adds
 * it and a fill for the rows already there. The Blank and Zero helpers build columns filled with a
 * single space or with 0. The vector's order is the order UpgradePeriodTables runs the members and
 * LogMembers keeps when it filters them.
 */
#include "schema/members.h"

namespace si::schema {

namespace {

// The blank fill is one space, not an empty text.
const dao::Value kBlank = dao::Value::text(QStringLiteral(" "));

MemberColumn Column(const QString& name, const QString& statement, dao::Value fill) {
  return {name, statement, Fill::value(std::move(fill))};
}

MemberColumn Blank(const char* name, const char* statement) {
  return Column(QLatin1String(name), QLatin1String(statement), kBlank);
}

MemberColumn Zero(const char* name, const char* statement) {
  return Column(QLatin1String(name), QLatin1String(statement), dao::Value::dbl(0));
}

// Disc1..Disc16 and the discount-method columns: the line's single rate becomes the first rate of the
// cascade, discounted before tax, its amounts still to be worked out.
std::vector<MemberColumn> DiscColumns() {
  std::vector<MemberColumn> columns;
  // Disc1 is computed from the one column read, PersenDiscount, which read[0] holds.
  columns.push_back({QStringLiteral("Disc1"), QStringLiteral(" Add Column Disc1 double ;"),
                     Fill::computed({QStringLiteral("PersenDiscount")},
                                    [](const std::vector<dao::Value>& read) { return read[0]; })});
  // k runs from 2 to 16, giving Disc2 through Disc16, 15 columns filled with 0.
  for (int k = 2; k <= 16; ++k) {
    const QString name = QStringLiteral("Disc") + QString::number(k);
    columns.push_back(Column(name, QStringLiteral(" Add Column ") + name + QStringLiteral(" double ;"),
                             dao::Value::dbl(0)));
  }
  columns.push_back(Zero("IncrementalMethod", " Add Column IncrementalMethod Integer ;"));
  columns.push_back(Zero("ProtectProgram", " Add Column ProtectProgram Integer ;"));
  // The fill is the double 1 although the column is declared Integer.
  columns.push_back(Column(QStringLiteral("DiscountBeforeTaxMethod"),
                           QStringLiteral(" Add Column DiscountBeforeTaxMethod Integer ;"),
                           dao::Value::dbl(1)));
  columns.push_back(Zero("InvoiceIncludeBonus", " Add Column InvoiceIncludeBonus Integer ;"));
  columns.push_back(Zero("PersenDiscountValue", " Add Column PersenDiscountValue Double ;"));
  columns.push_back(Zero("TaxValue", " Add Column TaxValue Double ;"));
  return columns;
}

}  // namespace

const std::vector<PeriodLogMember>& PeriodLogMembersBeforeRecalculation() {
  // Nine members in the order they run, with the trailing flag marking header (true) or detail
  // (false). Only AddCustGroupCodeToHeaderLog also brings an index, Ndex4 on CustGroupCode.
  static const std::vector<PeriodLogMember> members = {
      {{QStringLiteral("AddBonusValueToDetailLog"),
        QStringLiteral("bonusvalue"),
        {Zero("BonusValue", " Add Column BonusValue double ;")},
        {}},
       false},
      {{QStringLiteral("AddCustTaxColumnsToHeaderLog"),
        QStringLiteral("custtaxzip"),
        {Blank("CustTaxName", " Add Column CustTaxName text(50);"),
         Blank("CustTaxAddr1", " Add Column CustTaxAddr1 text(50);"),
         Blank("CustTaxAddr2", " Add Column CustTaxAddr2 text(50);"),
         Blank("CustTaxCity", " Add Column CustTaxCity text(20);"),
         Blank("CustTaxRegion", " Add Column CustTaxRegion text(20);"),
         Blank("CustTaxCountry", " Add Column CustTaxCountry text(20);"),
         Blank("CustTaxZip", " Add Column CustTaxZip text(20);")},
        {}},
       true},
      {{QStringLiteral("AddStatusToHeaderLog"),
        QStringLiteral("status"),
        {Zero("Status", " Add Column Status Integer;")},
        {}},
       true},
      {{QStringLiteral("AddContentToDetailLog"),
        QStringLiteral("content"),
        {Zero("Content", " Add Column Content double ;")},
        {}},
       false},
      {{QStringLiteral("AddCustGroupCodeToHeaderLog"),
        QStringLiteral("custgroupcode"),
        {Blank("CustGroupCode", " Add Column CustGroupCode Text(20) ;")},
        {{QStringLiteral("Ndex4"), QStringLiteral("CustGroupCode")}}},
       true},
      {{QStringLiteral("AddDiscColumnsToDetailLog"), QStringLiteral("disc1"), DiscColumns(), {}}, false},
      {{QStringLiteral("AddOutletNamesToHeaderLog"),
        QStringLiteral("outlettypename"),
        {Blank("OutletTypeName", " Add Column OutletTypeName Text(50) ;"),
         Blank("WarehouseName", " Add Column WarehouseName Text(50) ;"),
         Blank("CustGroupName", " Add Column CustGroupName Text(50) ;"),
         Blank("SupervisorCode", " Add Column SupervisorCode Text(20) ;"),
         Blank("SupervisorName", " Add Column SupervisorName Text(50) ;")},
        {}},
       true},
      {{QStringLiteral("AddGroupNamesToDetailLog"),
        QStringLiteral("groupproductname"),
        {Blank("GroupProductName", " Add Column GroupProductName Text(50) ;"),
         Blank("PrincipalName", " Add Column PrincipalName Text(50) ;")},
        {}},
       false},
      {{QStringLiteral("AddRefTaxInvToHeaderLog"),
        QStringLiteral("reftaxinvcode"),
        {Blank("RefTaxInvCode", " Add Column RefTaxInvCode Text(20) ;"),
         Blank("RefTaxInvNumber", " Add Column RefTaxInvNumber Text(20) ;")},
        {}},
       true},
  };
  return members;
}

const PeriodLogMember& SecondDateMember() {
  // A header member that fills existing rows with the date value 0 and adds Ndex5 on SecondDate.
  static const PeriodLogMember member{
      {QStringLiteral("AddSecondDateToHeaderLog"),
       QStringLiteral("seconddate"),
       {Column(QStringLiteral("SecondDate"), QStringLiteral(" Add Column SecondDate Date ;"),
               dao::Value::date(0))},
       {{QStringLiteral("Ndex5"), QStringLiteral("SecondDate")}}},
      true};
  return member;
}

const UpgradeMember& UserIdCallsByMember() {
  // The final true is the fillAlways flag that layout_upgrades clears in its own copy of this
  // member.
  static const UpgradeMember member{
      QStringLiteral("AddUserIdCallsByToHeaderLogs"),
      QStringLiteral("callsby"),
      {Blank("UserID", " Add Column UserID Text(20);"), Blank("CallsBy", " Add Column CallsBy Text(20);")},
      {},
      true};
  return member;
}

const UpgradeMember* FindMember(const QString& operation) {
  // The list is built anew on every call and searched in order, so if two members shared a name
  // the first in this order would win.
  std::vector<const UpgradeMember*> all;
  for (const UpgradeMember& m : ARStartupMembers()) all.push_back(&m);
  for (const StagingMember& m : StagingMembers()) all.push_back(&m.member);
  for (const PeriodLogMember& m : PeriodLogMembersBeforeRecalculation()) all.push_back(&m.member);
  for (const UpgradeMember* m :
       {&PaymentColumnsMember(), &BonusColumnsPeriodMember(), &OtherFixDiscountColumnsPeriodMember(),
        &BonusColumnsYearMember(), &OtherFixDiscountColumnsYearMember(), &ItemCostMember(),
        &SecondDateMember().member, &UserIdCallsByMember()}) {
    all.push_back(m);
  }
  for (const UpgradeMember* m : all) {
    if (m->name == operation) return m;
  }
  return nullptr;
}

}  // namespace si::schema
