#include "tools/import_file.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <optional>

#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/money.h"
#include "text/number_text.h"

namespace si::tools {

namespace {

constexpr int kFieldsPerRecord = 11;
constexpr double kLastSequence = 65000;
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

struct Field {
  QString text;
  int line = 0;
  QString quoteDefect;  // empty when the quotes are sound
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Splits the stream into fields: a comma or a line end ends a field, a blank line holds none.
class FieldReader {
 public:
  explicit FieldReader(QByteArrayView content) : in_(content) {}

  std::vector<Field> all() {
    std::vector<Field> fields;
    while (pos_ < in_.size()) {
      if (atLineEnd()) {
        endLine();
        continue;
      }
      readLine(fields);
    }
    return fields;
  }

 private:
  bool atLineEnd() const { return in_[pos_] == '\n' || in_[pos_] == '\r'; }
  void endLine() {
    if (in_[pos_] == '\r' && pos_ + 1 < in_.size() && in_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
    ++line_;
  }
  bool lineIsBlank() const {
    for (qsizetype p = pos_; p < in_.size() && in_[p] != '\n' && in_[p] != '\r'; ++p)
      if (!IsBlank(in_[p])) return false;
    return true;
  }

  void readLine(std::vector<Field>& fields) {
    if (lineIsBlank()) {
      while (pos_ < in_.size() && !atLineEnd()) ++pos_;
      return;
    }
    for (;;) {
      fields.push_back(readField());
      if (pos_ >= in_.size() || atLineEnd()) return;
      ++pos_;  // the comma
    }
  }

  Field readField() {
    Field field;
    field.line = line_;
    while (pos_ < in_.size() && IsBlank(in_[pos_])) ++pos_;
    QByteArray bytes;
    if (pos_ < in_.size() && in_[pos_] == '"') {
      ++pos_;
      while (pos_ < in_.size() && in_[pos_] != '"' && !atLineEnd()) bytes.append(in_[pos_++]);
      if (pos_ >= in_.size() || atLineEnd()) {
        field.quoteDefect = QStringLiteral("a quote is not closed");
      } else {
        ++pos_;  // the closing quote
        while (pos_ < in_.size() && IsBlank(in_[pos_])) ++pos_;
        if (pos_ < in_.size() && in_[pos_] != ',' && !atLineEnd()) {
          field.quoteDefect = QStringLiteral("text follows a closing quote");
          while (pos_ < in_.size() && in_[pos_] != ',' && !atLineEnd()) bytes.append(in_[pos_++]);
        }
      }
    } else {
      while (pos_ < in_.size() && in_[pos_] != ',' && !atLineEnd()) bytes.append(in_[pos_++]);
      if (bytes.contains('"')) field.quoteDefect = QStringLiteral("a quote stands inside a field");
      while (!bytes.isEmpty() && IsBlank(bytes.back())) bytes.chop(1);
    }
    field.text = text::FromWire(bytes);
    return field;
  }

  QByteArrayView in_;
  qsizetype pos_ = 0;
  int line_ = 1;
};

// Day first, as the server's regional settings read dates.
QDate ParseDayFirst(const QString& s) {
  static const char* const kFormats[] = {"d/M/yyyy", "d-M-yyyy", "d.M.yyyy", "d MMM yyyy"};
  for (const char* format : kFormats) {
    const QDate date = QDate::fromString(s, QString::fromLatin1(format));
    if (date.isValid()) return date;
  }
  return {};
}

// Marks the row with the first defect found; later ones do not overwrite it.
void Mark(ImportRow& row, int number, const QString& rowStatus, const QString& why) {
  if (!row.defect.isEmpty()) return;
  row.status = rowStatus;
  row.defect = QStringLiteral("Row %1 (line %2): %3.").arg(number).arg(row.line).arg(why);
}

// Taken to the cent here, once: the grid, the balance checked and the posting hold the one value.
double AmountField(ImportRow& row, int number, const Field& field, const char* name) {
  if (field.text.isEmpty()) return 0;
  const std::optional<double> value = text::ParseNumberStrict(field.text);
  if (!value) {
    Mark(row, number, status::Amount,
         QStringLiteral("the %1 \"%2\" is no plain number").arg(QString::fromLatin1(name), field.text));
    return 0;
  }
  return text::Cents(*value);
}

QString TextField(ImportRow& row, int number, const Field& field, int width, const char* name) {
  if (field.text.size() > width) {
    Mark(row, number, status::NotVerified,
         QStringLiteral("the %1 \"%2\" is longer than %3 characters")
             .arg(QString::fromLatin1(name), field.text)
             .arg(width));
  }
  return field.text;
}

enum class RowRead { Ok, TermOutOfRange };

RowRead MakeRow(const std::vector<Field>& fields, std::size_t first, int number, ImportRow& row) {
  const auto f = [&](int i) -> const Field& { return fields[first + static_cast<std::size_t>(i - 1)]; };
  row.line = f(1).line;
  for (int i = 2; i <= kFieldsPerRecord; ++i) {
    if (!f(i).quoteDefect.isEmpty())
      Mark(row, number, status::NotVerified, QStringLiteral("field %1: %2").arg(i).arg(f(i).quoteDefect));
  }
  row.customer = f(2).text;
  if (row.customer.isEmpty())
    Mark(row, number, status::NotVerified, QStringLiteral("the customer code is empty"));
  TextField(row, number, f(2), kCustomerWidth, "customer code");
  row.dateText = f(3).text;
  row.date = ParseDayFirst(row.dateText);
  if (!row.date.isValid())
    Mark(row, number, status::Date, QStringLiteral("the date \"%1\" is no date").arg(row.dateText));
  row.invoice = f(4).text;
  // Measured as the card stores it: without the blanks a quoted field keeps.
  const QString stored = text::Trim(row.invoice);
  if (stored.isEmpty() || stored.size() > kInvoiceWidth) {
    Mark(row, number, status::InvoiceLength,
         QStringLiteral("the invoice number \"%1\" is empty or longer than %2 characters")
             .arg(row.invoice)
             .arg(kInvoiceWidth));
  }
  row.reference = TextField(row, number, f(5), kReferenceWidth, "reference number");
  row.sales = AmountField(row, number, f(6), "sales amount");
  row.payment = AmountField(row, number, f(7), "payment");
  row.creditNote = AmountField(row, number, f(8), "credit note");
  row.tax = AmountField(row, number, f(9), "tax amount");
  if (!f(10).text.isEmpty()) {
    const std::optional<double> term = text::ParseNumberStrict(f(10).text);
    if (!term) {
      Mark(row, number, status::NotVerified,
           QStringLiteral("the credit term \"%1\" is no number").arg(f(10).text));
    } else {
      const double whole = std::trunc(*term);
      if (whole < std::numeric_limits<qint16>::min() || whole > std::numeric_limits<qint16>::max())
        return RowRead::TermOutOfRange;
      row.term = *term;
      row.creditTerm = static_cast<qint16>(whole);
    }
  }
  row.division = TextField(row, number, f(11), kDivisionWidth, "division");
  return RowRead::Ok;
}

// Saved as UTF-16: led by its byte-order mark, or, without one, a NUL byte (the other half of a character
// of this code page) in the first line that holds anything.
bool SavedAsUtf16(QByteArrayView content) {
  if (content.startsWith("\xFF\xFE") || content.startsWith("\xFE\xFF")) return true;
  qsizetype at = 0;
  while (at < content.size() && (content[at] == '\n' || content[at] == '\r')) ++at;
  for (; at < content.size() && content[at] != '\n' && content[at] != '\r'; ++at)
    if (content[at] == '\0') return true;
  return false;
}

// Whether the field and every field after it on its line are empty: what commas at a line's end leave.
bool EndsItsLineEmpty(const std::vector<Field>& fields, std::size_t at) {
  for (std::size_t i = at; i < fields.size() && fields[i].line == fields[at].line; ++i)
    if (!text::Trim(fields[i].text).isEmpty()) return false;
  return true;
}

}  // namespace

ImportFileRead ParseImportFile(QByteArrayView content) {
  ImportFileRead read;
  // Saved as UTF-8 or UTF-16: read in Windows-1252 the UTF-8 mark would become the first sequence number,
  // and UTF-16 would be read as no rows or garbled ones.
  if (content.startsWith(kUtf8Mark) || SavedAsUtf16(content)) {
    read.outcome = ImportFileRead::Outcome::InvalidFormat;
    read.message = kInvalidFileFormat;
    return read;
  }
  if (content.trimmed().isEmpty()) {
    read.outcome = ImportFileRead::Outcome::Empty;
    return read;
  }
  const std::vector<Field> fields = FieldReader(content).all();
  std::size_t first = 0;
  while (first + kFieldsPerRecord <= fields.size()) {
    // The comma many programs put at a line's end leaves an empty field before the next record; a row
    // whose sequence cell alone is empty keeps its place and is skipped whole.
    if (EndsItsLineEmpty(fields, first)) {
      ++first;
      continue;
    }
    const double sequence = text::ParseNumber(fields[first].text);
    const std::size_t record = first;
    first += kFieldsPerRecord;
    if (sequence < 1 || sequence > kLastSequence) continue;
    ImportRow row;
    if (MakeRow(fields, record, static_cast<int>(read.rows.size()) + 1, row) == RowRead::TermOutOfRange) {
      read.outcome = ImportFileRead::Outcome::InvalidFormat;
      read.message = kInvalidFileFormat;
      return read;
    }
    read.rows.push_back(std::move(row));
  }
  return read;
}

ImportFileRead ReadImportFile(const QString& path) {
  const QString name = path.trimmed();
  QFile file(name);
  if (!QFileInfo(name).isFile() || !file.open(QIODevice::ReadOnly)) {
    ImportFileRead read;
    read.outcome = ImportFileRead::Outcome::Missing;
    read.message = QStringLiteral("Unable to find file ") + name + QStringLiteral(".");
    return read;
  }
  return ParseImportFile(file.readAll());
}

}  // namespace si::tools
