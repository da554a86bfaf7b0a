/*
 * Builds the fixed-width fields and records sent by the reports, and reads recordset values with
 * failed reads taken as null, 0 or empty text. Text and numbers are written in place into room
 * added to the record by Extend, either one field at a time or through a FieldWriter that keeps
 * every write inside the room it reserved. Other helpers return each field as its own QString.
 * Customer data is either fetched or set to "N/A". The customer block is salesman and sub-route
 * set between cached pieces, and CustomerBlockCache rebuilds those pieces only when a field other
 * than the code changes.
 */
#include "reports/ar_reports.h"

#include <algorithm>

#include "net/connection.h"
#include "net/slot_state.h"
#include "text/fixed_width.h"
#include "text/money.h"
#include "text/number_text.h"

namespace si::reports {

using text::PadRight;
using text::Trim;

namespace {

// The record grown by n characters, returned to be written: a record takes some forty pieces, and
// growing it once per piece within its reserve costs far less than an append of each.
char16_t* Extend(QString& record, qsizetype n) {
  const qsizetype at = record.size();
  // The returned pointer stays valid only until the record is resized again, so FieldWriter takes
  // all of its room in a single Extend.
  record.resize(at + n);
  return reinterpret_cast<char16_t*>(record.data()) + at;
}

// The field rule written at `out`: exactly `width` characters.
void WriteTextField(char16_t* out, QStringView text, qsizetype width) {
  const QStringView trimmed = text::TrimmedView(text);
  const qsizetype kept = std::min<qsizetype>(trimmed.size(), width);
  // Example: "  AB " at width 5 is written as "AB" and three blanks; text longer than the width is
  // cut.
  std::fill(std::copy_n(trimmed.utf16(), kept, out), out + width, u' ');
}

void WriteNumberField(char16_t* out, double value, qsizetype width) {
  // The number's characters are written in place: no text of its own per field.
  char number[text::kNumberTextMax];
  const int length = text::WriteNumberText(value, number);
  // A leading space in the number text is dropped, so " 12.5" is placed as "12.5".
  const char* kept = number[0] == ' ' ? number + 1 : number;
  int size = length - static_cast<int>(kept - number);
  char fitted[text::kNumberTextMax];
  if (size > width) {
    // Too long a number is shortened by FitNumberText to the width.
    size = text::FitNumberText(kept, size, static_cast<int>(width), fitted);
    kept = fitted;
  }
  std::fill(std::copy_n(kept, size, out), out + width, u' ');
}

// A number's text as a field: fitted to the width, then placed like a text.
QString FittedField(const QString& numberText, int width) {
  return PadRight(text::FitNumberText(numberText, width), width);
}

}  // namespace

void AppendTextField(QString& record, QStringView text, int width) {
  // A width of 0 or less appends nothing.
  if (width > 0) WriteTextField(Extend(record, width), text, width);
}

void AppendNumberField(QString& record, double value, int width) {
  if (width > 0) WriteNumberField(Extend(record, width), value, width);
}

FieldWriter::FieldWriter(QString& record, qsizetype room)
    : out_(Extend(record, std::max<qsizetype>(room, 0))), end_(out_ + std::max<qsizetype>(room, 0)) {}

void FieldWriter::text(QStringView text, int width) {
  // A field that runs past the room is cut: with 10 characters left, a width of 20 writes 10.
  const qsizetype n = std::clamp<qsizetype>(width, 0, end_ - out_);
  WriteTextField(out_, text, n);
  out_ += n;
}

void FieldWriter::number(double value, int width) {
  const qsizetype n = std::clamp<qsizetype>(width, 0, end_ - out_);
  WriteNumberField(out_, value, n);
  out_ += n;
}

void FieldWriter::piece(QStringView piece) {
  const qsizetype n = std::min<qsizetype>(piece.size(), end_ - out_);
  // A piece is copied only as far as the room left.
  out_ = std::copy_n(piece.utf16(), n, out_);
}

QString TextField(const QString& text, int width) {
  QString field;
  field.reserve(std::max(width, 0));
  AppendTextField(field, text, width);
  return field;
}

QString NumberField(double value, int width) {
  return text::NumberTextField(value, width);
}

QString SingleField(double value, int width) {
  return FittedField(Trim(text::SingleText(static_cast<float>(value))), width);
}

QString NumberFieldKeepBlank(double value, int width) {
  return FittedField(text::NumberText(value), width);
}

QString SingleFieldKeepBlank(double value, int width) {
  return FittedField(text::SingleText(static_cast<float>(value)), width);
}

QString MoneyField(double value, int width) {
  return NumberField(text::Cents(value), width);
}

QString MoneyFieldKeepBlank(double value, int width) {
  return NumberFieldKeepBlank(text::Cents(value), width);
}

QString DayNumberField(const dao::Value& date, int width) {
  // A null or text value becomes blanks; any other value is written as its number.
  if (date.isNull() || date.isText()) return QString(width, QLatin1Char(' '));
  return NumberField(date.toDoubleOr(0), width);
}

dao::Value ValueOf(const dao::Recordset& rs, const QString& column) {
  auto value = rs.value(column);
  // A failed read gives null, so NumberOf yields 0 and TextOf yields an empty text.
  return value.ok() ? *value : dao::Value::null();
}

dao::Value ValueOf(const dao::Recordset& rs, int index) {
  auto value = rs.value(index);
  return value.ok() ? *value : dao::Value::null();
}

double NumberOf(const dao::Recordset& rs, const QString& column) {
  return ValueOf(rs, column).toDoubleOr(0);
}

QString TextOf(const dao::Recordset& rs, const QString& column) {
  return ValueOf(rs, column).toTextOr(QString());
}

double NumberOf(const dao::Recordset& rs, int index) {
  // Index reads go through view without a separate failure check.
  return rs.view(index).toDoubleOr(0);
}

QString TextOf(const dao::Recordset& rs, int index) {
  return rs.view(index).toTextOr(QString());
}

QStringView TextViewOf(const dao::Recordset& rs, int index, QString& scratch) {
  return rs.view(index).textOr(scratch);
}

double OpenBalanceOf(const dao::Recordset& rs) {
  // Example: sales 100, tax 10, debit note 5, payment 60 and credit note 15 give 40.
  return NumberOf(rs, QStringLiteral("SalesAmount")) + NumberOf(rs, QStringLiteral("TaxAmount")) +
         NumberOf(rs, QStringLiteral("DebetNoteAmount")) - NumberOf(rs, QStringLiteral("PaymentAmount")) -
         NumberOf(rs, QStringLiteral("CreditNoteAmount"));
}

// ---- Customer data --------------------------------------------------------------------------------

QCoro::Task<> FetchCustomer(net::ConnRef conn, QString outletCode, bool lookup, QString groupText,
                            net::LookupContext lookups) {
  // Without a lookup every customer field becomes "N/A".
  if (!lookup) {
    SetCustomerWithoutLookup(conn);
    co_return;
  }
  // The trimmed code is stored before FindCustomer runs; its result is not used here.
  conn.as<net::ReportSlotState>().CustomerFields[kCustomerCode] = Trim(outletCode);
  (void)co_await net::FindCustomer(conn, std::move(groupText), std::move(lookups));
}

void SetCustomerWithoutLookup(net::ConnRef conn) {
  // The code too ends as "N/A": it is not set first only to be covered.
  net::SetCustomerFieldsNA(conn.as<net::ReportSlotState>());
}

namespace {

// The customer block around the salesman and the sub-route the report chooses.
void AppendBlockHead(QString& block, const CustomerFields& f) {
  // Block layout: head, salesman, middle, sub-route, tail; three head fields are 50 wide and the
  // tail is 120.
  AppendTextField(block, f[kCustomer21], 50);
  AppendTextField(block, f[kCustomer1141]);
  AppendTextField(block, f[kCustomer71], 50);
  AppendTextField(block, f[kCustomer121], 50);
  AppendTextField(block, f[kCustomer171]);
  AppendTextField(block, f[kCustomer191]);
  AppendTextField(block, f[kCustomer211]);
  AppendTextField(block, f[kCustomer231]);
}

void AppendBlockMiddle(QString& block, const CustomerFields& f) {
  AppendTextField(block, f[kCustomer1101]);
  AppendTextField(block, f[kCustomer251]);
  AppendTextField(block, f[kCustomer271]);
  AppendTextField(block, f[kCustomer411]);
  AppendTextField(block, f[kCustomer481]);
  AppendTextField(block, f[kCustomer501]);
}

void AppendBlockTail(QString& block, const CustomerFields& f) {
  AppendTextField(block, f[kCustomer1201], 120);
}

}  // namespace

QString CustomerBlock(const CustomerFields& f, QStringView salesman, QStringView subRoute) {
  QString block;
  block.reserve(530);
  AppendBlockHead(block, f);
  AppendTextField(block, salesman);
  AppendBlockMiddle(block, f);
  AppendTextField(block, subRoute);
  AppendBlockTail(block, f);
  return block;
}

void CustomerBlockCache::append(QString& record, const CustomerFields& fields, QStringView salesman,
                                QStringView subRoute) {
  // The code (the first field) is not part of the block.
  // Fields set from one text share its characters: those compare at once.
  const auto same = [](const QString& a, const QString& b) {
    // Equal data pointers and sizes settle equality without comparing characters.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
  };
  // The pieces are rebuilt on the first call, or when any field after the code differs.
  if (!made_ || !std::equal(fields.begin() + 1, fields.end(), fields_.begin() + 1, same)) {
    fields_ = fields;
    head_.clear();
    middle_.clear();
    tail_.clear();
    AppendBlockHead(head_, fields);
    AppendBlockMiddle(middle_, fields);
    AppendBlockTail(tail_, fields);
    made_ = true;
  }
  // Room is the cached pieces plus kFieldWidth for each of the salesman and the sub-route.
  FieldWriter block(record, head_.size() + kFieldWidth + middle_.size() + kFieldWidth + tail_.size());
  block.piece(head_);
  block.text(salesman);
  block.piece(middle_);
  block.text(subRoute);
  block.piece(tail_);
}

QString OutletHead(const QString& code, const QString& customerBlock) {
  // The code field, 140 blanks, then the customer block.
  return TextField(code) + QString(140, QLatin1Char(' ')) + customerBlock;
}

}  // namespace si::reports
