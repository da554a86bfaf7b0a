#pragma once

#include <QString>
#include <memory>
#include <span>
#include <vector>

#include "dao/result.h"
#include "dao/schema.h"
#include "dao/value.h"
#include "dao/value_view.h"

namespace dao {

namespace internal {
class RecordsetImpl;
struct Access;
}  // namespace internal

// Table: a live walk of one table in stored order; sees other handles' inserts and skips deleted rows.
// Dynaset: the rows a query chose at open, read when they become current; rows edited out of the
// condition stay, deleted ones are skipped, added ones are appended.
// Snapshot: the rows and values as they were at open; read-only.
enum class RecordsetType { Table, Dynaset, Snapshot };

enum class EditMode { None, Edit, AddNew };

// An amount to add to the field at `field` (see Recordset::addToFields). With `decimals` of 0 to 15 the
// sum it makes is stored rounded to that many places, half to even on its decimal value (as
// si::text::RoundHalfEven), and a zero as 0, never -0; with kAsMade it is stored as it is made.
inline constexpr int kAsMade = -1;
struct FieldAmount {
  int field;
  double amount;
  int decimals = kAsMade;
};

// A recordset handle (copies share one recordset). No statement or read transaction stays open between
// calls, so a recordset can stay open across waits while others write.
// Position: an empty recordset is at BOF and EOF; reading without a current row gives NoCurrentRecord.
// Editing: addNew()/edit() fill an edit buffer, setValue() checks each value as it is assigned, update()
// writes the buffer (INSERT, or UPDATE of the current row) and leaves the current row where it was.
// A move, close() or a failed update() drops the buffer.
class Recordset {
 public:
  Recordset() = default;

  bool isOpen() const;
  RecordsetType type() const;
  bool eof() const;
  bool bof() const;
  // The number of rows: exact for every kind (deleted rows are not counted).
  Result<qint64> recordCount();

  Status moveFirst();
  Status moveLast();
  Status moveNext();
  Status movePrevious();

  int fieldCount() const;
  const std::vector<Field>& fields() const;
  // Position of a field ignoring case, -1 when absent.
  int fieldIndex(const QString& name) const;

  // The current row's value (the edit buffer's while editing). NoSuchField for an unknown name.
  Result<Value> value(const QString& name) const;
  Result<Value> value(int index) const;
  // The same read in place, for readers of many rows: Null where value() fails. The text is valid
  // until the recordset moves or closes.
  ValueView view(int index) const;
  Status setValue(const QString& name, const Value& value);
  Status setValue(int index, const Value& value);

  Status addNew();
  Status edit();
  Status update();
  void cancelUpdate();
  EditMode editMode() const;
  // Adds each amount to its Double field of the current row in one UPDATE, without reading the row: a
  // Null counts 0, a field listed again gets its amounts in the order listed. A sum that is not finite
  // is refused as setValue() refuses it and leaves the row as it was. Drops an edit buffer; the values
  // this recordset read stay as read (edit() reads the row again). Another field type is a
  // DataTypeConversion.
  Status addToFields(std::span<const FieldAmount> amounts);
  // Deletes the current row; the position stays on it until the next move.
  Status deleteRow();

  void close();

 private:
  friend struct internal::Access;
  explicit Recordset(std::shared_ptr<internal::RecordsetImpl> impl) : d_(std::move(impl)) {}
  std::shared_ptr<internal::RecordsetImpl> d_;
};

}  // namespace dao
