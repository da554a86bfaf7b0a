/*
 * Tests one command-table token against a command text, using the row's compare mode.
 */
#include "net/command_match.h"

#include <QByteArray>

namespace si::net {

bool TokenMatches(QByteArrayView command, QByteArrayView token, TokenCompare compare, int position) {
  const qsizetype n = token.size();
  switch (compare) {
    case TokenCompare::Prefix:
      return command.startsWith(token);
    case TokenCompare::LowerPrefix:
      // Only the command is lower-cased, so the token itself must already be lower-case.
      return command.size() >= n && command.first(n).toByteArray().toLower() == token;
    case TokenCompare::At:
      // Positions are 1-based: for token "AB" at 3, the test compares sliced(2, 2). The size check
      // keeps the slice inside the command.
      return position >= 1 && command.size() >= position - 1 + n && command.sliced(position - 1, n) == token;
    case TokenCompare::Exactly:
      return command == token;
  }
  return false;
}

}  // namespace si::net
