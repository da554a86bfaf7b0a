#pragma once

#include <QString>
#include <QStringList>

#include "invoice/layout_row.h"

// The error files a transaction slot leaves in the program folder for the operator: "<name><slot>"
// (slot in decimal digits, no extension), one byte a character (Windows-1252), every line ended by
// CR LF. Each write replaces the file. A file that cannot be written is logged, never an error of
// the posting.
namespace si::invoice {

void WriteErrorFile(const QString& programFolder, const QString& name, int slot, const QStringList& lines);

// ErrorRecord<slot>: "Error Description =" and the description.
void WriteErrorRecord(const QString& programFolder, int slot, const QString& description);

// ErrorHeader<slot>, for a staged header the header log refused:
//   "InvoiceNumber =" NumberInvoice (blanks trimmed), "InvoiceDate =" DateInvoice as dd/MM/yyyy.
void WriteErrorHeader(const QString& programFolder, int slot, const LayoutRow& header);

// ErrorDetail<slot>, for a staged line the detail log refused:
//   "InvoiceNumber Detail =" InvoiceNumber, "InvoiceDate Detail=" InvoiceDate as dd/MM/yyyy,
//   "Item Code =" ItemCode (texts blank-trimmed).
void WriteErrorDetail(const QString& programFolder, int slot, const LayoutRow& line);

}  // namespace si::invoice
