#include "tools/backup_catalogue.h"

#include <QFile>
#include <QtEndian>

#include <cstring>

#include "text/cp1252.h"

namespace si::tools {

namespace {

const QByteArray kLabel = QByteArrayLiteral("QOV(R)-BackUpRestore");
constexpr int kNameWidth = 64;
constexpr int kPathWidth = 192;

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

}  // namespace

std::optional<std::vector<CatalogueEntry>> ListBackupCatalogue(const QString& path, double now) {
  QFile file(path);
  if (!file.exists() || !file.open(QIODevice::ReadWrite)) return std::nullopt;
  const std::optional<int> count = ReadCount(file, now);
  if (!count) return std::nullopt;
  std::vector<CatalogueEntry> entries;
  for (int k = 1; k <= *count; ++k) {
    if (!file.seek(qint64(k) * kCatalogueRecord)) break;
    const QByteArray record = file.read(kCatalogueRecord);
    if (record.size() < kNameWidth + kPathWidth) break;
    entries.push_back({text::FromWire(record.left(kNameWidth)).trimmed(),
                       text::FromWire(record.mid(kNameWidth, kPathWidth)).trimmed()});
  }
  return entries;
}

bool AppendBackupCatalogue(const QString& path, const CatalogueEntry& entry, double now) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite)) return false;
  const std::optional<int> count = ReadCount(file, now);
  if (!count || *count >= kCatalogueMaxEntries) return false;
  const QByteArray record = Padded(entry.folderName, kNameWidth) + Padded(entry.folderPath, kPathWidth);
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
