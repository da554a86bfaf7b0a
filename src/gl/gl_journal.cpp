/*
 * Holds one month's journal lines grouped by document, account and department, so the audit can
 * total them per item without a query per category. Load reads five columns through one snapshot,
 * skips lines with a Null description and calls add, which files each line under Key together with
 * the compare key of its description. sum rebuilds the same key and adds up the amounts whose
 * description begins with the item's compare key.
 */
#include "gl/gl_journal.h"

#include "dao/query.h"
#include "dao/recordset.h"
#include "gl/gl_codes.h"
#include "text/fixed_width.h"

namespace si::gl {

namespace {

// A code right-aligned in 8 (the last 8 characters of a longer one), as RightAligned8 gives it.
void AppendRightAligned8(QString& key, const QString& code) {
  // The padding is done in place, so the key needs no temporary strings: "12" gets six blanks in
  // front, and "ABCDEFGHIJ" keeps "CDEFGHIJ".
  const QStringView trimmed = text::TrimmedView(code);
  if (trimmed.size() < 8) key.append(QString(8 - trimmed.size(), QLatin1Char(' ')));
  key.append(trimmed.right(8));
}

}  // namespace

// Made in one piece: the audit asks it for every category of every line.
QString GLJournal::Key(const QString& document, const QString& account, const QString& department) {
  QString key;
  // The 18 covers the two separators and the two 8-character codes.
  key.reserve(document.size() + 18);
  key.append(text::TrimmedView(document));
  key.append(QChar(0x1f));
  AppendRightAligned8(key, account);
  key.append(QChar(0x1f));
  AppendRightAligned8(key, department);
  // Folding the case of the whole key once makes document, account and department all match
  // regardless of the case of their letters.
  return CompareKey(key);
}

void GLJournal::add(const QString& document, const QString& account, const QString& department,
                    const QString& description, double amount) {
  lines_[Key(document, account, department)].push_back({CompareKey(description), amount});
}

std::optional<double> GLJournal::sum(const QString& document, const QString& account,
                                     const QString& department, const QString& item) const {
  const auto it = lines_.constFind(Key(document, account, department));
  if (it == lines_.constEnd()) return std::nullopt;
  const QString prefix = CompareKey(item);
  // total stays empty until a line matches, so a key whose lines are all for other items still
  // gives nullopt rather than 0.
  std::optional<double> total;
  for (const Line& line : *it) {
    if (!line.description.startsWith(prefix)) continue;
    total = total.value_or(0) + line.amount;
  }
  return total;
}

dao::Result<GLJournal> GLJournal::Load(dao::Database& history, const QString& table) {
  dao::Query query(table);
  query.select({QStringLiteral("LocalTRNNumber"), QStringLiteral("AccCode"), QStringLiteral("DepCode"),
                QStringLiteral("Description"), QStringLiteral("TransAmount")});
  auto rs = history.openRecordset(query, dao::RecordsetType::Snapshot);
  if (!rs.ok()) return rs.error();
  GLJournal journal;
  // Columns are read by their position in the select list (0 LocalTRNNumber to 4 TransAmount); a
  // failed read counts as Null.
  auto field = [&rs](int index) {
    auto value = rs->value(index);
    return value.ok() ? *value : dao::Value::null();
  };
  for (; !rs->eof(); (void)rs->moveNext()) {
    const dao::Value description = field(3);
    // A Null description begins with nothing, not even an empty item code.
    if (description.isNull()) continue;
    journal.add(field(0).toTextOr(QString()), field(1).toTextOr(QString()), field(2).toTextOr(QString()),
                description.toTextOr(QString()), field(4).toDoubleOr(0));
  }
  rs->close();
  return journal;
}

}  // namespace si::gl
