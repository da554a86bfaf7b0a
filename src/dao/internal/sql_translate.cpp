/*
 * Translates a condition or ORDER BY list in two passes. tokenize splits the text into typed
 * tokens: bracketed and "{n}" names become Column tokens, quoted text becomes String and #...#
 * becomes Date. A Translator then walks the token vector by index ranges, with sequence recursing
 * into each parenthesized group and each function argument. Names are checked against the
 * TableInfo and emitted as its quoted field names, while counts of placeholders, used fields and
 * Text-compared placeholders build up on the Translator. translate runs both passes and copies
 * those counts out.
 */
#include "dao/internal/sql_translate.h"

#include <QDate>

#include "dao/internal/names.h"
#include "dao/value.h"
#include "text/day_serial.h"

namespace dao::internal {

namespace {

// Word is an unquoted identifier that may still turn out to be a keyword, a function or a column.
// Column is a name already known to be one: a [bracketed] name without its brackets, or a "{n}"
// reference kept with its braces.
enum class Tok { Word, Column, Param, Number, String, Date, Symbol, Open, Close, Comma };

struct Token {
  Tok kind;
  QString text;
};

Error syntaxError(const QString& expression) {
  return makeError(
      ErrorCode::SyntaxError, 3075,
      QStringLiteral("Syntax error (missing operator) in query expression '%1'.").arg(expression));
}

// Used for any name the table lacks, so an unknown column reads as an unsupplied parameter.
Error unknownName() {
  return makeError(ErrorCode::NoSuchField, 3061, QStringLiteral("Too few parameters. Expected 1."));
}

bool isIdentStart(QChar c) {
  return c.isLetter() || c == u'_';
}
bool isIdentPart(QChar c) {
  return c.isLetterOrNumber() || c == u'_';
}

// Scans left to right, and any character it has no case for, such as '!' or ';', fails the whole
// text. Quoted text may use either quote character, and a doubled quote inside stands for one, so
// 'it''s' yields it's.
Result<std::vector<Token>> tokenize(const QString& s) {
  std::vector<Token> out;
  const qsizetype n = s.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = s[i];
    if (c.isSpace()) {
      ++i;
    } else if (c == u'\'' || c == u'"') {
      QString text;
      ++i;
      for (;;) {
        // Text that runs to the end without its closing quote is a syntax error.
        if (i >= n) return syntaxError(s);
        if (s[i] == c) {
          if (i + 1 < n && s[i + 1] == c) {
            text += c;
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        text += s[i++];
      }
      out.push_back({Tok::String, text});
    } else if (c == u'[') {
      // Brackets let a name hold spaces or symbols: [Unit Price] yields the Column token Unit
      // Price. Brackets do not nest, so the first ']' ends the name.
      const qsizetype close = s.indexOf(u']', i);
      if (close < 0) return syntaxError(s);
      out.push_back({Tok::Word, s.mid(i + 1, close - i - 1)});
      out.back().kind = Tok::Column;
      i = close + 1;
    } else if (c == u'{') {
      const qsizetype close = s.indexOf(u'}', i);
      if (close < 0) return syntaxError(s);
      // The braces stay in the token text; columnName recognizes the reference by its leading '{'
      // and reads the index between the braces.
      out.push_back({Tok::Column, s.mid(i, close - i + 1)});
      i = close + 1;
    } else if (c == u'#') {
      // Only the closing '#' is required here; dateLiteral parses the text between the two marks
      // later.
      const qsizetype close = s.indexOf(u'#', i + 1);
      if (close < 0) return syntaxError(s);
      out.push_back({Tok::Date, s.mid(i + 1, close - i - 1)});
      i = close + 1;
    } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
      // Digits and dots are taken greedily, so "1.2.3" becomes one Number token, which sequence
      // then checks with parseWholeNumber. An optional exponent with a sign may follow, as in
      // 1.5e-3.
      qsizetype j = i;
      while (j < n && (s[j].isDigit() || s[j] == u'.')) ++j;
      if (j < n && (s[j] == u'e' || s[j] == u'E')) {
        ++j;
        if (j < n && (s[j] == u'+' || s[j] == u'-')) ++j;
        while (j < n && s[j].isDigit()) ++j;
      }
      out.push_back({Tok::Number, s.mid(i, j - i)});
      i = j;
    } else if (isIdentStart(c)) {
      qsizetype j = i;
      while (j < n && isIdentPart(s[j])) ++j;
      out.push_back({Tok::Word, s.mid(i, j - i)});
      i = j;
    } else if (c == u'?') {
      out.push_back({Tok::Param, QStringLiteral("?")});
      ++i;
    } else if (c == u'(') {
      out.push_back({Tok::Open, QStringLiteral("(")});
      ++i;
    } else if (c == u')') {
      out.push_back({Tok::Close, QStringLiteral(")")});
      ++i;
    } else if (c == u',') {
      out.push_back({Tok::Comma, QStringLiteral(",")});
      ++i;
    } else if (c == u'<' || c == u'>') {
      // The two-character operators are <=, >= and <>. "=>" is not one of them: it tokenizes as
      // '=' then '>'.
      if (i + 1 < n && (s[i + 1] == u'=' || (c == u'<' && s[i + 1] == u'>'))) {
        out.push_back({Tok::Symbol, s.mid(i, 2)});
        i += 2;
      } else {
        out.push_back({Tok::Symbol, QString(c)});
        ++i;
      }
    } else if (c == u'=' || c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'&') {
      out.push_back({Tok::Symbol, QString(c)});
      ++i;
    } else {
      return syntaxError(s);
    }
  }
  return out;
}

// The counts grow across every sequence call and run just repoints tokens_, so a second run on the
// same Translator would add to the first run's counts.
class Translator {
 public:
  Translator(const QString& source, const TableInfo& table, const std::vector<QString>& columns, bool orderBy)
      : source_(source), table_(table), columns_(columns), orderBy_(orderBy) {}

  Result<std::string> run(const std::vector<Token>& tokens) {
    tokens_ = &tokens;
    Result<std::string> out = sequence(0, tokens.size());
    return out;
  }
  int parameters() const { return parameters_; }
  const std::vector<int>& fieldsUsed() const { return fieldsUsed_; }
  const std::vector<char>& textParameters() const { return textParameters_; }

 private:
  // Operator words: never functions or columns. ORDER BY takes only ASC and DESC.
  bool isKeyword(const QString& word) const {
    static const char* const kConditionWords[] = {"AND", "OR", "NOT", "LIKE", "IS", "NULL", "BETWEEN"};
    static const char* const kOrderWords[] = {"ASC", "DESC"};
    const QString upper = word.toUpper();
    // In ORDER BY mode AND, NOT and the rest are not keywords, so a column with such a name
    // resolves as a column there.
    if (orderBy_) {
      for (const char* k : kOrderWords)
        if (upper == QLatin1String(k)) return true;
      return false;
    }
    for (const char* k : kConditionWords)
      if (upper == QLatin1String(k)) return true;
    return false;
  }

  // The name a column token stands for; a null string for a "{n}" out of range.
  QString columnName(const Token& t) const {
    // A [bracketed] name arrives already stripped, so only "{n}" needs a lookup. With columns
    // {"A","B"}, "{1}" gives "B", while "{x}" or "{2}" gives a null string.
    if (!t.text.startsWith(u'{')) return t.text;
    bool ok = false;
    const int index = t.text.mid(1, t.text.size() - 2).toInt(&ok);
    if (!ok || index < 0 || index >= static_cast<int>(columns_.size())) return QString();
    return columns_[index];
  }

  Result<std::string> column(const Token& t) {
    const QString name = columnName(t);
    // A bad "{n}" is a syntax error, whereas an unknown plain name gets the missing-parameter
    // error.
    if (name.isNull()) return syntaxError(source_);
    const int pos = table_.fieldIndex(name);
    if (pos < 0) return unknownName();
    // Recorded on every mention, so a field named twice appears twice in fieldsUsed_.
    fieldsUsed_.push_back(pos);
    // The field's name as the catalog holds it is what gets quoted, whatever token led to it.
    return quoted(table_.fields[pos].name);
  }

  static bool isComparison(const Token& t) {
    static const char* const kComparisons[] = {"=", "<>", "<", ">", "<=", ">="};
    if (t.kind != Tok::Symbol) return false;
    for (const char* c : kComparisons)
      if (t.text == QLatin1String(c)) return true;
    return false;
  }
  // + - * / &: an operand next to one of these is part of a larger expression.
  static bool isArithmetic(const Token& t) { return t.kind == Tok::Symbol && !isComparison(t); }

  // Whether tokens[at] in [begin, end) is, by itself, a Text column of the table.
  bool isTextColumn(std::size_t at, std::size_t begin, std::size_t end) const {
    const Token& t = (*tokens_)[at];
    // A plain word counts only when sequence would resolve it as a column: it is not a keyword,
    // not TRUE or FALSE, and not a function name followed by '('.
    const bool word = t.kind == Tok::Word && !isKeyword(t.text) &&
                      t.text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) != 0 &&
                      t.text.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) != 0 &&
                      (at + 1 >= end || (*tokens_)[at + 1].kind != Tok::Open);
    if (t.kind != Tok::Column && !word) return false;
    // A column inside arithmetic, as in Name & 'x', is no longer a bare Text field whose stored
    // text a parameter must match.
    if (at > begin && isArithmetic((*tokens_)[at - 1])) return false;
    if (at + 1 < end && isArithmetic((*tokens_)[at + 1])) return false;
    const int pos = table_.fieldIndex(columnName(t));
    return pos >= 0 && table_.fields[pos].type == FieldType::Text;
  }

  // Whether the "?" at tokens[at] in [begin, end) is compared with a Text column, on either side.
  bool comparedWithText(std::size_t at, std::size_t begin, std::size_t end) const {
    if (at > begin && isArithmetic((*tokens_)[at - 1])) return false;
    if (at + 1 < end && isArithmetic((*tokens_)[at + 1])) return false;
    // For Name = ? the column is two tokens back, and for ? >= Name it is two tokens ahead. Only
    // the current range is searched, so inside (Name = ?) the check sees just the inner tokens.
    if (at >= begin + 2 && isComparison((*tokens_)[at - 1]) && isTextColumn(at - 2, begin, end)) return true;
    return at + 2 < end && isComparison((*tokens_)[at + 1]) && isTextColumn(at + 2, begin, end);
  }

  // Index of the ")" matching the "(" at `open`, or `end` when there is none.
  std::size_t matching(std::size_t open, std::size_t end) const {
    // Counting starts at the '(' itself from depth 0, so the result is the ')' that brings depth
    // back to 0. For ( a ( b ) ) starting at index 0, that is the last token.
    int depth = 0;
    for (std::size_t i = open; i < end; ++i) {
      if ((*tokens_)[i].kind == Tok::Open) ++depth;
      if ((*tokens_)[i].kind == Tok::Close && --depth == 0) return i;
    }
    return end;
  }

  // Splits the tokens strictly between `open` and `close` at commas of depth 0 and translates each
  // piece, so a comma inside a nested call stays in its piece. An empty piece, as in F() or
  // F(a,,b), is a syntax error, so no function can take zero arguments.
  Result<std::vector<std::string>> arguments(std::size_t open, std::size_t close) {
    std::vector<std::string> args;
    std::size_t start = open + 1;
    int depth = 0;
    for (std::size_t i = open + 1; i <= close; ++i) {
      const Tok k = (*tokens_)[i].kind;
      if (k == Tok::Open) ++depth;
      // The final ')' is not counted, so depth stays at 0 and that token ends the last piece.
      if (k == Tok::Close && i != close) --depth;
      if ((k == Tok::Comma && depth == 0) || i == close) {
        if (start == i) return syntaxError(source_);
        Result<std::string> arg = sequence(start, i);
        if (!arg) return arg.error();
        args.push_back(*arg);
        start = i + 1;
      }
    }
    return args;
  }

  Result<std::string> function(const QString& name, std::size_t open, std::size_t close) {
    const QString upper = name.toUpper();
    if (upper == QLatin1String("DATEDIFF")) {
      // Only the day interval is in use; it must be written as a literal.
      if (close - open < 2 || (*tokens_)[open + 1].kind != Tok::String ||
          (*tokens_)[open + 1].text.compare(QLatin1String("d"), Qt::CaseInsensitive) != 0 ||
          (*tokens_)[open + 2].kind != Tok::Comma)
        return syntaxError(source_);
      // Passing the comma's index as `open` makes the arguments start after 'd',: for
      // DateDiff('d', a, b) the pieces are a and b.
      Result<std::vector<std::string>> args = arguments(open + 2, close);
      if (!args) return args.error();
      if (args->size() != 2) return syntaxError(source_);
      return "daydiff(" + (*args)[0] + ", " + (*args)[1] + ")";
    }
    // Arguments are translated before the name is checked, so an error inside them is reported
    // ahead of an undefined function.
    Result<std::vector<std::string>> args = arguments(open, close);
    if (!args) return args.error();
    const std::vector<std::string>& a = *args;
    auto arity = [&](std::size_t count) { return a.size() == count; };
    // A function's text result is wrapped in COLLATE NOCASE so that comparing it ignores case, as
    // comparisons with the table's columns do.
    auto nocase = [](const std::string& expr) { return "(" + expr + " COLLATE NOCASE)"; };
    if (upper == QLatin1String("INSTR")) {
      // The two-argument form searches from position 1.
      if (arity(2)) return "jinstr(1, " + a[0] + ", " + a[1] + ")";
      if (arity(3)) return "jinstr(" + a[0] + ", " + a[1] + ", " + a[2] + ")";
    } else if (upper == QLatin1String("LCASE") && arity(1)) {
      return nocase("lower(" + a[0] + ")");
    } else if (upper == QLatin1String("UCASE") && arity(1)) {
      return nocase("upper(" + a[0] + ")");
    } else if (upper == QLatin1String("LEN") && arity(1)) {
      return "length(" + a[0] + ")";
    } else if (upper == QLatin1String("TRIM") && arity(1)) {
      // The explicit ' ' argument limits trimming to spaces.
      return nocase("trim(" + a[0] + ", ' ')");
    } else if (upper == QLatin1String("LTRIM") && arity(1)) {
      return nocase("ltrim(" + a[0] + ", ' ')");
    } else if (upper == QLatin1String("RTRIM") && arity(1)) {
      return nocase("rtrim(" + a[0] + ", ' ')");
    } else if (upper == QLatin1String("LEFT") && arity(2)) {
      return nocase("substr(" + a[0] + ", 1, " + a[1] + ")");
    } else if (upper == QLatin1String("ISNULL") && arity(1)) {
      // x IS NULL yields 1 or 0, and negating it gives -1 or 0, the same values True and False
      // translate to.
      return "(-(" + a[0] + " IS NULL))";
    } else {
      // Reached for unknown names and also for a known name other than InStr whose argument count
      // fails its test, since those tests fold the count into the condition.
      return makeError(ErrorCode::SyntaxError, 3085,
                       QStringLiteral("Undefined function '%1' in expression.").arg(name));
    }
    // Only InStr with a count other than two or three arguments reaches this point.
    return makeError(ErrorCode::SyntaxError, 3075,
                     QStringLiteral("Wrong number of arguments used with function in query expression '%1'.")
                         .arg(source_));
  }

  Result<std::string> dateLiteral(const QString& text) {
    // Only month/day/four-digit-year text is accepted, with surrounding spaces ignored, and an
    // invalid date is a syntax error. A valid date becomes the text of its day serial, a plain
    // number in the SQL.
    const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("M/d/yyyy"));
    if (!date.isValid()) return syntaxError(source_);
    return numberText(si::text::DayNumber(date)).toStdString();
  }

  // Translates tokens [begin, end) into one SQL string. Groups and function calls are handled by
  // recursion on their inner range, and then i jumps to their ')'. A range that produces nothing,
  // such as "()" or an empty text, is a syntax error.
  Result<std::string> sequence(std::size_t begin, std::size_t end) {
    std::string out;
    auto append = [&out](const std::string& piece) {
      // Pieces are joined by single spaces except straight after '(', so Name = ? becomes the
      // quoted name, then " = ?".
      if (!out.empty() && out.back() != '(' && piece != ")") out += ' ';
      out += piece;
    };
    for (std::size_t i = begin; i < end; ++i) {
      const Token& t = (*tokens_)[i];
      switch (t.kind) {
        case Tok::Column: {
          Result<std::string> c = column(t);
          if (!c) return c.error();
          append(*c);
          break;
        }
        case Tok::Param:
          if (orderBy_) return syntaxError(source_);
          ++parameters_;
          // One flag is pushed per '?' in the order the placeholders appear, so flag k belongs to
          // the k-th '?' of the output.
          textParameters_.push_back(comparedWithText(i, begin, end) ? 1 : 0);
          append("?");
          break;
        case Tok::Number: {
          if (!parseWholeNumber(t.text)) return syntaxError(source_);
          append(t.text.toStdString());
          break;
        }
        case Tok::String: {
          // Either quote style becomes an SQLite single-quoted literal with inner single quotes
          // doubled: "it's" gives 'it''s'.
          QString escaped = t.text;
          escaped.replace(u'\'', QLatin1String("''"));
          std::string literal(1, '\'');
          literal += escaped.toStdString();
          literal += '\'';
          append(literal);
          break;
        }
        case Tok::Date: {
          Result<std::string> serial = dateLiteral(t.text);
          if (!serial) return serial.error();
          append(*serial);
          break;
        }
        case Tok::Symbol:
          // & is string concatenation, which SQLite writes as ||; the other symbols are the same
          // in both.
          append(t.text == QLatin1String("&") ? std::string("||") : t.text.toStdString());
          break;
        case Tok::Open: {
          // The group is translated on its own range, so a '?' or a column inside it is checked
          // only against its neighbours within the parentheses.
          const std::size_t close = matching(i, end);
          if (close == end) return syntaxError(source_);
          Result<std::string> inner = sequence(i + 1, close);
          if (!inner) return inner.error();
          append("(" + *inner + ")");
          i = close;
          break;
        }
        case Tok::Close:
          // A matched ')' is skipped along with its group, so any ')' seen here has no '(' and is
          // a syntax error.
          return syntaxError(source_);
        case Tok::Comma:
          // Commas inside function calls are consumed by arguments, so a bare comma is meaningful
          // only between ORDER BY items.
          if (!orderBy_) return syntaxError(source_);
          // No space goes before the comma; the next piece adds one, giving A, B DESC.
          out += ',';
          break;
        case Tok::Word: {
          // A non-keyword word directly followed by '(' is a function call. A keyword such as NOT
          // followed by '(' stays an operator, and its group is read next.
          if (!isKeyword(t.text) && i + 1 < end && (*tokens_)[i + 1].kind == Tok::Open) {
            const std::size_t close = matching(i + 1, end);
            if (close == end) return syntaxError(source_);
            Result<std::string> call = function(t.text, i + 1, close);
            if (!call) return call.error();
            append(*call);
            i = close;
            break;
          }
          const QString upper = t.text.toUpper();
          if (isKeyword(t.text)) {
            append(upper.toStdString());
          } else if (upper == QLatin1String("TRUE")) {
            // True is -1, the same value IsNull yields for a true test.
            append("-1");
          } else if (upper == QLatin1String("FALSE")) {
            append("0");
          } else {
            // Any other word is a column name, looked up exactly like a bracketed one.
            Result<std::string> c = column(Token{Tok::Column, t.text});
            if (!c) return c.error();
            append(*c);
          }
          break;
        }
      }
    }
    if (out.empty()) return syntaxError(source_);
    return out;
  }

  // source_ is a copy kept for error messages. table_ and columns_ are references that must
  // outlive the Translator, as they do within translate.
  QString source_;
  const TableInfo& table_;
  const std::vector<QString>& columns_;
  bool orderBy_;
  // Null until run is called; every helper that reads tokens runs only beneath run.
  const std::vector<Token>* tokens_ = nullptr;
  int parameters_ = 0;
  std::vector<int> fieldsUsed_;
  std::vector<char> textParameters_;
};

Result<std::string> translate(const char* text, const TableInfo& table, const std::vector<QString>& columns,
                              bool orderBy, int* parameters, std::vector<int>* fields,
                              std::vector<char>* textParameters) {
  const QString source = QString::fromUtf8(text);
  Result<std::vector<Token>> tokens = tokenize(source);
  if (!tokens) return tokens.error();
  Translator translator(source, table, columns, orderBy);
  Result<std::string> out = translator.run(*tokens);
  // The counts are copied out even when `out` is an error, and then they cover only what was
  // translated before the failure.
  if (parameters) *parameters = translator.parameters();
  if (fields) *fields = translator.fieldsUsed();
  if (textParameters) *textParameters = translator.textParameters();
  return out;
}

}  // namespace

Result<std::string> translateCondition(const char* text, const TableInfo& table,
                                       const std::vector<QString>& columns, int* parameters,
                                       std::vector<int>* fields, std::vector<char>* textParameters) {
  return translate(text, table, columns, false, parameters, fields, textParameters);
}

Result<std::string> translateOrderBy(const char* text, const TableInfo& table,
                                     const std::vector<QString>& columns) {
  // A '?' is a syntax error in ORDER BY, so there are no counts to collect.
  return translate(text, table, columns, true, nullptr, nullptr, nullptr);
}

}  // namespace dao::internal
