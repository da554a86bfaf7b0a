/*
 * Wraps an XXH3 128-bit streaming state. FileSummer resets the state when it is built, folds each
 * add into it while counting the bytes, and result reads the digest without ending the state.
 * SumOfFile feeds a file through a summer in 1 MiB chunks.
 */
#include "tools/file_sum.h"

#include <QFile>

#include <xxhash.h>
#if defined(__x86_64__)
// The library picks the widest vector unit of the processor it runs on (AVX2 sums several times faster).
#include <xxh_x86dispatch.h>
#endif

namespace si::tools {

void FileSummer::Free::operator()(XXH3_state_s* state) const {
  XXH3_freeState(state);
}

FileSummer::FileSummer() : state_(XXH3_createState()) {
  // A null state is reported as a failed allocation, so no summer exists without a state.
  if (!state_) throw std::bad_alloc();
  XXH3_128bits_reset(state_.get());
}

FileSummer::~FileSummer() = default;

void FileSummer::add(QByteArrayView bytes) {
  XXH3_128bits_update(state_.get(), bytes.data(), static_cast<size_t>(bytes.size()));
  size_ += bytes.size();
}

FileSum FileSummer::result() const {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_.get()));
  // The canonical form is 16 big-endian bytes, so the hex text is 32 digits and the same on any
  // processor.
  const QByteArray digest(reinterpret_cast<const char*>(canonical.digest), sizeof(canonical.digest));
  return {size_, QString::fromLatin1(digest.toHex())};
}

std::optional<FileSum> SumOfFile(const QString& path) {
  QFile in(path);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  FileSummer summer;
  constexpr qint64 kChunk = 1 << 20;
  while (!in.atEnd()) {
    const QByteArray chunk = in.read(kChunk);
    // An empty read before the end means the read failed, so the file is not summed whole.
    if (chunk.isEmpty()) return std::nullopt;
    summer.add(chunk);
  }
  if (in.error() != QFile::NoError) return std::nullopt;
  return summer.result();
}

}  // namespace si::tools
