#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "dao/database.h"
#include "dao/result.h"
#include "dao/schema.h"

namespace dao {

// A table definition. A new one collects fields until append() creates the table in one transaction;
// one read from the file shows its fields and indexes. Indexes are added and deleted one at a time,
// each in its own transaction.
class TableDef {
 public:
  const QString& name() const { return name_; }
  bool isAppended() const { return appended_; }

  // Adds a field to a new definition (size: Text length, ignored for other types) and returns it so the
  // caller can set allowZeroLength or autoIncrement before append().
  Field& createField(const QString& name, FieldType type, int size = 0);
  Status append();

  // A new index definition for this table; add fields with Index::addField, then appendIndex().
  Index createIndex(const QString& name) const;
  Status appendIndex(const Index& index);
  Status deleteIndex(const QString& name);

  const std::vector<Field>& fields() const { return fields_; }
  const std::vector<Index>& indexes() const { return indexes_; }
  // A field by name ignoring case, or by position from 0.
  std::optional<Field> field(const QString& name) const;
  std::optional<Field> field(int position) const;
  std::optional<Index> index(const QString& name) const;

 private:
  friend class Database;
  TableDef(Database db, QString name) : db_(std::move(db)), name_(std::move(name)) {}
  Status reload();

  Database db_;
  QString name_;
  bool appended_ = false;
  std::vector<Field> fields_;
  std::vector<Index> indexes_;
};

}  // namespace dao
