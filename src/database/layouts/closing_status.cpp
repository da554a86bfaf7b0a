/*
 * Reads and writes two one-row tables: the closing status, which moves to and from a ClosingStatus
 * held in memory, and the window placement. Every operation first opens its table through
 * openOrCreate, passing a lambda that builds the table from its layout. It then wraps the
 * recordset in ScopedRecordset so that every return path closes it, and works only on the row the
 * recordset opens on. An empty table gets a row added, and otherwise that row is edited. All
 * writes go through SetAll, which sets the fields in order and saves them with one update.
 */
#include "database/layouts/closing_status.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

#include "dao/open_or_create.h"
#include "dao/recordset.h"
#include "text/number_text.h"

namespace si::database {

using namespace fields;

// The index list is empty, because the single row is reached by opening the table, not by a key.
// The screen-position layout below is the same in this respect.
const TableLayout& ClosingStatusLayout() {
  static const TableLayout layout{{
                                      Date("ReportDateStart"),
                                      Date("ClosingDateEnd"),
                                      Integer("ClosingDateStatus"),
                                      Date("LastDateRunServer"),
                                      Integer("InstructionToCloseReport"),
                                      Date("LastClosingDateEnd"),
                                  },
                                  {}};
  return layout;
}

const TableLayout& ScreenPositionLayout() {
  static const TableLayout layout{{
                                      Integer("WindowState"),
                                      Integer("Left"),
                                      Integer("Top"),
                                      Integer("Width"),
                                      Integer("Height"),
                                  },
                                  {}};
  return layout;
}

dao::Status CreateClosingStatusTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, ClosingStatusLayout());
}

dao::Status CreateScreenPositionTable(dao::Database& db, const QString& tableName) {
  return CreateTable(db, tableName, ScreenPositionLayout());
}

namespace {

// Closes the recordset however the operation ends, which also drops an unsaved edit buffer.
class ScopedRecordset {
 public:
  explicit ScopedRecordset(dao::Recordset rs) : rs_(std::move(rs)) {}
  ~ScopedRecordset() { rs_.close(); }
  ScopedRecordset(const ScopedRecordset&) = delete;
  ScopedRecordset& operator=(const ScopedRecordset&) = delete;
  dao::Recordset& get() { return rs_; }

 private:
  dao::Recordset rs_;
};

// A stored number, 0 when the field holds no value.
dao::Result<double> NumberOr0(const dao::Recordset& rs, const QString& field) {
  dao::Result<dao::Value> value = rs.value(field);
  if (!value) return value.error();
  return value->toDoubleOr(0);
}

// The caller must already have called addNew or edit. SetAll stops at the first failed setValue
// and returns that status without calling update, and the caller's ScopedRecordset then drops the
// half-filled buffer.
dao::Status SetAll(dao::Recordset& rs, std::initializer_list<std::pair<QString, dao::Value>> values) {
  for (const auto& [field, value] : values) {
    if (dao::Status set = rs.setValue(field, value); !set) return set;
  }
  return rs.update();
}

}  // namespace

dao::Status ReadClosingStatus(dao::Database& db, const QString& tableName, ClosingStatus& status) {
  dao::Result<dao::Recordset> opened =
      dao::openOrCreate(db, tableName, [&] { return CreateClosingStatusTable(db, tableName); });
  if (!opened) return opened.error();
  ScopedRecordset scoped(std::move(*opened));
  dao::Recordset& rs = scoped.get();
  if (rs.eof()) {
    status.noClosingStatusRow = -1;
    return {};
  }
  // Values are read into a copy and assigned to status only at the end. A failed read or an
  // out-of-range flag therefore leaves the caller's status as it was, including
  // noClosingStatusRow.
  ClosingStatus read = status;
  struct {
    const char* field;
    double* target;
  } const dates[] = {{"LastDateRunServer", &read.lastDateRunServer},
                     {"ClosingDateEnd", &read.closingDateEnd},
                     {"ReportDateStart", &read.reportDateStart},
                     {"LastClosingDateEnd", &read.lastClosingDateEnd}};
  // The dates are read as plain day-serial numbers, so an empty date becomes the zero date. Only a
  // failed field read stops the loop.
  for (const auto& date : dates) {
    dao::Result<double> value = NumberOr0(rs, QString::fromLatin1(date.field));
    if (!value) return value.error();
    *date.target = *value;
  }
  struct {
    const char* field;
    int* target;
  } const flags[] = {{"ClosingDateStatus", &read.closingDateStatus},
                     {"InstructionToCloseReport", &read.instructionToCloseReport}};
  for (const auto& flag : flags) {
    dao::Result<double> value = NumberOr0(rs, QString::fromLatin1(flag.field));
    if (!value) return value.error();
    // The columns are 16-bit; an older or foreign file may hold any number there.
    const std::optional<std::int16_t> number = text::ToInt16(*value);
    // For example, a ClosingDateStatus of 40000 has no 16-bit form. The read then fails with
    // NumericOverflow and a message naming the field, the table and the trimmed number, and the
    // value is not truncated.
    if (!number) {
      return dao::describedError(
          dao::ErrorCode::NumericOverflow,
          QStringLiteral("%1 of %2 holds %3, which is no 16-bit number.")
              .arg(QLatin1String(flag.field), tableName, text::NumberTextTrimmed(*value)));
    }
    *flag.target = *number;
  }
  // A row was read, so the -1 marker from an earlier empty read is cleared.
  read.noClosingStatusRow = 0;
  status = read;
  return {};
}

dao::Status WriteClosingStatusRow(dao::Database& db, const QString& tableName,
                                  const HandshakeClosing& handshake, ClosingStatus& status) {
  dao::Result<dao::Recordset> opened =
      dao::openOrCreate(db, tableName, [&] { return CreateClosingStatusTable(db, tableName); });
  if (!opened) return opened.error();
  ScopedRecordset scoped(std::move(*opened));
  dao::Recordset& rs = scoped.get();
  if (rs.eof()) {
    if (dao::Status added = rs.addNew(); !added) return added;
    // With dayBeforeCurrentWeek at 45000, ReportDateStart is stored as 45001, the first day of the
    // current week, and LastClosingDateEnd as 45000.
    dao::Status saved = SetAll(
        rs, {{QStringLiteral("ReportDateStart"), dao::Value::date(handshake.dayBeforeCurrentWeek + 1)},
             {QStringLiteral("LastDateRunServer"), dao::Value::date(handshake.lastRunDate)},
             {QStringLiteral("ClosingDateEnd"), dao::Value::date(handshake.closingDateEnd)},
             {QStringLiteral("ClosingDateStatus"), dao::Value::integer(0)},
             {QStringLiteral("InstructionToCloseReport"), dao::Value::integer(0)},
             {QStringLiteral("LastClosingDateEnd"), dao::Value::date(handshake.dayBeforeCurrentWeek)}});
    if (!saved) return saved;
    // Only the three handshake fields are mirrored in memory. reportDateStart, lastClosingDateEnd,
    // instructionToCloseReport and noClosingStatusRow keep their old values until the next
    // ReadClosingStatus.
    status.lastDateRunServer = handshake.lastRunDate;
    status.closingDateEnd = handshake.closingDateEnd;
    status.closingDateStatus = 0;
    return {};
  }
  // SetAll needs an open edit buffer, so a failed edit returns before any field is set.
  if (dao::Status editing = rs.edit(); !editing) return editing;
  return SetAll(rs,
                {{QStringLiteral("LastDateRunServer"), dao::Value::date(handshake.lastRunDate)},
                 {QStringLiteral("ClosingDateEnd"), dao::Value::date(handshake.closingDateEnd)},
                 {QStringLiteral("ClosingDateStatus"), dao::Value::integer(handshake.currentClosingReport)}});
}

namespace {

// Forces a value into the column range: 40000 becomes 32767, -40000 becomes -32768, and values
// already in range pass unchanged.
qint64 ClampTo16Bit(int value) {
  return std::clamp(value, -32768, 32767);
}

// A failed read, a null value and a value toLong cannot convert all give nullopt. Each column is
// judged on its own, so one bad column does not keep the others from being restored.
std::optional<int> StoredInt(const dao::Recordset& rs, const QString& field) {
  dao::Result<dao::Value> value = rs.value(field);
  if (!value || value->isNull()) return std::nullopt;
  dao::Result<qint32> number = value->toLong();
  if (!number) return std::nullopt;
  return *number;
}

// All five values are saved by the single update in SetAll.
dao::Status StorePlacement(dao::Recordset& rs, const WindowPlacement& placement) {
  return SetAll(rs,
                {{QStringLiteral("WindowState"), dao::Value::integer(ClampTo16Bit(placement.windowState))},
                 {QStringLiteral("Top"), dao::Value::integer(ClampTo16Bit(placement.top))},
                 {QStringLiteral("Left"), dao::Value::integer(ClampTo16Bit(placement.left))},
                 {QStringLiteral("Height"), dao::Value::integer(ClampTo16Bit(placement.height))},
                 {QStringLiteral("Width"), dao::Value::integer(ClampTo16Bit(placement.width))}});
}

// Both screen-position operations use the fixed table name, and they create the table under that
// same name when it is missing.
dao::Result<dao::Recordset> OpenScreenPosition(dao::Database& db) {
  return dao::openOrCreate(db, kScreenPositionTable,
                           [&] { return CreateScreenPositionTable(db, kScreenPositionTable); });
}

}  // namespace

dao::Result<std::optional<StoredPlacement>> ReadScreenPosition(dao::Database& db,
                                                               const WindowPlacement& current) {
  dao::Result<dao::Recordset> opened = OpenScreenPosition(db);
  if (!opened) return opened.error();
  ScopedRecordset scoped(std::move(*opened));
  dao::Recordset& rs = scoped.get();
  // The table is seeded with the current placement, so a later WriteScreenPosition edits this row
  // instead of adding a second one.
  if (rs.eof()) {
    if (dao::Status added = rs.addNew(); !added) return added.error();
    if (dao::Status saved = StorePlacement(rs, current); !saved) return saved.error();
    return std::optional<StoredPlacement>();
  }
  return std::optional<StoredPlacement>(
      StoredPlacement{StoredInt(rs, QStringLiteral("WindowState")), StoredInt(rs, QStringLiteral("Left")),
                      StoredInt(rs, QStringLiteral("Top")), StoredInt(rs, QStringLiteral("Width")),
                      StoredInt(rs, QStringLiteral("Height"))});
}

dao::Status WriteScreenPosition(dao::Database& db, const WindowPlacement& placement) {
  dao::Result<dao::Recordset> opened = OpenScreenPosition(db);
  if (!opened) return opened.error();
  ScopedRecordset scoped(std::move(*opened));
  dao::Recordset& rs = scoped.get();
  // An empty table gets addNew and any other gets edit. If that start fails, the function returns
  // before any value is set.
  dao::Status started = rs.eof() ? rs.addNew() : rs.edit();
  if (!started) return started;
  return StorePlacement(rs, placement);
}

}  // namespace si::database
