/*
 * Compiles a wildcard pattern into a token list and matches whole texts against it, folding ASCII
 * case. compile turns each wildcard, bracket set or literal into one token, storing literals
 * already folded. matches walks the text and the tokens together, and tokenMatches decides one
 * character against one token.
 */
#include "dao/internal/like_pattern.h"

#include "dao/internal/ascii_case.h"

namespace dao::internal {

namespace {

bool inRange(char16_t c, char16_t low, char16_t high) {
  return c >= low && c <= high;
}

}  // namespace

std::optional<LikePattern> LikePattern::compile(const QString& pattern) {
  LikePattern result;
  const qsizetype n = pattern.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = pattern[i].unicode();
    if (c == u'*') {
      // Consecutive stars collapse into one AnyRun token, since "**" matches the same texts as
      // "*".
      if (result.tokens_.empty() || result.tokens_.back().kind != Kind::AnyRun)
        result.tokens_.push_back(token(Kind::AnyRun));
    } else if (c == u'?') {
      result.tokens_.push_back(token(Kind::AnyOne));
    } else if (c == u'#') {
      result.tokens_.push_back(token(Kind::Digit));
    } else if (c == u'[') {
      // The set ends at the first "]", so "[*]" is a set holding just "*", and "]" itself cannot
      // be listed.
      const qsizetype close = pattern.indexOf(u']', i + 1);
      if (close < 0) return std::nullopt;
      QString body = pattern.mid(i + 1, close - i - 1);
      i = close;
      if (body.isEmpty()) continue;  // "[]" stands for no character at all
      Token set = token(Kind::Set);
      qsizetype j = 0;
      // A lone "!" is a literal: "[!]" matches "!", while "[!a]" matches any character but "a".
      if (body[0] == u'!' && body.size() > 1) {
        set.negated = true;
        j = 1;
      }
      while (j < body.size()) {
        const char16_t low = body[j].unicode();
        // A range needs a character after the dash: "[a-]" lists "a" and "-", and "[z-a]" makes
        // the pattern invalid.
        if (j + 2 < body.size() && body[j + 1] == u'-') {
          const char16_t high = body[j + 2].unicode();
          if (high < low) return std::nullopt;
          set.ranges.push_back({low, high});
          j += 3;
        } else {
          set.ranges.push_back({low, low});
          ++j;
        }
      }
      result.tokens_.push_back(std::move(set));
    } else {
      Token literal = token(Kind::Literal);
      literal.literal = foldAscii(c);
      result.tokens_.push_back(literal);
    }
  }
  return result;
}

bool LikePattern::tokenMatches(const Token& token, QChar ch) const {
  const char16_t c = ch.unicode();
  switch (token.kind) {
    case Kind::AnyOne:
      return true;
    case Kind::Digit:
      return c >= u'0' && c <= u'9';
    case Kind::Literal:
      return foldAscii(c) == token.literal;
    case Kind::Set: {
      const char16_t lower = foldAscii(c);
      const char16_t upper = upperAscii(c);
      bool found = false;
      for (const Range& r : token.ranges) {
        // The character is tried raw, folded and upper-cased against range ends treated the same
        // way, so "[a-c]" matches "B".
        if (inRange(c, r.low, r.high) || inRange(lower, foldAscii(r.low), foldAscii(r.high)) ||
            inRange(upper, upperAscii(r.low), upperAscii(r.high))) {
          found = true;
          break;
        }
      }
      return found != token.negated;
    }
    case Kind::AnyRun:
      return false;
  }
  return false;
}

bool LikePattern::matches(const QString& text) const {
  // Greedy walk with one back-track point: every token but "*" takes exactly one character.
  std::size_t t = 0;
  qsizetype s = 0;
  std::size_t starToken = std::string::npos;
  qsizetype starText = 0;
  const qsizetype n = text.size();
  // For example, "a*c" on "abxc" matches "a" and records the star at text position 1. It then
  // fails "b" and "x" against "c", retrying one character further each time, and finally matches
  // "c".
  while (s < n) {
    if (t < tokens_.size() && tokens_[t].kind == Kind::AnyRun) {
      starToken = t++;
      starText = s;
    } else if (t < tokens_.size() && tokenMatches(tokens_[t], text[s])) {
      ++t;
      ++s;
    } else if (starToken != std::string::npos) {
      t = starToken + 1;
      s = ++starText;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Kind::AnyRun) ++t;
  return t == tokens_.size();
}

}  // namespace dao::internal
