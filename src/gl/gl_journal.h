#pragma once

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

#include "dao/database.h"
#include "dao/result.h"

// One GL month's journal (SecondDetailsOfGL<yyyy><mm><Site>), read once per audit run and summed per
// document, account, department and item as the journal query of one category would.
namespace si::gl {

class GLJournal {
 public:
  // amount: TransAmount, a Null one counting 0.
  void add(const QString& document, const QString& account, const QString& department,
           const QString& description, double amount);

  // The sum of TransAmount over the lines of the document (trimmed) on the account and department
  // (right-aligned in 8) whose Description begins with the item code (the case of letters ignored; an
  // empty item code takes every line); nullopt when no line qualifies.
  std::optional<double> sum(const QString& document, const QString& account, const QString& department,
                            const QString& item) const;

  static dao::Result<GLJournal> Load(dao::Database& history, const QString& table);

 private:
  struct Line {
    QString description;  // its compare key
    double amount = 0;
  };
  static QString Key(const QString& document, const QString& account, const QString& department);
  QHash<QString, std::vector<Line>> lines_;
};

}  // namespace si::gl
