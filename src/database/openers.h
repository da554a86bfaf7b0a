#pragma once

#include <QString>

#include <optional>

#include "dao/database.h"
#include "dao/recordset.h"
#include "dao/result.h"
#include "database/current_layouts.h"
#include "database/current_period.h"
#include "database/family_handles.h"
#include "database/open_protocol.h"

namespace si::database {

// Who needs a yearly history file for what: writers create a missing file, readers never do.
enum class HistoryAccess { Write, Read };

// What a history file of a named year is opened for.
//   Read: look-ups, archive searches, reports: read-only, never created; a missing file reads as empty.
//   Update: writers that change rows already there (status updates, rewritten totals): writable, never
//     created; a missing file means there is nothing to change.
//   Create: writers that add rows of that year (re-sent logs, moves into the year's archive): writable,
//     created when missing.
enum class YearFilePurpose { Read, Update, Create };

// A history file opened for a period: the database and the texts its table names are built from.
struct HistoryFile {
  dao::Database db;
  QString periodCodeText;  // the PeriodCode of the current week, or only the year
  QString archiveYear;     // the year of the current week (for the yearly archive tables)
};

// The openers of the server's files, per connection family and for the process. Every opener opens
// its file afresh through the open protocol and puts the result into its handle, replacing what the
// handle held. The file's kind (local or shared password) and folder belong to each opener; nothing
// is inherited from the previous open.
//
// Failures: a shared file keyed with another password ends the program (the fatal mismatch stop);
// every other failure is returned to the calling operation, which fails its request.
class FileOpeners {
 public:
  FileOpeners(OpenProtocol& protocol, const CurrentPeriod& period);

  HandleTable<ReportHandles>& report() { return report_; }
  HandleTable<InvoiceHandles>& invoice() { return invoice_; }
  HandleTable<TrnHandles>& trn() { return trn_; }

  // Tables of older layouts brought to the current one before requests meet them.
  CurrentLayouts& layouts() { return layouts_; }

  // SvrSumSI for one slot of a family, through the workspace "DatabaseCurrent". The three a family's AR
  // requests use hand it out with the AR card, the AR summary and their pending twins at the current
  // layout (layouts()); a failed upgrade fails the open.
  dao::Result<dao::Database> OpenFileInvoiceOnline(int slot);       // ReportCurrentDb
  dao::Result<dao::Database> OpenFileKartuPiutangInvOnly(int slot);  // InvoiceWorkDb
  dao::Result<dao::Database> OpenFileKartuPiutang(int slot);        // TrnCurrentDb
  dao::Result<dao::Database> OpenFileKartuPiutangInv(int slot);     // TrnWorkDb

  // SvrSumSI into the report slot's ReportHistoryDb (the AR monitor's second handle). Never fatal:
  // any failure, a password mismatch too, is returned and the handle keeps what it held.
  dao::Result<dao::Database> OpenFileMonitorAR(int slot);

  // The current week's history file through the workspace "DatabaseHistory"; periodCodeText is the
  // PeriodCode. Without a current week nothing is opened or created.
  dao::Result<HistoryFile> OpenFilePeriodLogReport(int slot, HistoryAccess access = HistoryAccess::Write);
  dao::Result<HistoryFile> OpenFilePeriodLogInvoice(int slot, HistoryAccess access = HistoryAccess::Write);
  dao::Result<HistoryFile> OpenFilePeriodLogTRN(int slot, HistoryAccess access = HistoryAccess::Write);
  // The same, also giving the archive year.
  dao::Result<HistoryFile> OpenFileHistoryTRN(int slot, HistoryAccess access = HistoryAccess::Write);
  dao::Result<HistoryFile> OpenFileHistoryInvoice(int slot, HistoryAccess access = HistoryAccess::Write);
  // The current week's history file into InvoiceWorkDb; periodCodeText is the year only.
  dao::Result<HistoryFile> OpenFileHistorySalesData(int slot, HistoryAccess access = HistoryAccess::Write);
  // The history file of a named year in a handle of the caller's own, never a slot's (a later step of
  // the same request may still read the slot's current-week file). `yearOrPeriodCode` is a year of
  // exactly four digits or a valid PeriodCode (YearNamedBy); anything else names no file and gives
  // DataTypeConversion. Read and Update: nullopt when the file does not exist, and nothing is created.
  dao::Result<std::optional<dao::Database>> OpenFileHistoryOfYear(const QString& yearOrPeriodCode,
                                                                  YearFilePurpose purpose);
  // Where the history file of a year of four digits stands, or will once it is made: for a reader that
  // found it missing to learn by a look at that path (no data-file guard) when it is there.
  QString HistoryOfYearPath(const QString& year) const;

  // MainSI into MainFileDb. A failure shows "Illegal procedure encountered !" and is returned; the
  // previous handle is not used in its place.
  dao::Result<dao::Database> OpenMainFile();
  // MainSI into TcpFileDb (registration look-ups).
  dao::Result<dao::Database> OpenFileTCP();
  // SvrSumSI into InvoiceFileDb (confirmation numbers, date parameter).
  dao::Result<dao::Database> OpenFileInvoice();
  // SvrSumSI into InvoiceFileDb and its CurrentDateParameter table, created once when missing.
  dao::Result<dao::Recordset> OpenDateParameter();
  // MainSI into MainFileDb and its ComputerRegistration table, created once when missing. A MainSI that
  // does not open shows "Illegal procedure encountered !" (OpenMainFile).
  dao::Result<dao::Recordset> OpenComputerRegistration();

  dao::Database& MainFileDb() { return mainFileDb_; }
  dao::Database& TcpFileDb() { return tcpFileDb_; }
  dao::Database& InvoiceFileDb() { return invoiceFileDb_; }

  // Closes every handle of every family and of the process (the close-all paths).
  void CloseAll();

  // The data files as the openers name them.
  static DataFile MainSI();
  static DataFile MainLocalSI();
  static DataFile SvrSumSI();
  static DataFile SvTrnSI(const QString& year);

 private:
  dao::Result<HistoryFile> OpenCurrentHistory(HistoryAccess access, bool yearOnlyText, int* workspacePosition);
  dao::Result<dao::Database> FailOrFatal(dao::Result<dao::Database> opened);
  dao::Result<dao::Database> OpenSummaryForAR(dao::Database& handle, int* workspacePosition);

  OpenProtocol& protocol_;
  const CurrentPeriod& period_;
  CurrentLayouts layouts_;
  HandleTable<ReportHandles> report_;
  HandleTable<InvoiceHandles> invoice_;
  HandleTable<TrnHandles> trn_;
  dao::Database mainFileDb_;
  dao::Database tcpFileDb_;
  dao::Database invoiceFileDb_;
};

// The error of an opener asked for the current week's file while none is known.
dao::Error NoCurrentWeekError();

}  // namespace si::database
