#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace dao::internal {

// SQL text with its hash, computed once where the text is made, so that finding the text's prepared
// statement does not hash the whole text again on every use.
struct SqlText {
  SqlText() = default;
  explicit SqlText(std::string sql) : text(std::move(sql)), hash(hashOf(text)) {}

  static std::size_t hashOf(std::string_view sql) { return std::hash<std::string_view>{}(sql); }

  std::string text;
  std::size_t hash = 0;
};

}  // namespace dao::internal
