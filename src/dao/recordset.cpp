/*
 * Implements the Recordset handle over a shared RecordsetImpl. Each call first resolves a Target,
 * using target(true) when it will write. Moves go through the row source and then settle() and
 * place(), which set onRow, bof, eof and deleted. Edits fill a buffer with per-field dirty flags
 * that update() writes by rowid. A read mark records the connection and its write count when a row
 * is read inside a transaction, so edit() can skip reading the row again.
 */
#include "dao/recordset.h"

#include "dao/internal/recordset_impl.h"
#include "dao/internal/write_scope.h"
#include "dao/value_rules.h"

namespace dao {

using internal::Activity;
using internal::Statement;
using internal::Target;

namespace {

// Returned by fields() on a null handle, so a reference can still be given.
const std::vector<Field> kNoFields;

// Error 3167, used for a row this handle deleted or a rowid found gone when read or written.
Error recordDeleted() {
  return makeError(ErrorCode::NoCurrentRecord, 3167, QStringLiteral("Record is deleted."));
}

}  // namespace

namespace internal {

Status RecordsetImpl::settle(const Target& target, const Result<bool>& found, bool forward, bool jump) {
  // Every move drops the read mark, even a failed one; place() sets a new mark only when a row is
  // found.
  forgetRowRead();
  if (!found) return found.error();
  // Only a jump (first or last) that finds no row is an error; a step past either end just sets
  // EOF or BOF.
  if (!place(target, *found, forward, jump) && jump) return makeError(ErrorCode::NoCurrentRecord);
  return {};
}

bool RecordsetImpl::place(const Target& target, bool found, bool forward, bool jump) {
  deleted = false;
  onRow = found;
  if (found) {
    bof = eof = false;
    if (type != RecordsetType::Snapshot) markRowRead(target);
  } else if (jump) {
    // A jump that finds nothing means the recordset is empty, so it is at both BOF and EOF.
    bof = eof = true;
  } else {
    // Stepping forward off the end sets only EOF; stepping backward sets only BOF.
    eof = forward;
    bof = !forward;
  }
  return found;
}

void RecordsetImpl::markRowRead(const Target& target) {
  readMark.valid = target.exec->inTransaction();
  readMark.exec = target.exec->weak_from_this();
  readMark.writeCount = target.exec->writeCount();
}

// This is true only when the mark was taken in a transaction, the write count is unchanged, a
// transaction is still open and the same connection object is used; the weak pointer fails to lock
// if that connection was destroyed.
bool RecordsetImpl::rowStillAsRead(const Target& target) const {
  if (!readMark.valid || readMark.writeCount != target.exec->writeCount() || !target.exec->inTransaction())
    return false;
  const std::shared_ptr<const Connection> exec = readMark.exec.lock();
  return exec.get() == target.exec;
}

Result<Recordset> startRecordset(std::shared_ptr<RecordsetImpl> impl, const Target& target) {
  // A new recordset starts on its first row, or at BOF and EOF when empty; failing to read that
  // row fails the open.
  Result<bool> found = impl->source->first(target, impl->current);
  if (!found) return found.error();
  impl->place(target, *found, true, true);
  return Access::makeRecordset(std::move(impl));
}

}  // namespace internal

bool Recordset::isOpen() const {
  // Open means the handle exists and a Target for reading still resolves.
  return d_ && d_->target(false).ok();
}
RecordsetType Recordset::type() const {
  return d_ ? d_->type : RecordsetType::Table;
}
bool Recordset::eof() const {
  // A null handle reports both EOF and BOF, like an empty recordset.
  return !d_ || d_->eof;
}
bool Recordset::bof() const {
  return !d_ || d_->bof;
}

Result<qint64> Recordset::recordCount() {
  if (!d_) return makeError(ErrorCode::ObjectClosed);
  Result<Target> t = d_->target(false);
  if (!t) return t.error();
  return d_->source->count(*t);
}

Status Recordset::moveFirst() {
  if (!d_) return makeError(ErrorCode::ObjectClosed);
  Result<Target> t = d_->target(false);
  if (!t) return t.error();
  // Each move drops any edit buffer first, even if the move then fails.
  d_->cancelEdit();
  return d_->settle(*t, d_->source->first(*t, d_->current), true, true);
}

Status Recordset::moveLast() {
  if (!d_) return makeError(ErrorCode::ObjectClosed);
  Result<Target> t = d_->target(false);
  if (!t) return t.error();
  d_->cancelEdit();
  return d_->settle(*t, d_->source->last(*t, d_->current), false, true);
}

Status Recordset::moveNext() {
  if (!d_) return makeError(ErrorCode::ObjectClosed);
  Result<Target> t = d_->target(false);
  if (!t) return t.error();
  d_->cancelEdit();
  // Already past the end, so there is no further step; movePrevious does the same at BOF.
  if (d_->eof) return makeError(ErrorCode::NoCurrentRecord);
  return d_->settle(*t, d_->source->next(*t, d_->current), true, false);
}

Status Recordset::movePrevious() {
  if (!d_) return makeError(ErrorCode::ObjectClosed);
  Result<Target> t = d_->target(false);
  if (!t) return t.error();
  d_->cancelEdit();
  if (d_->bof) return makeError(ErrorCode::NoCurrentRecord);
  return d_->settle(*t, d_->source->previous(*t, d_->current), false, false);
}

int Recordset::fieldCount() const {
  return d_ ? static_cast<int>(d_->sql.table().fields.size()) : 0;
}
const std::vector<Field>& Recordset::fields() const {
  return d_ ? d_->sql.table().fields : kNoFields;
}
int Recordset::fieldIndex(const QString& name) const {
  return d_ ? d_->fieldIndex(name) : -1;
}

Result<Value> Recordset::value(const QString& name) const {
  const int index = fieldIndex(name);
  // A null handle falls through, so value(int) reports ObjectClosed.
  if (d_ && index < 0) return makeError(ErrorCode::NoSuchField);
  return value(index);
}

Result<Value> Recordset::value(int index) const {
  if (!d_ || !d_->usable()) return makeError(ErrorCode::ObjectClosed);
  if (index < 0 || index >= fieldCount()) return makeError(ErrorCode::NoSuchField);
  // While editing, the buffer is read even with no current row, for example after addNew().
  if (d_->mode != EditMode::None) return d_->buffer[index];
  if (d_->deleted) return recordDeleted();
  if (!d_->onRow) return makeError(ErrorCode::NoCurrentRecord);
  return d_->current.value(index);
}

ValueView Recordset::view(int index) const {
  // These are the same checks as value(int), but each failure gives a Null view instead of an
  // error.
  if (!d_ || !d_->usable() || index < 0 || index >= fieldCount()) return {};
  if (d_->mode != EditMode::None) return d_->buffer[index];
  if (d_->deleted || !d_->onRow) return {};
  return d_->current.view(index);
}

Status Recordset::setValue(const QString& name, const Value& value) {
  const int index = fieldIndex(name);
  if (d_ && index < 0) return makeError(ErrorCode::NoSuchField);
  return setValue(index, value);
}

Status Recordset::setValue(int index, const Value& value) {
  if (!d_ || d_->closed) return makeError(ErrorCode::ObjectClosed);
  if (index < 0 || index >= fieldCount()) return makeError(ErrorCode::NoSuchField);
  if (d_->mode == EditMode::None) return makeError(ErrorCode::UpdateWithoutEdit);
  const internal::TableInfo& table = d_->sql.table();
  const Field& field = table.fields[index];
  // AutoNumber values are assigned only by insertRow.
  if (field.autoIncrement)
    return makeError(ErrorCode::ReadOnly, 3164, QStringLiteral("Field cannot be updated."));
  // The value is coerced to the field's type on assignment, so a bad value fails here rather than
  // in update().
  Result<Value> stored = coerceForField(field, value, table.name);
  if (!stored) return stored.error();
  d_->buffer[index] = std::move(*stored);
  d_->dirty[index] = 1;
  return {};
}

Status Recordset::addNew() {
  if (!d_) return makeError(ErrorCode::ObjectClosed);
  if (d_->type == RecordsetType::Snapshot) return makeError(ErrorCode::ReadOnly);
  if (Result<Target> t = d_->target(true); !t) return t.error();
  d_->mode = EditMode::AddNew;
  // A new row starts all Null; fields never set are inserted as Null.
  d_->buffer.assign(d_->sql.table().fields.size(), Value());
  d_->dirty.assign(d_->buffer.size(), '\0');
  return {};
}

namespace {

// Where a change of the current row runs: a writable recordset on a row, its edit buffer dropped.
Result<Target> currentRowTarget(const std::shared_ptr<internal::RecordsetImpl>& d) {
  if (!d) return makeError(ErrorCode::ObjectClosed);
  if (d->type == RecordsetType::Snapshot) return makeError(ErrorCode::ReadOnly);
  Result<Target> t = d->target(true);
  if (!t) return t.error();
  // The buffer is dropped before the row checks, so a failure still ends any edit.
  d->cancelEdit();
  if (d->deleted) return recordDeleted();
  if (!d->onRow) return makeError(ErrorCode::NoCurrentRecord);
  return t;
}

}  // namespace

Status Recordset::edit() {
  Result<Target> t = currentRowTarget(d_);
  if (!t) return t.error();
  // The edit starts from what is stored now: the row is read again unless nothing can have changed it
  // since it was read.
  if (!d_->rowStillAsRead(*t)) {
    internal::Row fresh;
    Result<bool> found = internal::readRowById(*t, d_->sql, d_->current.rid, fresh);
    if (!found) return found.error();
    // The rowid no longer exists, so the edit is refused.
    if (!*found) return recordDeleted();
    d_->current = std::move(fresh);
    // The fresh read becomes the new mark, so a later update can trust it.
    d_->markRowRead(*t);
  }
  d_->mode = EditMode::Edit;
  d_->buffer = d_->current.values;
  d_->dirty.assign(d_->buffer.size(), '\0');
  return {};
}

namespace {

Status insertRow(internal::RecordsetImpl& d, const Target& t) {
  const internal::TableInfo& table = d.sql.table();
  internal::TableSql& texts = d.sql.texts(t);
  std::optional<internal::WriteScope> scope;
  // With an AutoNumber field, the number read and the INSERT share one WriteScope, so they commit
  // together or not at all.
  if (table.autoIncrementField >= 0) {
    Result<internal::WriteScope> begun = internal::WriteScope::begin(t, Activity::Write, table.name);
    if (!begun) return begun.error();
    // An early return below destroys the scope, which rolls back.
    scope.emplace(std::move(*begun));
    Result<Statement> number = t.exec->prepare(texts.autoNumber, Activity::Write, table.name);
    if (!number) return number.error();
    number->bindText(0, table.name);
    Result<bool> row = number->step(Activity::Write, table.name);
    if (!row) return row.error();
    if (!*row) return makeError(ErrorCode::NoSuchTable, table.name);
    d.buffer[table.autoIncrementField] = Value::lng(number->int64(0));
    if (Status s = number->run(Activity::Write, table.name); !s) return s;
  }
  Result<Statement> stmt = t.exec->prepare(texts.insert, Activity::Write, table.name);
  if (!stmt) return stmt.error();
  for (std::size_t i = 0; i < d.buffer.size(); ++i) stmt->bind(static_cast<int>(i), d.buffer[i]);
  if (Status s = stmt->run(Activity::Write, table.name); !s) return s;
  // The rowid is read right after the INSERT and before the commit, so it belongs to this row.
  const qint64 rid = t.exec->lastInsertRowid();
  if (scope)
    if (Status s = scope->commit(); !s) return s;
  // The row source learns the new rowid; the current row stays where it was.
  d.source->added(rid);
  ++texts.planner().rows;
  return {};
}

Status updateRow(internal::RecordsetImpl& d, const Target& t) {
  // With no field set, nothing is written and the update succeeds.
  if (d.dirty.find('\1') == std::string::npos) return {};
  const internal::TableInfo& table = d.sql.table();
  // Nothing else written since the row was read: after this UPDATE the buffer is what the file holds.
  const bool asRead = d.rowStillAsRead(t);
  // The mark is dropped before writing, so a failed UPDATE leaves no stale mark.
  d.forgetRowRead();
  // The UPDATE sets only the dirty fields, bound in field order with the rowid last: dirty flags
  // 0,1,1 bind buffer[1] at 0, buffer[2] at 1 and the rowid at 2.
  Result<Statement> stmt = t.exec->prepare(d.sql.texts(t).update(d.dirty), Activity::Write, table.name);
  if (!stmt) return stmt.error();
  int p = 0;
  for (std::size_t i = 0; i < d.dirty.size(); ++i)
    if (d.dirty[i]) stmt->bind(p++, d.buffer[i]);
  stmt->bindInt64(p, d.current.rid);
  if (Status s = stmt->run(Activity::Write, table.name); !s) return s;
  // No changed row means the rowid is gone.
  if (t.exec->changes() == 0) return recordDeleted();
  if (t.file) t.file->noteUpdate(table, d.dirty);
  // The buffer goes with the edit that update() ends.
  d.current.values = std::move(d.buffer);
  if (asRead) d.markRowRead(t);
  return {};
}

}  // namespace

Status Recordset::update() {
  if (!d_) return makeError(ErrorCode::ObjectClosed);
  if (d_->mode == EditMode::None) return makeError(ErrorCode::UpdateWithoutEdit);
  Result<Target> t = d_->target(true);
  // With no Target for writing, the edit ends with that error.
  if (!t) {
    d_->cancelEdit();
    return t.error();
  }
  const Status written = d_->mode == EditMode::AddNew ? insertRow(*d_, *t) : updateRow(*d_, *t);
  d_->cancelEdit();
  return written;
}

void Recordset::cancelUpdate() {
  if (d_) d_->cancelEdit();
}

EditMode Recordset::editMode() const {
  return d_ ? d_->mode : EditMode::None;
}

Status Recordset::addToFields(std::span<const FieldAmount> amounts) {
  Result<Target> t = currentRowTarget(d_);
  if (!t) return t.error();
  // An empty list writes nothing, but the edit buffer has already been dropped.
  if (amounts.empty()) return {};
  const internal::TableInfo& table = d_->sql.table();
  internal::TableSql& texts = d_->sql.texts(*t);
  // additionFields can refuse the amounts; its key selects the UPDATE text that addTo gives.
  Result<std::string> key = texts.additionFields(amounts);
  if (!key) return key.error();
  const internal::TableSql::AddSql& add = texts.addTo(*key);
  Result<Statement> stmt = t->exec->prepare(add.sql, Activity::Write, table.name);
  if (!stmt) return stmt.error();
  // bindAmounts returns the next parameter index, and the rowid is bound there.
  stmt->bindInt64(internal::TableSql::bindAmounts(*stmt, add, amounts), d_->current.rid);
  // The file's row changes while the held values stay as read, so the mark must go and edit()
  // reads the row again.
  d_->forgetRowRead();
  if (Status s = stmt->run(Activity::Write, table.name); !s) return s;
  if (t->exec->changes() == 0) return recordDeleted();
  if (t->file) t->file->noteUpdate(table, add.written);
  return {};
}

Status Recordset::deleteRow() {
  Result<Target> t = currentRowTarget(d_);
  if (!t) return t.error();
  const QString& name = d_->sql.table().name;
  Result<Statement> stmt = t->exec->prepare(d_->sql.texts(*t).remove, Activity::Write, name);
  if (!stmt) return stmt.error();
  stmt->bindInt64(0, d_->current.rid);
  if (Status s = stmt->run(Activity::Write, name); !s) return s;
  if (t->exec->changes() == 0) return recordDeleted();
  // The position stays on the deleted row, and reads give error 3167 until a move.
  d_->deleted = true;
  d_->source->removed();
  return {};
}

void Recordset::close() {
  if (!d_) return;
  d_->cancelEdit();
  // The impl is shared, so every copy of the handle sees the close.
  d_->closed = true;
  d_->source.reset();
}

}  // namespace dao
