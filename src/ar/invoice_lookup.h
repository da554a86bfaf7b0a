#pragma once

#include <QString>

#include <optional>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"

namespace si::ar {

// The key of the invoice a payment or giro event names: the open invoice row (TypeOfTRN 9 or 16) of
// the AR card with this customer code, NumberTRN, confirmation number and product group, and, when
// given, this DateTRN. Texts are the trimmed request values (one blank when empty), as the card stores
// them; texts compare without regard to letter case.
struct InvoiceKey {
  QString customerCode;
  QString numberTRN;
  QString groupProduct;
  std::optional<double> confirmNumber;  // as RequestRecord::confirmNumber read it; nullopt matches nothing
  std::optional<double> dateTRN;        // the registration and clearance also match the date
  bool withDate = false;                // whether dateTRN takes part (nullopt then matches nothing)
};

// The rows of the key in DateTRN, NumberTRN order as a dynaset, the invoice row first. A key whose
// numbers are not numbers, and a card table that does not exist, give an empty result (reads never
// create); any other failure is returned.
dao::Result<std::optional<dao::Recordset>> FindInvoiceRows(dao::Database& summaryDb,
                                                           const QString& arCardTable, const InvoiceKey& key);

// A card value that tables of older layouts may lack (the giro and document columns): missing reads
// as Null.
dao::Result<dao::Value> OptionalValue(const dao::Recordset& rs, const QString& field);
// A number of the row for arithmetic; a missing value or column counts as 0.
dao::Result<double> AmountOf(const dao::Recordset& rs, const QString& field);

// The AR summary group that a credit to this invoice row goes to, as the card takes it: the row's own
// product group as key text, whatever group the note names (one blank where the row has none).
dao::Result<QString> CreditedGroupOf(const dao::Recordset& invoiceRow);

}  // namespace si::ar
