/*
 * Holds, as constant data, the column additions run at startup. Each UpgradeMember gives a name,
 * the lowercase form of one of its own columns, and the columns to add, each with its Add Column
 * clause and a Fill. It also lists pairs of index name and column. Both accessors build their data
 * once in a function-local static and return a reference to it.
 */
#include "schema/members.h"

namespace si::schema {

namespace {

// One space, the Fill of most new text columns below; numeric and date columns get 0 instead.
const dao::Value kBlank = dao::Value::text(QStringLiteral(" "));

}  // namespace

const std::vector<UpgradeMember>& ARStartupMembers() {
  // Initialised on the first call only (C++ does this once even with concurrent callers), so every
  // caller gets the same vector with its entries in this order.
  static const std::vector<UpgradeMember> members = {
      {QStringLiteral("AddGroupProductToARCard"),
       QStringLiteral("groupproduct"),
       {{QStringLiteral("GroupProduct"), QStringLiteral(" Add Column GroupProduct Text(12);"), Fill::none()}},
       {{QStringLiteral("Ndex8"), QStringLiteral("GroupProduct")}}},
      {QStringLiteral("AddGiroColumnsToARCard"),
       QStringLiteral("giroaccepted"),
       {{QStringLiteral("GiroAccepted"), QStringLiteral(" Add Column GiroAccepted Double ;"),
         Fill::value(dao::Value::dbl(0))},
        {QStringLiteral("GiroNumber"), QStringLiteral(" Add Column GiroNumber Text(20);"),
         Fill::value(kBlank)},
        {QStringLiteral("GiroDueDate"), QStringLiteral(" Add Column GiroDueDate DateTime ;"),
         Fill::value(dao::Value::date(0))}},
       {{QStringLiteral("Ndex9"), QStringLiteral("GiroNumber")},
        {QStringLiteral("Ndex10"), QStringLiteral("GiroDueDate")}}},
      {QStringLiteral("AddTaxInvoiceColumnsToARCard"),
       QStringLiteral("taxinvoicecode"),
       {{QStringLiteral("TaxInvoiceCode"), QStringLiteral(" Add Column TaxInvoiceCode Text(20) ;"),
         Fill::value(kBlank)},
        {QStringLiteral("TaxInvoiceNumber"), QStringLiteral(" Add Column TaxInvoiceNumber Text(20);"),
         Fill::value(kBlank)}},
       {}},
      {QStringLiteral("AddOutletTypeToARSummary"),
       QStringLiteral("outlettype"),
       {{QStringLiteral("OutletType"), QStringLiteral(" Add Column OutletType Text(12) ;"),
         Fill::value(kBlank)}},
       {{QStringLiteral("Ndex3"), QStringLiteral("OutletType")}}},
      {QStringLiteral("AddSalesmanColumnsToARCard"),
       QStringLiteral("salesmancode"),
       {{QStringLiteral("SalesmanCode"), QStringLiteral(" Add Column SalesmanCode Text(20);"),
         Fill::value(kBlank)},
        {QStringLiteral("PersonInCharge"), QStringLiteral(" Add Column PersonInCharge Text(50) ;"),
         Fill::value(kBlank)}},
       {}},
  };
  return members;
}

// Kept apart from the startup list: its four columns are added with Fill::none() and it has no
// index pairs; its lowercase key matches its last column, PaymentDate.
const UpgradeMember& PaymentColumnsMember() {
  static const UpgradeMember member{
      QStringLiteral("AddPaymentColumns"),
      QStringLiteral("paymentdate"),
      {{QStringLiteral("ReferenceNumber"), QStringLiteral(" Add Column ReferenceNumber Text(20);"),
        Fill::none()},
       {QStringLiteral("DocumentName"), QStringLiteral(" Add Column DocumentName Text(20);"), Fill::none()},
       {QStringLiteral("DocumentNote"), QStringLiteral(" Add Column DocumentNote Text(20);"), Fill::none()},
       {QStringLiteral("PaymentDate"), QStringLiteral(" Add Column PaymentDate datetime ;"), Fill::none()}},
      {}};
  return member;
}

}  // namespace si::schema
