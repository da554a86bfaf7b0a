/*
 * Builds and edits one table's definition in its Database. A new definition collects fields
 * locally. append, appendIndex and deleteIndex each resolve a target with targetOf, run one step
 * against the file and then call reload. reload replaces the name, fields and indexes with the
 * catalog's copy and marks the definition appended. The lookups read only that local copy, so they
 * show the file as of the last successful reload.
 */
#include "dao/tabledef.h"

#include "dao/internal/catalog.h"
#include "dao/internal/database_state.h"
#include "dao/internal/ddl.h"

namespace dao {

Field& TableDef::createField(const QString& name, FieldType type, int size) {
  // Text keeps the caller's size. Every other type ignores it and takes defaultFieldSize, so
  // createField("x", FieldType::Double, 3) stores size 8.
  fields_.push_back(Field{name, type, type == FieldType::Text ? size : defaultFieldSize(type), false, false});
  return fields_.back();
}

Status TableDef::append() {
  // A definition that was already created or read from the file refuses a second create with
  // TableExists.
  if (appended_) return makeError(ErrorCode::TableExists, name_);
  Result<internal::Target> target = internal::targetOf(db_, true);
  if (!target) return target.error();
  if (Status s = internal::createTable(*target, name_, fields_, false); !s) return s;
  return reload();
}

Index TableDef::createIndex(const QString& name) const {
  Index index;
  index.name = name;
  return index;
}

Status TableDef::appendIndex(const Index& index) {
  // An index can be added only once the table exists in the file, meaning after append() or a
  // successful reload.
  if (!appended_) return makeError(ErrorCode::NoSuchTable, name_);
  Result<internal::Target> target = internal::targetOf(db_, true);
  if (!target) return target.error();
  if (Status s = internal::createIndex(*target, name_, index); !s) return s;
  return reload();
}

Status TableDef::deleteIndex(const QString& name) {
  if (!appended_) return makeError(ErrorCode::NoSuchIndex);
  Result<internal::Target> target = internal::targetOf(db_, true);
  if (!target) return target.error();
  if (Status s = internal::deleteIndex(*target, name_, name); !s) return s;
  return reload();
}

Status TableDef::reload() {
  Result<internal::Target> target = internal::targetOf(db_, false);
  // Any failure returns before the assignments below, so a failed lookup leaves the name, fields,
  // indexes and appended_ as they were.
  if (!target) return target.error();
  Result<std::shared_ptr<const internal::TableInfo>> info = internal::findTable(*target, name_);
  if (!info) return info.error();
  // The name is taken from the catalog's entry, so it can differ from the name the definition was
  // made with.
  name_ = (*info)->name;
  fields_ = (*info)->fields;
  indexes_.clear();
  for (const internal::IndexInfo& index : (*info)->indexes) indexes_.push_back(index.def);
  appended_ = true;
  return {};
}

std::optional<Field> TableDef::field(const QString& name) const {
  for (const Field& f : fields_)
    if (f.name.compare(name, Qt::CaseInsensitive) == 0) return f;
  return std::nullopt;
}

std::optional<Field> TableDef::field(int position) const {
  // Positions outside 0..size-1, negative ones included, give nullopt rather than an error.
  if (position < 0 || position >= static_cast<int>(fields_.size())) return std::nullopt;
  return fields_[position];
}

std::optional<Index> TableDef::index(const QString& name) const {
  for (const Index& i : indexes_)
    if (i.name.compare(name, Qt::CaseInsensitive) == 0) return i;
  return std::nullopt;
}

}  // namespace dao
