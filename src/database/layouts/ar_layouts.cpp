/*
 * Defines four accounts-receivable table layouts and a creator for each, which hands its layout to
 * CreateTable under a name the caller chooses. Four helpers build the site-specific table names.
 * Each layout is a function-local static, built on the first call and then returned by reference,
 * so every caller shares one definition that stays valid for the program's lifetime. In each
 * braced list, the first part gives the columns in table order, and a Text entry carries its
 * width. The second part pairs each index name with the one column it covers.
 */
#include "database/layouts/ar_layouts.h"

namespace si::database {

using namespace fields;

// NumberTRN, CustomerCode and ReferenceNumber are 20 characters wide and GroupProduct is 12.
// TypeOfTRN, DocumentNote, PaymentDate, the five amounts, CreditTerm, GiroAccepted, both
// tax-invoice fields, SalesmanCode and PersonInCharge have no index, so lookups on them cannot use
// one.
const TableLayout& ARCardLayout() {
  // C++ initializes this static exactly once, even when the first calls come from several threads
  // at the same time, and later calls reuse it without rebuilding. The same holds for the other
  // three layouts below.
  static const TableLayout layout{{
                                      Single("ServerConfirmNumber"), Date("DateTRN"),
                                      Text("NumberTRN", 20),         Text("CustomerCode", 20),
                                      Integer("TypeOfTRN"),          Text("ReferenceNumber", 20),
                                      Text("DocumentName", 20),      Text("DocumentNote", 20),
                                      Date("PaymentDate"),           Double("SalesAmount"),
                                      Double("PaymentAmount"),       Double("CreditNoteAmount"),
                                      Double("DebetNoteAmount"),     Double("TaxAmount"),
                                      Integer("CreditTerm"),         Text("GroupProduct", 12),
                                      Double("GiroAccepted"),        Text("GiroNumber", 20),
                                      Date("GiroDueDate"),           Text("TaxInvoiceCode", 20),
                                      Text("TaxInvoiceNumber", 20),  Text("SalesmanCode", 20),
                                      Text("PersonInCharge", 50),
                                  },
                                  {
                                      {"Ndex", "ServerConfirmNumber"},
                                      {"Ndex1", "DateTRN"},
                                      {"Ndex2", "NumberTRN"},
                                      {"Ndex3", "CustomerCode"},
                                      {"Ndex4", "ReferenceNumber"},
                                      {"Ndex5", "DocumentName"},
                                      {"Ndex8", "GroupProduct"},
                                      {"Ndex9", "GiroNumber"},
                                      {"Ndex10", "GiroDueDate"},
                                  }};
  return layout;
}

// Every index here covers a single column, and none combines two. The five amount columns share
// their names with the card's amounts, while NumberOfInvoice is the only count.
const TableLayout& ARSummaryLayout() {
  static const TableLayout layout{{
                                      Text("OutletCode", 12),
                                      Text("SubRouteCode", 20),
                                      Text("SalesmanCode", 20),
                                      Text("GroupProductCode", 20),
                                      Integer("NumberOfInvoice"),
                                      Double("SalesAmount"),
                                      Double("PaymentAmount"),
                                      Double("CreditNoteAmount"),
                                      Double("DebetNoteAmount"),
                                      Double("TaxAmount"),
                                      Text("OutletType", 12),
                                  },
                                  {
                                      {"Ndex", "OutletCode"},
                                      {"Ndex1", "SubRouteCode"},
                                      {"Ndex2", "SalesmanCode"},
                                      {"Ndex3", "OutletType"},
                                  }};
  return layout;
}

// Where the card has DateTRN and NumberTRN, the archive has DateInv and NumberInv, and it adds
// ToDayDate. It leaves out TypeOfTRN, GroupProduct, the giro and tax-invoice fields, SalesmanCode
// and PersonInCharge, so a card row copied here loses those columns.
const TableLayout& ARCardArchiveLayout() {
  static const TableLayout layout{{
                                      Single("ServerConfirmNumber"),
                                      Date("ToDayDate"),
                                      Text("CustomerCode", 20),
                                      Date("DateInv"),
                                      Text("NumberInv", 20),
                                      Integer("CreditTerm"),
                                      Double("SalesAmount"),
                                      Double("TaxAmount"),
                                      Double("PaymentAmount"),
                                      Double("CreditNoteAmount"),
                                      Double("DebetNoteAmount"),
                                      Text("ReferenceNumber", 20),
                                      Text("DocumentName", 20),
                                      Text("DocumentNote", 20),
                                      Date("PaymentDate"),
                                  },
                                  {
                                      {"Ndex", "ServerConfirmNumber"},
                                      {"Ndex1", "ToDayDate"},
                                      {"Ndex2", "CustomerCode"},
                                  }};
  return layout;
}

// kImportRecordPart sets both record columns, so a 500-character record fits as 250 characters in
// ARDirectRecord1 plus 250 in ARDirectRecord2. Changing the constant changes the width of both
// columns in tables made afterwards, and existing tables keep their width.
const TableLayout& ImportPendingLayout() {
  static const TableLayout layout{{
                                      Text("NumberTRN", 20),
                                      Integer("Stage"),
                                      Text("SubRouteCode", 20),
                                      Text("SalesmanCode", 20),
                                      Text("CustomerCode", 20),
                                      Text("GroupProduct", 12),
                                      Text("ARDirectRecord1", kImportRecordPart),
                                      Text("ARDirectRecord2", kImportRecordPart),
                                  },
                                  {
                                      {"Ndex", "NumberTRN"},
                                  }};
  return layout;
}

// This returns CreateTable's status unchanged. The three creators that follow work the same way
// with their own layouts.
dao::Status CreateARCardTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, ARCardLayout());
}

dao::Status CreateARSummaryTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, ARSummaryLayout());
}

dao::Status CreateARCardArchiveTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, ARCardArchiveLayout());
}

dao::Status CreateImportPendingTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, ImportPendingLayout());
}

// Only the suffix is trimmed, and it is appended with no separator, so " 01 " gives
// DetailARCard01. The other three name helpers follow the same rule with their own prefixes.
QString ARCardTableName(const QString& siteSuffix) {
  return QStringLiteral("DetailARCard") + siteSuffix.trimmed();
}

QString PendingARCardTableName(const QString& siteSuffix) {
  return QStringLiteral("PendingDetailARCard") + siteSuffix.trimmed();
}

QString ARSummaryTableName(const QString& siteSuffix) {
  return QStringLiteral("ARSummaryOutlet") + siteSuffix.trimmed();
}

QString PendingARSummaryTableName(const QString& siteSuffix) {
  return QStringLiteral("PendingARSummaryOutlet") + siteSuffix.trimmed();
}

}  // namespace si::database
