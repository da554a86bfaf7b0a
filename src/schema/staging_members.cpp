/*
 * Defines the staging-table members as static data, each paired with its table-name prefix and the
 * highest table number RunStagingUpgrade walks to. Columns made with Added carry Fill::none, so no
 * fill is applied to rows already in the table.
 */
#include "schema/members.h"

namespace si::schema {

namespace {

MemberColumn Added(const char* name, const char* statement) {
  return {QLatin1String(name), QLatin1String(statement), Fill::none()};
}

}  // namespace

const std::vector<StagingMember>& StagingMembers() {
  // These names are built on every call but are used only when the static vector is first
  // initialized.
  const QString header = QStringLiteral("tmpInvoiceHeader");
  const QString detail = QStringLiteral("tmpInvoiceDetail");
  // lastTable is inclusive: 20 covers tables 0 through 20 and 30 covers tables 0 through 30. The
  // staging cust-tax member probes "custtaxname" and has no CustTaxZip column.
  static const std::vector<StagingMember> members = {
      {{QStringLiteral("AddBonusValueToStagingDetail"),
        QStringLiteral("bonusvalue"),
        {Added("BonusValue", " Add Column BonusValue double;")},
        {}},
       detail,
       20},
      {{QStringLiteral("AddCustTaxColumnsToStagingHeader"),
        QStringLiteral("custtaxname"),
        {Added("CustTaxName", " Add Column CustTaxName text(50);"),
         Added("CustTaxAddr1", " Add Column CustTaxAddr1 text(50);"),
         Added("CustTaxAddr2", " Add Column CustTaxAddr2 text(50);"),
         Added("CustTaxCity", " Add Column CustTaxCity text(20);"),
         Added("CustTaxRegion", " Add Column CustTaxRegion text(20);"),
         Added("CustTaxCountry", " Add Column CustTaxCountry text(20);")},
        {}},
       header,
       20},
      {{QStringLiteral("AddStatusToStagingHeader"),
        QStringLiteral("status"),
        {Added("Status", " Add Column Status Integer;")},
        {}},
       header,
       20},
      {{QStringLiteral("AddContentToStagingDetail"),
        QStringLiteral("content"),
        {Added("Content", " Add Column Content double;")},
        {}},
       detail,
       20},
      {{QStringLiteral("AddGroupNamesToStagingDetail"),
        QStringLiteral("groupproductname"),
        {Added("GroupProductName", " Add Column GroupProductName text(50);"),
         Added("PrincipalName", " Add Column PrincipalName text(50);")},
        {}},
       detail,
       30},
      {{QStringLiteral("AddRefTaxInvToStagingHeader"),
        QStringLiteral("reftaxinvcode"),
        {Added("RefTaxInvCode", " Add Column RefTaxInvCode Text(20);"),
         Added("RefTaxInvNumber", " Add Column RefTaxInvNumber Text(20);")},
        {}},
       header,
       30},
  };
  return members;
}

}  // namespace si::schema
