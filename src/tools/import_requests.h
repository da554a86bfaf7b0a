#pragma once

#include <QString>

#include "tools/import_row.h"

// The command texts the import sends, field by field: every field holds its value trimmed, blank-padded
// and cut to its width; numbers in their plain wire form, dates as day numbers.
namespace si::tools {

// "@@TestJournal@@" and the customer of the run's first row to post; 115 characters.
QString TestJournalRequest(const QString& customer);
// "@@SendingARDirectToARCard@@Direct" and the row's 500-character AR-direct record; 533 characters.
QString ARDirectCommand(const ImportRow& row);
// The row's values as `command`, its AR-direct command, booked them: a booked row is shown, and sent,
// as booked. Keeps the command in the row.
void TakeBookedValues(ImportRow& row, const QString& command);
// The AR-direct command that booked a row and the computer name in 20 characters; 553 characters.
QString GLARDirectRequest(const QString& arDirectCommand, const QString& computerName);
// "@@SendingARDirect@@Direct" and the row for the call-cycle server; 385 characters.
QString CallCycleARDirectRequest(const ImportRow& row);
// The customer look-up at the call-cycle server after the station prefix of module 4, for the code as
// the booking would store it (blanks trimmed, nothing else).
QString ImportFindCustomerRequest(const QString& address, const QString& password, const ImportRow& row);

}  // namespace si::tools
