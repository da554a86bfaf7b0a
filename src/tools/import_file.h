#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

#include "tools/import_row.h"

// The AR import file: comma-separated fields in Windows-1252, 11 to a record wherever the lines end.
// A record whose first field is no sequence number from 1 to 65000 (the heading line among them) is
// skipped with its other 10 fields; an empty field where a sequence number would stand, with nothing
// but empty fields after it on its line, is dropped alone, while any other empty field keeps its place.
// A file saved as UTF-8 with its byte-order mark, or as UTF-16, is refused. A field may be quoted, commas
// inside it included; a quote left open or standing inside a field marks the row. Amounts are taken to
// the cent, halves to even, as they are read. Bad values mark their row with a status and a reason
// instead of being taken as something else.
namespace si::tools {

struct ImportFileRead {
  enum class Outcome {
    Loaded,         // rows (maybe none) read
    Empty,          // the file holds nothing
    Missing,        // no such file, or it cannot be opened
    InvalidFormat,  // a value the grid cannot hold (a credit term beyond 16 bits)
  };
  Outcome outcome = Outcome::Loaded;
  std::vector<ImportRow> rows;
  QString message;  // the box text for Missing and InvalidFormat
};

ImportFileRead ReadImportFile(const QString& path);
ImportFileRead ParseImportFile(QByteArrayView content);

inline const QString kInvalidFileFormat = QStringLiteral("Invalid File-Format. Please retry another file.");

}  // namespace si::tools
