#pragma once

#include <QByteArrayView>

#include <vector>

// How a command table compares a row's token with the command text (the body from character 41): the
// sockets' tables are data, tested in order; the first row that matches serves the command.
namespace si::net {

enum class TokenCompare {
  Prefix,       // the command starts with the token (case counts)
  LowerPrefix,  // the command's first characters, lower-cased, equal the (lower-case) token
  At,           // the token stands at `position` (1-based), case counting
  Exactly,      // the command is the token and nothing else
};

bool TokenMatches(QByteArrayView command, QByteArrayView token, TokenCompare compare, int position = 1);

// Index of the first row, in table order, whose token matches the command; -1 when none does.
// Row: any table row with `token`, `compare` and `position`.
template <class Row>
int FirstMatchingRow(const std::vector<Row>& rows, QByteArrayView command) {
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    if (TokenMatches(command, rows[i].token, rows[i].compare, rows[i].position)) return i;
  }
  return -1;
}

}  // namespace si::net
