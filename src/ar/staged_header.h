#pragma once

#include "ar/invoice_totals.h"
#include "dao/database.h"
#include "dao/result.h"
#include "dao/value.h"

namespace si::ar {

// The columns of a slot's staged invoice header that the AR postings read, as stored (missing values
// stay Null).
struct StagedHeader {
  dao::Value DateInvoice;
  dao::Value NumberInvoice;
  dao::Value OutletCode;
  dao::Value OutletType;
  dao::Value UnderSubRoute;
  dao::Value ReferenceNumber;
  dao::Value SalesmanCode;
  dao::Value TermOfPayment;
  dao::Value PaymentMethod;
  dao::Value Installment;
  dao::Value TotalNetValue;  // the invoice value including tax
  dao::Value TotalTaxAmount;
  dao::Value GroupProduct;
  dao::Value CompanyTaxCode;
  dao::Value CompanyTaxNumberUsed;
};

// The header's totals as the AR rows take them, each to the cent once, so the card rows, their
// installment shares and the summary hold one value (the header log keeps the station's text).
InvoiceTotals TotalsOf(const StagedHeader& header);

// The first (only) row of tmpInvoiceHeader<slot> in SvrSumSI. A missing table or an empty one is an
// error: there is no invoice to post.
dao::Result<StagedHeader> ReadStagedHeader(dao::Database& summaryDb, int slot);

}  // namespace si::ar
