/*
 * Parses one DDL statement, or the one table-emptying query, into a DdlStatement variant. Parser
 * first splits the whole text into tokens, and parseDdl then dispatches on the leading keywords to
 * one routine per statement form. Each routine walks the tokens with the keyword, punct, name,
 * string and type helpers and fails unless the tokens end exactly where the form ends. A helper
 * consumes a token only when it matches, so a failed optional keyword leaves the position
 * unchanged. Every failure becomes a SyntaxError whose number and message name the statement form.
 */
#include "dao/internal/ddl_parser.h"

namespace dao::internal {

namespace {

// Word is a bare identifier or keyword, Name a bracketed name, String a quoted literal with
// doubled quotes undone; End is only ever returned by peek past the last token.
enum class Tok { Word, Name, Number, String, Punct, End };

struct Token {
  Tok kind;
  QString text;
};

class Parser {
 public:
  explicit Parser(const QString& text) : text_(text) {}

  // Splits the text in one pass and returns false on any character it does not know, such as "."
  // or "=", or on an unclosed bracket or quote; the caller turns false into the invalid-statement
  // error.
  bool tokenize() {
    const qsizetype n = text_.size();
    qsizetype i = 0;
    while (i < n) {
      const QChar c = text_[i];
      if (c.isSpace()) {
        ++i;
      } else if (c == u'[') {
        // The bracketed name runs to the first "]", so a name cannot contain "]", and "[]" yields
        // an empty name.
        const qsizetype close = text_.indexOf(u']', i);
        if (close < 0) return false;
        tokens_.push_back({Tok::Name, text_.mid(i + 1, close - i - 1)});
        i = close + 1;
      } else if (c == u'\'') {
        QString s;
        ++i;
        for (;;) {
          if (i >= n) return false;
          if (text_[i] == u'\'') {
            // Two quotes inside a string stand for one: 'it''s' becomes it's.
            if (i + 1 < n && text_[i + 1] == u'\'') {
              s += u'\'';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          s += text_[i++];
        }
        tokens_.push_back({Tok::String, s});
      } else if (c.isDigit()) {
        // Only unsigned digit runs are numbers: "-5" fails at the "-" and "1.5" at the ".".
        qsizetype j = i;
        while (j < n && text_[j].isDigit()) ++j;
        tokens_.push_back({Tok::Number, text_.mid(i, j - i)});
        i = j;
      } else if (c.isLetter() || c == u'_') {
        qsizetype j = i;
        while (j < n && (text_[j].isLetterOrNumber() || text_[j] == u'_')) ++j;
        // Words start with a letter or underscore and may then hold digits, so "Field2" is one
        // Word while "2Field" is a Number followed by a Word.
        tokens_.push_back({Tok::Word, text_.mid(i, j - i)});
        i = j;
      } else if (c == u'(' || c == u')' || c == u',' || c == u';' || c == u'*') {
        tokens_.push_back({Tok::Punct, QString(c)});
        ++i;
      } else {
        return false;
      }
    }
    // One trailing ";" is allowed.
    if (!tokens_.empty() && tokens_.back().kind == Tok::Punct && tokens_.back().text == QLatin1String(";"))
      tokens_.pop_back();
    return true;
  }

  const Token& peek() const {
    // A shared end token lets callers peek past the last token without bounds checks; its kind
    // matches none of the helpers, so they all fail there.
    static const Token end{Tok::End, {}};
    return pos_ < tokens_.size() ? tokens_[pos_] : end;
  }
  bool atEnd() const { return pos_ >= tokens_.size(); }

  bool keyword(const char* word) {
    // Matches the whole word ignoring case, so keyword("DATE") does not match the token
    // "DateTime".
    if (peek().kind == Tok::Word && peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) {
      ++pos_;
      return true;
    }
    return false;
  }
  bool punct(const char* p) {
    if (peek().kind == Tok::Punct && peek().text == QLatin1String(p)) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::optional<QString> name() {
    // Bare words and bracketed names are both accepted, so a keyword such as TABLE also serves as
    // a name wherever a name is expected.
    if (peek().kind == Tok::Word || peek().kind == Tok::Name) return tokens_[pos_++].text;
    return std::nullopt;
  }
  std::optional<QString> string() {
    if (peek().kind == Tok::String) return tokens_[pos_++].text;
    return std::nullopt;
  }

  // A field type; fields made by SQL accept "".
  std::optional<Field> type(const QString& fieldName) {
    Field f;
    f.name = fieldName;
    // Only Text keeps allowZeroLength; it is cleared below before the other types are tried.
    f.allowZeroLength = true;
    if (keyword("TEXT")) {
      f.type = FieldType::Text;
      // Plain TEXT means size 255; TEXT(n) must give 1..255 and a closing parenthesis, so TEXT(0),
      // TEXT(300) and "TEXT(10" all fail.
      f.size = 255;
      if (punct("(")) {
        if (peek().kind != Tok::Number) return std::nullopt;
        bool ok = false;
        // toInt also fails on digit runs too long for int, which the ok check catches.
        f.size = tokens_[pos_++].text.toInt(&ok);
        if (!ok || f.size < 1 || f.size > 255 || !punct(")")) return std::nullopt;
      }
      return f;
    }
    f.allowZeroLength = false;
    if (keyword("INTEGER")) {
      f.type = FieldType::Long;
    } else if (keyword("SINGLE")) {
      f.type = FieldType::Single;
    } else if (keyword("DOUBLE")) {
      f.type = FieldType::Double;
    } else if (keyword("DATE") || keyword("DATETIME")) {
      f.type = FieldType::Date;
    } else {
      return std::nullopt;
    }
    f.size = defaultFieldSize(f.type);
    return f;
  }

 private:
  QString text_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
};

Error syntaxError(int number, const char* statement) {
  return makeError(ErrorCode::SyntaxError, number,
                   QStringLiteral("Syntax error in %1 statement.").arg(QLatin1String(statement)));
}

Error invalidStatement() {
  return makeError(
      ErrorCode::SyntaxError, 3129,
      QStringLiteral("Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or "
                     "'UPDATE'."));
}

Result<DdlStatement> createTable(Parser& p) {
  const auto fail = [] { return syntaxError(3290, "CREATE TABLE"); };
  CreateTableStatement s;
  auto table = p.name();
  if (!table || !p.punct("(")) return fail();
  s.table = *table;
  // At least one field is required: "CREATE TABLE t ()" fails at the field name.
  do {
    auto field = p.name();
    if (!field) return fail();
    auto f = p.type(*field);
    if (!f) return fail();
    s.fields.push_back(*f);
  } while (p.punct(","));
  // Anything after the closing parenthesis, other than the trailing ";" the tokenizer dropped, is
  // a syntax error.
  if (!p.punct(")") || !p.atEnd()) return fail();
  return DdlStatement(s);
}

Result<DdlStatement> createIndex(Parser& p, bool unique) {
  const auto fail = [] { return syntaxError(3289, "CREATE INDEX"); };
  CreateIndexStatement s;
  auto index = p.name();
  if (!index || !p.keyword("ON")) return fail();
  auto table = p.name();
  if (!table || !p.punct("(")) return fail();
  s.table = *table;
  s.index.name = *index;
  s.index.unique = unique;
  do {
    auto field = p.name();
    if (!field) return fail();
    bool descending = false;
    // Each field takes an optional DESC or ASC; ASC and no keyword both give ascending.
    if (p.keyword("DESC"))
      descending = true;
    else
      (void)p.keyword("ASC");
    s.index.addField(*field, descending);
  } while (p.punct(","));
  if (!p.punct(")")) return fail();
  // WITH must be followed by PRIMARY; any other option after WITH is rejected.
  if (p.keyword("WITH")) {
    if (!p.keyword("PRIMARY")) return fail();
    s.index.primary = true;
  }
  if (!p.atEnd()) return fail();
  return DdlStatement(s);
}

Result<DdlStatement> alterTable(Parser& p) {
  const auto fail = [] { return syntaxError(3293, "ALTER TABLE"); };
  AddColumnStatement s;
  auto table = p.name();
  if (!table || !p.keyword("ADD")) return fail();
  (void)p.keyword("COLUMN");
  auto field = p.name();
  if (!field) return fail();
  auto f = p.type(*field);
  if (!f || !p.atEnd()) return fail();
  s.table = *table;
  s.field = *f;
  return DdlStatement(s);
}

Result<DdlStatement> dropTable(Parser& p) {
  auto table = p.name();
  if (!table || !p.atEnd())
    return makeError(ErrorCode::SyntaxError, 3295,
                     QStringLiteral("Syntax error in DROP TABLE or DROP INDEX."));
  return DdlStatement(DropTableStatement{*table});
}

// Only the whole table: a WHERE clause is not a form the server uses.
Result<DdlStatement> deleteAll(Parser& p) {
  const auto fail = [] { return syntaxError(3075, "DELETE"); };
  (void)p.punct("*");
  if (!p.keyword("FROM")) return fail();
  auto table = p.name();
  if (!table || !p.atEnd()) return fail();
  return DdlStatement(DeleteAllStatement{*table});
}

Result<DdlStatement> selectInto(Parser& p) {
  const auto fail = [] { return syntaxError(3141, "SELECT"); };
  SelectIntoStatement s;
  // Only "SELECT * INTO target [IN 'file'] FROM source" parses; a column list fails at its first
  // token.
  if (!p.punct("*") || !p.keyword("INTO")) return fail();
  auto target = p.name();
  if (!target) return fail();
  s.target = *target;
  if (p.keyword("IN")) {
    auto file = p.string();
    // An empty file string '' is rejected, so file is either absent or non-empty.
    if (!file || file->isEmpty()) return fail();
    s.file = *file;
  }
  if (!p.keyword("FROM")) return fail();
  auto source = p.name();
  if (!source || !p.atEnd()) return fail();
  s.source = *source;
  return DdlStatement(s);
}

}  // namespace

// A recognised first keyword with a wrong second one reports that form's syntax error, while an
// unknown or missing first keyword, or a failed tokenize, gives the invalid-statement error.
Result<DdlStatement> parseDdl(const QString& text) {
  Parser p(text);
  if (!p.tokenize()) return invalidStatement();
  if (p.keyword("CREATE")) {
    if (p.keyword("TABLE")) return createTable(p);
    // UNIQUE must be followed by INDEX; "CREATE UNIQUE TABLE" gets the CREATE INDEX error.
    if (p.keyword("UNIQUE")) {
      if (p.keyword("INDEX")) return createIndex(p, true);
      return syntaxError(3289, "CREATE INDEX");
    }
    if (p.keyword("INDEX")) return createIndex(p, false);
    return syntaxError(3290, "CREATE TABLE");
  }
  if (p.keyword("ALTER")) {
    if (p.keyword("TABLE")) return alterTable(p);
    return syntaxError(3293, "ALTER TABLE");
  }
  if (p.keyword("DROP")) {
    // Only DROP TABLE is parsed; "DROP INDEX" gets the shared DROP TABLE or DROP INDEX error.
    if (p.keyword("TABLE")) return dropTable(p);
    return makeError(ErrorCode::SyntaxError, 3295,
                     QStringLiteral("Syntax error in DROP TABLE or DROP INDEX."));
  }
  if (p.keyword("DELETE")) return deleteAll(p);
  if (p.keyword("SELECT")) return selectInto(p);
  return invalidStatement();
}

}  // namespace dao::internal
