#pragma once

#include <QString>

#include <optional>

#include "dao/result.h"
#include "invoice/layout_row.h"

// The fixed-width header and line messages of the invoice intake, cut into rows of the invoice
// layouts. Positions count from 1 at the message's first character; what lies beyond the end of a
// short message reads as an empty text, 0 or day 0. Numbers are read with the wire's blank-tolerant
// parse. A text that comes out empty is stored as one blank, so an optional field never fails the
// row; a value its column cannot hold (a code too long, a number out of range, a date outside the
// years 100..9999) fails the whole row, naming the column's error.
namespace si::invoice {

// Which sender wrote a header message: the intake's, or a work-station re-sending an invoice the logs
// lack, which carries OtherTaxProperties in 20 characters and no down-line, installment or caller
// fields (those columns stay empty).
enum class HeaderMessageForm { Intake, Resent };

// The header message (the command text from character 32): 75 of the 83 header columns.
dao::Result<LayoutRow> ParseInvoiceHeaderMessage(const QString& message,
                                                 HeaderMessageForm form = HeaderMessageForm::Intake);

// The line message (the command text from character 33): 53 of the 56 line columns.
dao::Result<LayoutRow> ParseInvoiceDetailMessage(const QString& message);

// The line number a line message carries at 921..940, to the nearest whole number (ties to even); 0
// when there is none; nullopt when it does not fit 32 bits (invalid input).
std::optional<qint32> LineNumberOf(const QString& lineMessage);

}  // namespace si::invoice
