#pragma once

#include <QDate>
#include <QString>

#include "dao/database.h"
#include "dao/result.h"
#include "invoice/intake_slot.h"

// The item cost records ItemHPPRecord<SiteCode> of SvrSumSI: one row per posted invoice line with the
// quantity and price in smallest units, the line's discounts and tax, the cost per unit of the item
// and of its bonus goods, and what has been returned. Rows older than 240 days are purged.
namespace si::invoice {

QString ItemHPPTable(const QString& siteSuffix);

inline constexpr int kItemHPPRetentionDays = 240;

// A line's share of the invoice's extra discount: lineGross / invoiceGross * extraDiscount, rounded
// to 4 decimals (ties to even); 0 when the invoice gross is 0.
double ExtraDiscountShare(double lineGross, double invoiceGross, double extraDiscount);

// Adds one row per staged line, then purges the rows dated more than 240 calendar days before
// `today` (the computer's date). The line gross (PriceSet * OrderQty) and the invoice gross come from
// the staged lines themselves. A missing table is created. Runs inside the posting's transaction.
dao::Status PostInvoiceLinesToItemHPPRecord(dao::Database& summaryDb, const QString& siteSuffix,
                                            const StagedInvoice& staged, const QString& customerCode,
                                            double extraDiscount, const QDate& today);

// Deletes the rows whose InvoiceDate lies more than 240 calendar days before `today` (a row without
// a date stays).
dao::Status PurgeItemHPPRecord(dao::Database& summaryDb, const QString& siteSuffix, const QDate& today);

// The return record of "@@SaveCallCycle@@" (the command text from character 24): 20-character
// fields, each trimmed.
struct InvoiceReturnRecord {
  QString invoiceNumber;     // 281
  QString itemCode;          // 341
  double quantity = 0;       // 641
  double fixDiscount = 0;    // 841
  QString bonusCode;         // 1021
  double bonusQuantity = 0;  // 1041
};
InvoiceReturnRecord ParseInvoiceReturnRecord(const QString& record);

// Books a return against the first row of the invoice and item whose bonus code matches (trimmed)
// and that has quantity left: returned quantities added, the returned fixed discount taken off the
// row's FixDiscount; a row with no whole quantity left (ties to even) is deleted. false when no row
// qualifies (nothing changed).
dao::Result<bool> SaveInvoiceReturn(dao::Database& summaryDb, const QString& siteSuffix,
                                    const InvoiceReturnRecord& record);

// Sets ItemHPP to newCost rounded to 2 decimals (ties to even) on the item's rows whose invoice
// number contains "/so/" in any letter case; the number of rows changed.
dao::Result<int> ApplyNewCOGSForItem(dao::Database& summaryDb, const QString& siteSuffix,
                                     const QString& itemCode, double newCost);

// Adds the date index Ndex2 to a table made before it existed; every failure (the index exists, the
// table is missing) is passed over.
void EnsureItemHPPDateIndex(dao::Database& summaryDb, const QString& siteSuffix);

}  // namespace si::invoice
