#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace dao::internal {

// A LIKE pattern in the engine's wildcards, matched against a whole text ignoring the case of ASCII
// letters (see ascii_case.h):
//   *       any run of characters (also none)
//   ?       one character
//   #       one digit 0-9
//   [abc]   one of the listed characters; [a-z] a range; [!...] none of them; "[*]" is a literal "*"
// Any other character stands for itself. An unclosed "[" makes the pattern invalid.
class LikePattern {
 public:
  // nullopt when the pattern is invalid.
  static std::optional<LikePattern> compile(const QString& pattern);
  bool matches(const QString& text) const;

 private:
  struct Range {
    char16_t low;
    char16_t high;
  };
  enum class Kind { AnyRun, AnyOne, Digit, Set, Literal };
  struct Token {
    Kind kind = Kind::Literal;
    char16_t literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };
  static Token token(Kind kind) {
    Token t;
    t.kind = kind;
    return t;
  }
  bool tokenMatches(const Token& token, QChar c) const;

  std::vector<Token> tokens_;
};

}  // namespace dao::internal
