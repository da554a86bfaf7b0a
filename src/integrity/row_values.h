#pragma once

#include <QString>

#include "dao/recordset.h"
#include "dao/result.h"
#include "dao/value.h"

// Reading the current row of a recordset as the recalculation and the verifications do.
namespace si::integrity {

// The column's text without blanks at either end; empty when it holds no value or cannot be read.
QString TrimmedText(const dao::Recordset& row, const char* column);
// An amount: no value is 0; a column the row lacks, or a read that fails, is an error.
dao::Result<double> Amount(const dao::Recordset& row, const char* column);
// An amount where any failure to read also counts as 0.
double AmountOr0(const dao::Recordset& row, const char* column);

// A key (a customer code, a document number) as the AR tables store and select it.
dao::Value KeyValue(const QString& text);

}  // namespace si::integrity
