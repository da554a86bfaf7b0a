#pragma once

#include <QString>

// The 500-character ARDirectRecord of an AR-direct entry (fields of 20 characters, the hierarchy at 201
// of 100), and the command text in which the AR data import books one row of its file.
namespace si::ar {

namespace ardirect {
// Positions in the record, 1-based.
inline constexpr int kDate = 1, kNumber = 21, kReference = 41, kCustomer = 61, kNumberAgain = 81,
                     kCustomerType = 101, kSubRoute = 121, kCreditTerm = 141, kCreditRemain = 161,
                     kSalesman = 181, kHierarchy = 201, kItems = 301, kPaymentMethod = 321, kTerm = 341,
                     kGross = 361, kDiscount = 381, kPayment = 401, kCreditNote = 421, kTax = 441,
                     kOtherDiscount = 461, kGroup = 481;
inline constexpr int kHierarchyWidth = 100;
inline constexpr int kRecordWidth = 500;
// Where the record starts in the import's command text: after the token and a 6-character field.
inline constexpr int kImportRecordStart = 34;
}  // namespace ardirect

// What the import puts in the record of one row.
struct ImportedEntry {
  double date = 0;  // day number
  QString number;
  QString reference;
  QString customer;
  QString subRoute;
  QString term;  // the credit term as the grid shows it
  QString salesman;
  double gross = 0;  // sales and tax
  double payment = 0;
  double creditNote = 0;
  double tax = 0;
  double creditTermDays = 0;  // in the field of the other fixed discount
  QString group;              // the card's product group
};

// "@@SendingARDirectToARCard@@Direct" and the entry's record, every field trimmed, blank-padded and cut
// to its width, numbers in their plain wire form; 533 characters.
QString ImportCommandOf(const ImportedEntry& entry);
// The entry an import command text books, its texts trimmed.
ImportedEntry ImportedEntryOf(const QString& commandText);

}  // namespace si::ar
