#pragma once

#include <QString>

#include "dao/engine.h"
#include "dao/result.h"

// The four small databases in the program folder where the cross-checks write down what they find
// missing: customers the call-cycle server does not know, and the three kinds of mismatch between the
// AR summary and the AR card. Each file and table is made when missing; rows are only ever added, once
// per key (keys compared trimmed and ignoring case), and stored trimmed (one blank for an empty text).
// No password; opened shared, so another program may read them while the server runs.
namespace si::integrity {

inline constexpr char kMissingCustomerDatabase[] = "Missing.Mdb";
inline constexpr char kMissingCustomerTable[] = "MissingCustomerFile";

struct MissingDataFiles {
  dao::Engine& engine;
  QString programFolder;
};

// Adds the customer code to MissingCustomerFile of "Missing.Mdb" unless it is there.
dao::Status RecordMissingCustomer(const MissingDataFiles& files, const QString& customerCode);

// Adds a finding to `table` of the database `databaseName` unless one with the same customer, division
// and invoice number is there; without an invoice number any row of that customer and division counts.
// A finding without invoice number is stored with one blank and count 0; one without customer code as
// a row of blanks.
dao::Status RecordMissingInvoice(const MissingDataFiles& files, const QString& customerCode,
                                 const QString& databaseName, const QString& table, const QString& divisionCode,
                                 const QString& invoiceNumber, qint32 invoiceCount);

}  // namespace si::integrity
