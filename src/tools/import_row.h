#pragma once

#include <QDate>
#include <QString>

#include <array>

// One row of the AR import grid: the record as read from the file, what the check found and how far
// its acceptance went.
namespace si::tools {

// The texts of the grid's "Verified" column.
namespace status {
inline const QString NotVerified = QStringLiteral("Not Verified");
inline const QString NotFound = QStringLiteral("Not Found");
inline const QString OverLimit = QStringLiteral("Over-Limit");
inline const QString Exist = QStringLiteral("Exist");
inline const QString InvoiceLength = QStringLiteral("Inv# Length?");
inline const QString Amount = QStringLiteral("Amount ?");
inline const QString Ok = QStringLiteral("OK");
inline const QString Date = QStringLiteral("Date ?");
inline const QString Saved = QStringLiteral("Saved");
// Booked on the AR card, not yet accepted by the GL server / by the call-cycle server.
inline const QString AwaitingGL = QStringLiteral("GL ?");
inline const QString AwaitingCallCycle = QStringLiteral("CC ?");
}  // namespace status

inline constexpr int kImportColumns = 12;
inline constexpr int kCustomerWidth = 12;  // the AR card's key column
inline constexpr int kInvoiceWidth = 20;
inline constexpr int kReferenceWidth = 20;
inline constexpr int kDivisionWidth = 12;  // the summary's product-group key

struct ImportRow {
  int line = 0;  // file line where the record starts
  QString customer;
  QString dateText;  // as read
  QDate date;        // invalid when dateText is no date
  QString invoice;
  QString reference;
  double sales = 0;
  double payment = 0;
  double creditNote = 0;
  double tax = 0;
  double term = 0;        // as read
  qint16 creditTerm = 0;  // truncated towards zero
  QString division;

  QString status = status::NotVerified;
  // Why the row cannot be used, naming the row; such a row is never looked up or posted.
  QString defect;
  QString subRoute;
  QString salesman;
  bool booked = false;      // on the AR card and summary
  bool glAccepted = false;  // the GL server took it
  QString bookedCommand;    // once booked: the AR-direct command that booked it, what the siblings get

  bool usable() const { return defect.isEmpty(); }
};

// The 12 cells of grid row `number` (1-based): the number, the status, then the columns as shown.
std::array<QString, kImportColumns> ImportGridCells(const ImportRow& row, int number);
// An amount as the grid shows it, read back with the display separators ("1.234,50", "(3,00)").
double AmountFromDisplay(const QString& text);
// Sales - payment - credit note + tax, each as shown (two decimals).
double ShownBalance(const ImportRow& row);
// The division as the request fields carry it: "general" in any case framed by "$" in its own case.
QString FramedDivision(const QString& division);

}  // namespace si::tools
