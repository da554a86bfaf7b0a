/*
 * Defines the invoice header and invoice detail layouts, plus two creators that make a table of
 * each through CreateTable under a name the caller gives. The header layout is a static built from
 * one braced list. The detail layout needs a loop for its repeated discount columns, so a builder
 * in the anonymous namespace assembles it, and InvoiceDetailLayout keeps the result in a
 * function-local static. In both layouts, the order of the field list is the column order of every
 * table made from it, and each index covers a single column.
 */
#include "database/layouts/invoice_layouts.h"

namespace si::database {

using namespace fields;

// Holds the customer's and the company's address and tax fields, the salesman, the terms and the
// totals of an invoice. Some widths differ from the AR tables: SalesmanCode is 12 characters here
// against 20 on the AR card, and ServerConfirmNumber is Double here but Single there. Ndex covers
// DateInvoice, and NoUrut is only Ndex2, whereas in the detail layout NoUrut is Ndex.
const TableLayout& InvoiceHeaderLayout() {
  static const TableLayout layout{{
                                      Single("NoUrut"),
                                      Date("DateInvoice"),
                                      Text("NumberInvoice", 20),
                                      Text("OutletCode", 12),
                                      Text("OutletType", 12),
                                      Text("OutletName", 50),
                                      Text("UnderSubRoute", 20),
                                      Text("GeoHierarchie", 100),
                                      Integer("CustPriceSetting"),
                                      Text("CustAddr1", 50),
                                      Text("CustAddr2", 50),
                                      Text("CustCity", 20),
                                      Text("CustRegion", 20),
                                      Text("CustCountry", 20),
                                      Text("CustZip", 20),
                                      Text("CustPhone1", 20),
                                      Text("CustPhone2", 20),
                                      Text("CustFax", 20),
                                      Text("CustTaxNumber", 20),
                                      Text("CompanyName", 50),
                                      Text("CompanyAddress1", 50),
                                      Text("CompanyAddress2", 50),
                                      Text("CompanyCity", 20),
                                      Text("CompanyRegion", 20),
                                      Text("CompanyCountry", 20),
                                      Text("CompanyZip", 20),
                                      Text("CompanyTaxCode", 20),
                                      Text("CompanyTaxNumberStart", 20),
                                      Text("CompanyTaxNumberEnd", 20),
                                      Text("CompanyTaxNumberUsed", 20),
                                      Text("CompanyTaxAssignedNumber", 50),
                                      Text("CompanyTaxAssignedDate", 50),
                                      Text("TAXNUMBER", 50),
                                      Text("OtherTaxProperties", 50),
                                      Integer("CreditTerm"),
                                      Double("CreditLimit"),
                                      Double("CreditRemain"),
                                      Date("ReferenceDate"),
                                      Text("ReferenceNumber", 20),
                                      Text("SalesmanCode", 12),
                                      Text("SalesmanTitle", 20),
                                      Text("Hierarchie", 54),
                                      Integer("TermOfPayment"),
                                      Date("DueDate"),
                                      Integer("PaymentMethod"),
                                      Double("TotalItemDiscountAmount"),
                                      Double("TotalTaxAmount"),
                                      Integer("NumberOfItem"),
                                      Double("SubTotalAmount"),
                                      Double("TotalExtraDiscountAmount"),
                                      Double("TotalNetValue"),
                                      Double("TotalCOGS"),
                                      Integer("TypeOfThisFile"),
                                      Text("WareHouseCode", 12),
                                      Single("DetailRecNoStart"),
                                      Single("DetailRecNoEnd"),
                                      Double("CNValueRemaining"),
                                      Double("ServerConfirmNumber"),
                                      Text("GroupProduct", 12),
                                      Integer("HasDownLine"),
                                      Text("DownLineCustomer", 12),
                                      Integer("Installment"),
                                      Integer("InstallmentInterval"),
                                      Text("CustTaxName", 50),
                                      Text("CustTaxAddr1", 50),
                                      Text("CustTaxAddr2", 50),
                                      Text("CustTaxCity", 20),
                                      Text("CustTaxRegion", 20),
                                      Text("CustTaxCountry", 20),
                                      Text("CustTaxZip", 20),
                                      Integer("Status"),
                                      Text("CustGroupCode", 20),
                                      Text("OutletTypeName", 50),
                                      Text("WarehouseName", 50),
                                      Text("CustGroupName", 50),
                                      Text("SupervisorCode", 20),
                                      Text("SupervisorName", 50),
                                      Text("RefTaxInvCode", 20),
                                      Text("RefTaxInvNumber", 20),
                                      Double("GrossSales"),
                                      Date("SecondDate"),
                                      Text("UserID", 20),
                                      Text("CallsBy", 20),
                                  },
                                  {
                                      {"Ndex", "DateInvoice"},
                                      {"Ndex1", "NumberInvoice"},
                                      {"Ndex2", "NoUrut"},
                                      {"Ndex3", "GroupProduct"},
                                      {"Ndex4", "CustGroupCode"},
                                      {"Ndex5", "SecondDate"},
                                  }};
  return layout;
}

namespace {

// A braced list cannot contain a loop, so the layout is built in three steps. First come 34 fixed
// fields with their three indexes, then Disc1 to Disc16, then six trailing fields, for 56 columns
// in all. So Content is column 34, Disc1 is 35, Disc16 is 50, IncrementalMethod is 51 and
// PrincipalName is 56. The discount names carry no zero padding, so Disc10 directly follows Disc9.
// All indexes are fixed in the first list, so none of the appended columns is indexed.
TableLayout MakeInvoiceDetailLayout() {
  TableLayout layout{{
                         Single("NoUrut"),
                         Date("InvoiceDate"),
                         Text("InvoiceNumber", 20),
                         Integer("StressedItemCode"),
                         Text("ItemCode", 12),
                         Text("ItemDesc", 50),
                         Text("GroupProduct", 12),
                         Text("PrincipalCode", 12),
                         Double("OrderQty"),
                         Text("Package", 12),
                         Integer("SatuanPembagi"),
                         Double("PriceSet"),
                         Double("PriceTax"),
                         Double("COGS"),
                         Double("COGSTaxExcl"),
                         Double("PersenDiscount"),
                         Double("PersenDiscountValue"),
                         Double("TaxValue"),
                         Double("FixDiscount"),
                         Text("BonusCode", 12),
                         Text("BonusGroupProduct", 20),
                         Text("BonusPrincipalCode", 20),
                         Text("BonusPackage", 12),
                         Double("BonusQty"),
                         Integer("BonusPricedItem"),
                         Double("BonusCOGS"),
                         Integer("BonusRelateToSalesQty"),
                         Integer("BonusContainedSmallUnit"),
                         Text("IVAccessConfirmedNumber", 12),
                         Text("CCAccessConfirmedNumber", 12),
                         Text("SIAccessConfirmedNumber", 12),
                         Text("SubCustomerCode", 12),
                         Double("BonusValue"),
                         Double("Content"),
                     },
                     {
                         {"Ndex", "NoUrut"},
                         {"Ndex1", "InvoiceNumber"},
                         {"Ndex2", "SubCustomerCode"},
                     }};
  // The sixteen successive discount rates follow Content.
  for (int k = 1; k <= 16; ++k) layout.fields.push_back(Double(QStringLiteral("Disc%1").arg(k)));
  // The elements of an initializer list are const, so the loop variable is a copy, which is then
  // moved into the vector. The order of this list decides columns 51 to 56, so reordering it
  // changes the columns of tables made afterwards.
  for (FieldDef tail :
       {Integer("IncrementalMethod"), Integer("ProtectProgram"), Integer("DiscountBeforeTaxMethod"),
        Integer("InvoiceIncludeBonus"), Text("GroupProductName", 50), Text("PrincipalName", 50)}) {
    layout.fields.push_back(std::move(tail));
  }
  // The layout is returned by value, and the static in InvoiceDetailLayout is initialized from
  // that result.
  return layout;
}

}  // namespace

const TableLayout& InvoiceDetailLayout() {
  // C++ runs this initialization once, even when first called from several threads at the same
  // time. Later calls get the same object without rebuilding it.
  static const TableLayout layout = MakeInvoiceDetailLayout();
  return layout;
}

// This makes the table under exactly the name given, with no suffix added, and returns
// CreateTable's status unchanged. The detail creator below works the same way.
dao::Status CreateInvoiceHeaderLogTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, InvoiceHeaderLayout());
}

dao::Status CreateInvoiceDetailLogTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, InvoiceDetailLayout());
}

}  // namespace si::database
