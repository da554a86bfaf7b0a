/*
 * Writes the operator's error files for a transaction slot. WriteErrorFile names the file
 * "<name><slot>" in the program folder, ends every line with CR LF, turns the text into wire bytes
 * and writes it through QSaveFile. The three record writers only pick the name and build the
 * lines. Header and detail dates pass through ShortDate, which turns a stored day serial into
 * short date text. A file that cannot be opened or committed is logged and then ignored.
 */
#include "invoice/error_files.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSaveFile>

#include "text/cp1252.h"
#include "text/day_serial.h"
#include "text/fixed_width.h"

namespace si::invoice {

namespace {

Q_LOGGING_CATEGORY(lcErrorFiles, "si.invoice.errorfiles")

// The date part of a stored date in the short date form the server forces; "" for Null or a value
// that is no date (the runtime joins Null as nothing).
QString ShortDate(const dao::Value& value) {
  // Null gives an empty field rather than the date of serial 0.
  if (value.isNull()) return {};
  auto serial = value.toDouble();
  if (!serial.ok()) return {};
  const auto date = text::DateFromDayNumber(*serial);
  return date ? text::ShortDateText(*date) : QString();
}

}  // namespace

void WriteErrorFile(const QString& programFolder, const QString& name, int slot, const QStringList& lines) {
  // The slot number is appended in decimal, so "ErrorRecord" with slot 3 gives the file
  // "ErrorRecord3".
  QSaveFile file(QDir(programFolder).filePath(name + QString::number(slot)));
  if (!file.open(QIODevice::WriteOnly)) {
    qCWarning(lcErrorFiles) << "cannot write" << file.fileName() << ":" << file.errorString();
    return;
  }
  QString content;
  // The last line also gets CR LF, and an empty list writes an empty file.
  for (const QString& line : lines) content += line + QStringLiteral("\r\n");
  file.write(text::ToWire(content));
  // With QSaveFile the target is replaced only here, so a failed commit leaves the earlier file as
  // it was.
  if (!file.commit())
    qCWarning(lcErrorFiles) << "cannot write" << file.fileName() << ":" << file.errorString();
}

void WriteErrorRecord(const QString& programFolder, int slot, const QString& description) {
  WriteErrorFile(programFolder, QStringLiteral("ErrorRecord"), slot,
                 {QStringLiteral("Error Description =") + description});
}

void WriteErrorHeader(const QString& programFolder, int slot, const LayoutRow& header) {
  WriteErrorFile(
      programFolder, QStringLiteral("ErrorHeader"), slot,
      {QStringLiteral("InvoiceNumber =") + text::Trim(header.text(QStringLiteral("NumberInvoice"))),
       QStringLiteral("InvoiceDate =") + ShortDate(header.value(QStringLiteral("DateInvoice")))});
}

void WriteErrorDetail(const QString& programFolder, int slot, const LayoutRow& line) {
  WriteErrorFile(
      programFolder, QStringLiteral("ErrorDetail"), slot,
      {QStringLiteral("InvoiceNumber Detail =") + text::Trim(line.text(QStringLiteral("InvoiceNumber"))),
       QStringLiteral("InvoiceDate Detail=") + ShortDate(line.value(QStringLiteral("InvoiceDate"))),
       QStringLiteral("Item Code =") + text::Trim(line.text(QStringLiteral("ItemCode")))});
}

}  // namespace si::invoice
