#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <cstring>
#include <vector>

namespace dao::internal {

// Finds a name among a list of names, ignoring case, in constant time. Layer names are plain ASCII,
// where ignoring case means folding A-Z; a list or key with any other character, and a list of another
// length than the one indexed, is searched one by one with QString's case-insensitive comparison, so the
// answer is always that comparison's. Among names equal ignoring case, the first one is found.
class NameIndex {
 public:
  // Indexes names(0) .. names(count - 1).
  template <class NameAt>
  void build(int count, NameAt names) {
    count_ = count;
    slots_.clear();
    for (int i = 0; i < count; ++i)
      if (!isPlain(names(i))) return;
    std::size_t size = 8;
    while (size < static_cast<std::size_t>(count) * 2) size *= 2;
    slots_.assign(size, -1);
    for (int i = 0; i < count; ++i) {
      const QStringView name = names(i);
      for (std::size_t s = hash(name) & (size - 1);; s = (s + 1) & (size - 1)) {
        if (slots_[s] < 0) {
          slots_[s] = i;
          break;
        }
        if (sameIgnoringCase(names(slots_[s]), name)) break;
      }
    }
  }

  // Whether two names are equal after folding A-Z; implies equality ignoring case.
  static bool sameIgnoringCase(QStringView a, QStringView b) {
    if (a.size() != b.size()) return false;
    if (std::memcmp(a.utf16(), b.utf16(), static_cast<std::size_t>(a.size()) * sizeof(char16_t)) == 0)
      return true;
    for (qsizetype i = 0; i < a.size(); ++i)
      if (fold(a[i].unicode()) != fold(b[i].unicode())) return false;
    return true;
  }

  // The position of `key` among names(0) .. names(count - 1), -1 when it is not there.
  template <class NameAt>
  int find(QStringView key, int count, NameAt names) const {
    if (slots_.empty() || count != count_ || !isPlain(key)) {
      for (int i = 0; i < count; ++i)
        if (key.compare(names(i), Qt::CaseInsensitive) == 0) return i;
      return -1;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = hash(key) & mask; slots_[s] >= 0; s = (s + 1) & mask)
      if (sameIgnoringCase(names(slots_[s]), key)) return slots_[s];
    return -1;
  }

 private:
  static bool isPlain(QStringView name) {
    for (QChar c : name)
      if (c.unicode() >= 0x80) return false;
    return true;
  }
  static char16_t fold(char16_t c) { return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c; }
  static std::size_t hash(QStringView name) {
    std::uint64_t h = 14695981039346656037ull;
    for (QChar c : name) h = (h ^ fold(c.unicode())) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
  int count_ = 0;
  std::vector<int> slots_;  // positions by hash, -1 for a free slot; empty: search one by one
};

}  // namespace dao::internal
