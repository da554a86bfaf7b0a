#pragma once

#include <QString>

#include <functional>

#include "dao/database.h"
#include "dao/result.h"
#include "dao/value.h"

namespace si::ar {

// Process values the AR postings of an invoice need.
struct ARPostingValues {
  QString siteSuffix;      // the trimmed SiteCode that ends the AR table names
  double workingDate = 0;  // the business date, day serial
};

// Takes the next confirmation number inside the caller's transaction.
using NextConfirmNumberSource = std::function<dao::Result<int>()>;

// What the AR card posting did with the slot's staged invoice.
struct ARCardPosting {
  // True when the invoice was a credit sale and its rows were written; false for any other payment
  // method: nothing was written and the AR summary posting is to be skipped.
  bool booked = false;
  int rowsWritten = 0;
  // The confirmation number of the last row written (the number given when one row or none was
  // written). The completion reply carries it, and the slot's CurrentConfirmNumber becomes it.
  int lastConfirmNumber = 0;
};

// The rows the AR card posting books for an invoice of this PaymentMethod and Installment: none but for
// a credit sale, else one per installment (at least one).
qint64 ARCardRowCount(const dao::Value& paymentMethod, const dao::Value& installment);

// Books the invoice staged in tmpInvoiceHeader<slot> onto the AR card DetailARCard<SiteCode> of
// SvrSumSI, creating the card table when it is missing (also for an invoice that is not booked).
//
// A credit sale (PaymentMethod 1) becomes one sales-invoice row (TypeOfTRN 9) carrying confirmNumber,
// or, with Installment n above 1, n rows: row r is dated DateInvoice + (r - 1) x TermOfPayment days and
// carries its own confirmation number, the first confirmNumber and each further one taken through
// nextConfirmNumber (the invoice route's own, which keeps the slot's CurrentConfirmNumber; when empty,
// NextConfirmNumber over summaryDb). Rows 1..n-1 carry the invoice's sales (net of tax) and tax divided
// by n, each truncated toward zero to a whole amount; row n carries the rest, fractions included, so
// the rows add up exactly to the invoice. Amounts are not rounded otherwise; a missing amount counts
// as 0.
//
// Runs inside the caller's transaction over SvrSumSI; an error leaves the caller to roll back. The
// columns that tables of older layouts lack (GiroAccepted, GiroNumber, GiroDueDate, GroupProduct,
// TaxInvoiceCode, TaxInvoiceNumber) are skipped when missing.
dao::Result<ARCardPosting> PostInvoiceToARCard(dao::Database& summaryDb, int slot, int confirmNumber,
                                               const ARPostingValues& values,
                                               const NextConfirmNumberSource& nextConfirmNumber = {});

}  // namespace si::ar
