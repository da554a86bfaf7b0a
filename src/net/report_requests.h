#pragma once

#include <QString>

// The report requests whose fields the dispatcher cuts itself. Positions are 1-based characters of
// the command text (one byte a character on the wire).
namespace si::net {

struct TurboRequest {
  QString groupProductFilter;  // "" for older clients without the field; "General" reads "$General$"
  QString commandText;         // the command text with the group field removed
  QString groupFieldRest;      // the command text after the group field (what LastErrorText gets)
  bool hadGroupField = false;
  qint16 lookupOption = 0;   // the digit at T+21
  QString outletTypeFilter;  // T+1..T+20, untrimmed
  QString reportSelection;   // from T+22, untrimmed
};

// rows 24, 25, 29 (and the first steps of 33); tokenLength is T.
TurboRequest ParseTurboRequest(const QString& command, int tokenLength);

struct DetailRequest {
  QString groupProductFilter;
  QString commandText;
  QString customerCode;  // DetailCustomerCode
  bool allCustomers = false;
  QString reportSelection;  // trimmed (only for the report of all customers)
};

// "@@GetAll-ARReportDetails@@": "allcustomers" in any letter case selects every customer.
DetailRequest ParseDetailRequest(const QString& command);

struct TurboDetailRequest {
  TurboRequest turbo;
  QString customerCode;
  bool allCustomers = false;  // only "AllCustomers" exactly
  qint16 lookupOption = 0;
  QString outletTypeFilter;
  QString reportSelection;  // trimmed
};

// "@@GetAll-ARReportDetailsTurbo@@".
TurboDetailRequest ParseTurboDetailRequest(const QString& command);

}  // namespace si::net
