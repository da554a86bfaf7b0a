#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

struct XXH3_state_s;

namespace si::tools {

// What a file holds, in short: its length and the 128-bit XXH3 checksum of its bytes. Two files with equal
// sums hold the same bytes. It names no device or inode, so it holds for a copy of the folder and on a
// disk numbered anew.
struct FileSum {
  qint64 size = 0;
  QString xxh3;  // 32 lower-case hexadecimal digits, the checksum's canonical (big-endian) form
  bool operator==(const FileSum&) const = default;
};

// Sums bytes as they pass, in order, so a copy is summed without reading it again.
class FileSummer {
 public:
  FileSummer();
  ~FileSummer();
  FileSummer(const FileSummer&) = delete;
  FileSummer& operator=(const FileSummer&) = delete;
  void add(QByteArrayView bytes);
  FileSum result() const;

 private:
  struct Free {
    void operator()(XXH3_state_s* state) const;
  };
  std::unique_ptr<XXH3_state_s, Free> state_;
  qint64 size_ = 0;
};

// The sum of the file at `path`; nullopt when it cannot be read whole.
std::optional<FileSum> SumOfFile(const QString& path);

}  // namespace si::tools
