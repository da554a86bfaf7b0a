#include "tools/backup_catalogue.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cstring>
#include <map>

#include "text/cp1252.h"

namespace si::tools {

namespace {

const QByteArray kLabel = QByteArrayLiteral("QOV(R)-BackUpRestore");
constexpr int kNameWidth = 64;
constexpr int kPathWidth = 192;
// A path longer than this is no backup folder; a larger length means a damaged paths file.
constexpr qint32 kMaxWholePath = 1 << 16;

QByteArray Padded(const QString& s, int width) {
  return text::ToWire(s).leftJustified(width, ' ', true);
}

QByteArray Header(double now, int count) {
  QByteArray record(kCatalogueRecord, '\0');
  qToLittleEndian(now, record.data());
  record.replace(8, kLabel.size(), kLabel);
  qToLittleEndian(static_cast<float>(count), record.data() + 28);
  return record;
}

// The header's count, or nullopt when the file holds no header; a header is written into an empty file.
std::optional<int> ReadCount(QFile& file, double now) {
  if (file.size() == 0) {
    if (file.write(Header(now, 0)) != kCatalogueRecord || !file.flush()) return std::nullopt;
  }
  if (!file.seek(0)) return std::nullopt;
  const QByteArray header = file.read(kCatalogueRecord);
  if (header.size() < 32) return std::nullopt;
  const float count = qFromLittleEndian<float>(header.constData() + 28);
  if (!(count >= 0) || count > kCatalogueMaxEntries) return std::nullopt;
  return static_cast<int>(count);
}

// Paths the 192-character field cannot hold as they are (too long, or characters outside the code page)
// are kept whole in a hidden file beside the catalogue, so that the records keep their layout for
// everyone who reads them. Each item: the entry number and the UTF-8 length (little-endian 32 bits),
// then the path; a later item for the same entry replaces an earlier one.
QString WholePathsFile(const QString& catalogue) {
  const QFileInfo info(catalogue);
  return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".paths");
}

std::map<int, QString> ReadWholePaths(const QString& catalogue) {
  std::map<int, QString> paths;
  QFile file(WholePathsFile(catalogue));
  if (!file.open(QIODevice::ReadOnly)) return paths;
  const QByteArray bytes = file.readAll();
  qsizetype at = 0;
  while (bytes.size() - at >= 8) {
    const qint32 entry = qFromLittleEndian<qint32>(bytes.constData() + at);
    const qint32 length = qFromLittleEndian<qint32>(bytes.constData() + at + 4);
    if (length < 0 || length > kMaxWholePath || bytes.size() - at - 8 < length) break;
    paths[entry] = QString::fromUtf8(bytes.constData() + at + 8, length);
    at += 8 + length;
  }
  return paths;
}

bool AppendWholePath(const QString& catalogue, int entry, const QString& path) {
  const QByteArray utf8 = path.toUtf8();
  QByteArray item(8, '\0');
  qToLittleEndian(static_cast<qint32>(entry), item.data());
  qToLittleEndian(static_cast<qint32>(utf8.size()), item.data() + 4);
  item += utf8;
  QFile file(WholePathsFile(catalogue));
  if (!file.open(QIODevice::ReadWrite)) return false;
  const qint64 end = file.size();
  if (file.seek(end) && file.write(item) == item.size() && file.flush()) return true;
  // A cut item would hide every later one.
  (void)file.resize(end);
  return false;
}

}  // namespace

std::optional<std::vector<CatalogueEntry>> ListBackupCatalogue(const QString& path, double now) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadWrite)) return std::nullopt;
  const std::optional<int> count = ReadCount(file, now);
  if (!count) return std::nullopt;
  const std::map<int, QString> wholePaths = ReadWholePaths(path);
  std::vector<CatalogueEntry> entries;
  for (int k = 1; k <= *count; ++k) {
    if (!file.seek(qint64(k) * kCatalogueRecord)) break;
    const QByteArray record = file.read(kCatalogueRecord);
    if (record.size() < kNameWidth + kPathWidth) break;
    const QByteArray field = record.mid(kNameWidth, kPathWidth);
    CatalogueEntry entry{text::FromWire(record.left(kNameWidth)).trimmed(), text::FromWire(field).trimmed()};
    // A whole path counts only while the record still holds its cut text: a record written again after
    // a failed append is not that path's.
    if (const auto whole = wholePaths.find(k);
        whole != wholePaths.end() && Padded(whole->second, kPathWidth) == field)
      entry.folderPath = whole->second;
    entries.push_back(std::move(entry));
  }
  return entries;
}

bool AppendBackupCatalogue(const QString& path, const CatalogueEntry& entry, double now) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  const std::optional<int> count = ReadCount(file, now);
  if (!count || *count >= kCatalogueMaxEntries) return false;
  const QByteArray pathField = Padded(entry.folderPath, kPathWidth);
  if (text::FromWire(pathField).trimmed() != entry.folderPath &&
      !AppendWholePath(path, *count + 1, entry.folderPath))
    return false;
  const QByteArray record = Padded(entry.folderName, kNameWidth) + pathField;
  if (!file.seek(qint64(*count + 1) * kCatalogueRecord) || file.write(record) != kCatalogueRecord)
    return false;
  // The count last: a failure before it leaves the catalogue as it was.
  QByteArray newCount(4, '\0');
  qToLittleEndian(static_cast<float>(*count + 1), newCount.data());
  return file.flush() && file.seek(28) && file.write(newCount) == 4 && file.flush();
}

int BackupCatalogueCount(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() < 32) return 0;
  const QByteArray header = file.read(32);
  const float count = qFromLittleEndian<float>(header.constData() + 28);
  return count >= 0 && count <= kCatalogueMaxEntries ? static_cast<int>(count) : 0;
}

}  // namespace si::tools
