#pragma once

#include <QString>

#include <optional>
#include <vector>

// The backup catalogue of a period week: 256-byte records, little-endian numbers, texts blank-padded in
// Windows-1252. Record 1 is the header (day serial of its writing at 0, the label at 8, the entry count
// as a single at 28); the entries follow in the order the backups were made (folder name in 64
// characters, folder path in 192). A path the record cannot hold as it is is also kept whole in a hidden
// file beside the catalogue; readers without it see the cut text.
namespace si::tools {

inline constexpr int kCatalogueRecord = 256;
inline constexpr int kCatalogueMaxEntries = 32766;

struct CatalogueEntry {
  QString folderName;
  QString folderPath;
  bool operator==(const CatalogueEntry&) const = default;
};

// The entries of the catalogue at `path`; nullopt when there is no such file or it cannot be read. A
// file of length 0 gets its header (written at day serial `now`).
std::optional<std::vector<CatalogueEntry>> ListBackupCatalogue(const QString& path, double now);

// Adds an entry at the end, creating the file (and its header) when missing. False when the file cannot
// be written or already holds kCatalogueMaxEntries entries; the file is then unchanged.
bool AppendBackupCatalogue(const QString& path, const CatalogueEntry& entry, double now);

// The number of entries (0 for a missing or empty file).
int BackupCatalogueCount(const QString& path);

}  // namespace si::tools
