/*
 * Defines four table layouts, each built once into a function-local static and returned by
 * reference, plus one thin creator per layout that hands the layout to CreateTable. The layouts
 * are plain data: the order of the fields, their types and their Text sizes are what the log
 * tables and the recalculation marker end up with. Adding or reordering an entry changes only
 * tables created afterwards, and tables already stored keep their old column set. Each creator
 * takes the full table name, so one layout serves every period code and site suffix the caller
 * builds.
 */
#include "database/layouts/log_layouts.h"

namespace si::database {

using namespace fields;

// ServerConfirmNumber is a Single here rather than a Text. The Text widths vary by role: 20 for
// document numbers and Division, 12 for codes, 54 for Hierarchie.
const TableLayout& InvoiceLogLayout() {
  static const TableLayout layout{{
                                      Single("ServerConfirmNumber"),   Date("DateTRN"),
                                      Text("NumberTRN", 20),           Integer("TypeOfTRN"),
                                      Text("DualAgreeNumber", 20),     Text("UnderSubRoute", 20),
                                      Text("CustomerCode", 12),        Text("CustomerType", 12),
                                      Integer("CreditTerm"),           Double("CreditRemain"),
                                      Text("SalesmanCode", 12),        Text("Hierarchie", 54),
                                      Integer("NumberOfItems"),        Integer("PaymentMethod"),
                                      Integer("TermOfPayment"),        Double("NominalValue"),
                                      Double("AllDiscountValue"),      Double("TaxValue"),
                                      Double("OtherFixDiscountValue"), Text("Division", 20),
                                  },
                                  {
                                      {"Ndex", "ServerConfirmNumber"},
                                      {"Ndex1", "NumberTRN"},
                                      {"Ndex2", "Division"},
                                  }};
  return layout;
}

// Every Text column here is 20 characters, including CustomerCode and CustomerType, which
// InvoiceLogLayout holds at 12. Matching columns of the two logs therefore do not share a width.
const TableLayout& PaymentLogLayout() {
  static const TableLayout layout{{
                                      Date("DateTRN"),
                                      Text("TransactionNumber", 20),
                                      Date("ReferenceDate"),
                                      Text("ReferenceNumber", 20),
                                      Text("DocumentName", 20),
                                      Text("DocumentNote", 20),
                                      Text("CollectedBy", 20),
                                      Text("CustomerCode", 20),
                                      Text("CustomerType", 20),
                                      Double("CreditLimit"),
                                      Double("CreditRemain"),
                                      Double("PaymentAmount"),
                                      Text("PayToInvoiceNumber", 20),
                                      Double("OriginalInvoiceValue"),
                                      Double("SalesInvoiceBalance"),
                                      Double("NewBalance"),
                                      Text("SIConfirmNumber", 20),
                                      Text("Division", 20),
                                  },
                                  {
                                      {"Ndex", "DateTRN"},
                                      {"Ndex1", "TransactionNumber"},
                                      {"Ndex2", "Division"},
                                  }};
  return layout;
}

// With an empty index list, CreateTable's index loop does nothing, so the only failure this layout
// can produce is the table step itself.
const TableLayout& ReCalcIDLayout() {
  static const TableLayout layout{{
                                      Integer("ReCalcID"),
                                      Date("ReCalcDate"),
                                      Date("ReCalcTime"),
                                  },
                                  {}};
  return layout;
}

// FileSize is a Double rather than an Integer because the Integer shorthand is the 16-bit integer,
// whose largest value is 32767. A file of 40000 bytes would not fit in it.
const TableLayout& MovedSupportFileLayout() {
  static const TableLayout layout{{
                                      Text("FileName", 255),
                                      Double("FileSize"),
                                      Date("FileTime"),
                                  },
                                  {}};
  return layout;
}

// Each creator passes the caller's name through unchanged. An existing table of that name yields
// TableExists from CreateTable and is not altered.
dao::Status CreateInvoiceLogTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, InvoiceLogLayout());
}

dao::Status CreatePaymentLogTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, PaymentLogLayout());
}

dao::Status CreateReCalcIDTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, ReCalcIDLayout());
}

dao::Status CreateMovedSupportFileTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, MovedSupportFileLayout());
}

}  // namespace si::database
