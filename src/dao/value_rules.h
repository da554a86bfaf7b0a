#pragma once

#include "dao/result.h"
#include "dao/schema.h"
#include "dao/value.h"

namespace dao {

// The value a field stores when `value` is assigned to it, or why it is refused. Values are checked at
// assignment, never cut:
//   Null stays Null in every type.
//   Text(n): longer than n -> FieldTooSmall; "" -> ZeroLengthNotAllowed unless allowZeroLength;
//            numbers are stored as their text.
//   Integer (-32768..32767) and Long (32-bit): numbers and numeric text rounded half to even; out of
//            range -> NumericOverflow; other text -> DataTypeConversion.
//   Single: |x| above the float range -> NumericOverflow; stored as (double)(float)x.
//   Double: finite only (NaN -> DataTypeConversion, +-inf -> NumericOverflow).
//   Date: numbers in si::text::kMinDaySerial..kMaxDaySerial, else NumericOverflow; text -> DataTypeConversion.
// `table` only names the field in the zero-length description.
Result<Value> coerceForField(const Field& field, const Value& value, const QString& table = {});

}  // namespace dao
