#pragma once

#include <QString>

#include <optional>

#include "database/layouts/table_layout.h"

// The main window's two one-row records:
// - the closing status LastDateClosingStatus<SiteCode> in MainSI (copied into SvrSumSI by the calendar
//   copy): what the server master last said of the current week and the closing milestones;
// - the window position ScreenPosition in MainLocalSI.
// Both are made column by column, so their Integer columns are 16-bit. Dates are day serials.
namespace si::database {

inline const QString kScreenPositionTable = QStringLiteral("ScreenPosition");

// ReportDateStart, ClosingDateEnd, ClosingDateStatus, LastDateRunServer, InstructionToCloseReport,
// LastClosingDateEnd; no index.
const TableLayout& ClosingStatusLayout();
// WindowState, Left, Top, Width, Height, all Integer (twips); no index.
const TableLayout& ScreenPositionLayout();

dao::Status CreateClosingStatusTable(dao::Database& db, const QString& tableName);
dao::Status CreateScreenPositionTable(dao::Database& db, const QString& tableName);

// The closing status as the process keeps it in memory; everything starts at 0 (the zero date).
struct ClosingStatus {
  double reportDateStart = 0;  // first day not yet closed
  double closingDateEnd = 0;   // the closing milestone
  int closingDateStatus = 0;   // 1 when the current week was a closing week at the last handshake
  double lastDateRunServer = 0;
  int instructionToCloseReport = 0;
  double lastClosingDateEnd = 0;
  int noClosingStatusRow = 0;  // -1 when the table had no row at the last read, else 0
};

// Fills `status` from the first row of the closing-status table `tableName` in the opened `db`,
// creating the table once when it is missing. Without a row only noClosingStatusRow changes (to -1);
// a field without a value reads as 0.
dao::Status ReadClosingStatus(dao::Database& db, const QString& tableName, ClosingStatus& status);

// What a completed server-master handshake records.
struct HandshakeClosing {
  double lastRunDate = 0;           // the handshake's WorkingDate
  double closingDateEnd = 0;        // the handshake's WorkingDate
  double dayBeforeCurrentWeek = 0;  // the day before the current week's StartDate
  int currentClosingReport = 0;     // the current week's ClosingReport
};

// Writes the handshake into the closing-status row (creating the table once when it is missing).
// A new row starts the open period the day after `dayBeforeCurrentWeek` with status and instruction 0,
// and `status` takes its run date, closing date and status 0. An existing row takes the run date, the
// closing date and the week's ClosingReport, keeps its other fields, and `status` stays as it was read,
// so the date guard still sees the previous run's closing date.
dao::Status WriteClosingStatusRow(dao::Database& db, const QString& tableName,
                                  const HandshakeClosing& handshake, ClosingStatus& status);

// A window placement in twips; WindowState 0 normal, 1 minimized, 2 maximized.
struct WindowPlacement {
  int windowState = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// A stored placement; a value that is not stored is absent and the window keeps its own for it.
struct StoredPlacement {
  std::optional<int> windowState;
  std::optional<int> left;
  std::optional<int> top;
  std::optional<int> width;
  std::optional<int> height;
};

// The placement stored in ScreenPosition of the opened `db`. When the table is missing it is created, and
// when it (then) has no row, `current` is stored; there is nothing to restore then (nullopt).
dao::Result<std::optional<StoredPlacement>> ReadScreenPosition(dao::Database& db,
                                                               const WindowPlacement& current);

// Stores `placement` into the first ScreenPosition row, adding the table or the row when missing. Each
// value is clamped to the columns' 16-bit range (-32768..32767): large desktops exceed 32767 twips.
dao::Status WriteScreenPosition(dao::Database& db, const WindowPlacement& placement);

}  // namespace si::database
