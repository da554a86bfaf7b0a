#pragma once

#include <QHash>
#include <QString>

#include <vector>

#include "dao/database.h"
#include "dao/result.h"

// What the audit reads of this server's invoice logs of one period, read once per run.
namespace si::gl {

// A row of InvoiceDetailsLogFilePeriod<PeriodCode><Site>; Null numbers read 0, Null texts "".
struct DetailLine {
  QString InvoiceNumber;  // as stored
  QString ItemCode;       // as stored
  QString GroupProduct;
  QString PrincipalCode;
  double OrderQty = 0;
  double PriceSet = 0;
  double PriceTax = 0;
  double PersenDiscountValue = 0;
  double FixDiscount = 0;
  double COGS = 0;
  double BonusCOGS = 0;
};

// A row of InvoiceHeaderLogFilePeriod<PeriodCode><Site>.
struct InvoiceHeader {
  QString WareHouseCode;
  QString RefTaxInvNumber;
  QString CustTaxName;
  qint16 PaymentMethod = 0;
  double TotalExtraDiscountAmount = 0;
  double TotalNetValue = 0;
  double TotalTaxAmount = 0;
  double SubTotalAmount = 0;
  double GrossSales = 0;
  double TotalItemDiscountAmount = 0;
  double TotalCOGS = 0;
};

// The period's headers by document number (the case of letters ignored); the first row of a number
// answers for it.
class HeaderIndex {
 public:
  void add(const QString& numberInvoice, const InvoiceHeader& header);
  const InvoiceHeader* find(const QString& documentNumber) const;

 private:
  QHash<QString, InvoiceHeader> headers_;
};

// The period's detail lines in document order, then line order; an error when the table does not open.
dao::Result<std::vector<DetailLine>> ReadDetailLog(dao::Database& history, const QString& table);
// The period's headers; a table that is missing reads as no header.
dao::Result<HeaderIndex> ReadHeaderLog(dao::Database& history, const QString& table);

}  // namespace si::gl
