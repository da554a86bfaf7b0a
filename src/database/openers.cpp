/*
 * Opens the server's data files through the open protocol and keeps each result in a slot handle
 * of the report, invoice or transaction family, or in one of three process handles. Each opener
 * builds its file with a static DataFile builder, sets the workspace and the create and read-only
 * options, and assigns its handle only after a successful open, so a failure leaves the old handle
 * in place. Most shared-file opens pass through FailOrFatal. The history openers name their yearly
 * file from the current period or from a given year, and CloseAll closes every handle.
 */
#include "database/openers.h"

#include "dao/open_or_create.h"
#include "database/layouts/registration_tables.h"
#include "database/layouts/settings_tables.h"
#include "platform/prompter.h"

namespace si::database {

namespace {
// The workspace named in every slot's SvrSumSI open.
const QString kCurrentWorkspace = QStringLiteral("DatabaseCurrent");
const QString kHistoryWorkspace = QStringLiteral("DatabaseHistory");
// The folder of SvrSumSI and of every yearly SvTrnSI file; MainSI and MainLocalSI are built with
// an empty folder.
const QString kSummaryFolder = QStringLiteral("SvrSI");
}  // namespace

// OpenCurrentHistory returns this before any file is touched when the period has no year or no
// PeriodCode.
dao::Error NoCurrentWeekError() {
  return dao::makeError(dao::ErrorCode::NoCurrentRecord, 3021, QStringLiteral("No current local week is known."));
}

// Picks at compile time which databases each family closes: two per report or invoice slot, three
// per transaction slot. Workspace indexes are left as they are.
template <class Handles>
void HandleTable<Handles>::closeAll() {
  for (Handles& handles : slots_) {
    if constexpr (std::is_same_v<Handles, ReportHandles>) {
      handles.ReportCurrentDb.close();
      handles.ReportHistoryDb.close();
    } else if constexpr (std::is_same_v<Handles, InvoiceHandles>) {
      handles.InvoiceWorkDb.close();
      handles.InvoiceHistoryDb.close();
    } else {
      handles.TrnCurrentDb.close();
      handles.TrnWorkDb.close();
      handles.TrnHistoryDb.close();
    }
  }
}

// Explicit instantiations, so the member defined here exists for the three families FileOpeners
// holds.
template class HandleTable<ReportHandles>;
template class HandleTable<InvoiceHandles>;
template class HandleTable<TrnHandles>;

FileOpeners::FileOpeners(OpenProtocol& protocol, const CurrentPeriod& period)
    : protocol_(protocol), period_(period) {}

// MainSI and MainLocalSI differ only in FileMode, so the first is keyed with the shared password
// and the second with the local one.
DataFile FileOpeners::MainSI() { return {QString(), QStringLiteral("MainSI"), FileMode::Shared, false}; }
DataFile FileOpeners::MainLocalSI() { return {QString(), QStringLiteral("MainLocalSI"), FileMode::Local, false}; }
DataFile FileOpeners::SvrSumSI() { return {kSummaryFolder, QStringLiteral("SvrSumSI"), FileMode::Shared, true}; }
// The year is appended as given, so year text Y names SvTrnSI followed by Y; its form is not
// checked here.
DataFile FileOpeners::SvTrnSI(const QString& year) {
  return {kSummaryFolder, QStringLiteral("SvTrnSI") + year, FileMode::Local, false};
}

// Returns the result unchanged. Only an InvalidPassword failure first calls the protocol's
// mismatch ending. OpenFileMonitorAR, the history openers and both MainSI openers do not use this,
// so a password failure there comes back as an ordinary error.
dao::Result<dao::Database> FileOpeners::FailOrFatal(dao::Result<dao::Database> opened) {
  if (!opened.ok() && opened.error().code == dao::ErrorCode::InvalidPassword) {
    protocol_.EndOnDatabasePasswordMismatch();
  }
  return opened;
}

// Opens SvrSumSI in the current workspace with the slot's workspace index passed by pointer. It
// then brings the summary tables to the current layout for the protocol's site suffix, and only
// after that stores the database in the handle.
dao::Result<dao::Database> FileOpeners::OpenSummaryForAR(dao::Database& handle, int* workspacePosition) {
  auto opened = FailOrFatal(protocol_.Open(SvrSumSI(), {kCurrentWorkspace, true, false, workspacePosition}));
  if (!opened.ok()) return opened;
  // The handle is held for the slot's later requests, so it is only handed out with its AR tables
  // current: a failed upgrade is tried again at the next open.
  if (dao::Status kept = layouts_.keepSummaryTables(*opened, protocol_.siteSuffix()); !kept.ok())
    return kept.error();
  handle = *opened;
  return opened;
}

// The three AR openers differ only in which family's handle and workspace index they pass; the
// layout step is shared.
dao::Result<dao::Database> FileOpeners::OpenFileInvoiceOnline(int slot) {
  ReportHandles& handles = report_[slot];
  return OpenSummaryForAR(handles.ReportCurrentDb, &handles.WorkspaceIndexReport);
}

dao::Result<dao::Database> FileOpeners::OpenFileKartuPiutangInvOnly(int slot) {
  InvoiceHandles& handles = invoice_[slot];
  return OpenSummaryForAR(handles.InvoiceWorkDb, &handles.WorkspaceIndexInvoice);
}

dao::Result<dao::Database> FileOpeners::OpenFileKartuPiutang(int slot) {
  TrnHandles& handles = trn_[slot];
  return OpenSummaryForAR(handles.TrnCurrentDb, &handles.WorkspaceIndexTRN);
}

// Skips the layout step that OpenFileKartuPiutang takes, so TrnWorkDb gets SvrSumSI as the file
// stands; it shares WorkspaceIndexTRN with TrnCurrentDb.
dao::Result<dao::Database> FileOpeners::OpenFileKartuPiutangInv(int slot) {
  TrnHandles& handles = trn_[slot];
  auto opened = FailOrFatal(protocol_.Open(SvrSumSI(), {kCurrentWorkspace, true, false, &handles.WorkspaceIndexTRN}));
  if (opened.ok()) handles.TrnWorkDb = *opened;
  return opened;
}

// Shares WorkspaceIndexReport with OpenFileInvoiceOnline but stores the database in
// ReportHistoryDb.
dao::Result<dao::Database> FileOpeners::OpenFileMonitorAR(int slot) {
  ReportHandles& handles = report_[slot];
  auto opened = protocol_.Open(SvrSumSI(), {kCurrentWorkspace, true, false, &handles.WorkspaceIndexReport});
  if (opened.ok()) handles.ReportHistoryDb = *opened;
  return opened;
}

// The shared body of the slot history openers. It opens SvTrnSI for the current week's year in the
// history workspace; the caller stores the database in its slot.
dao::Result<HistoryFile> FileOpeners::OpenCurrentHistory(HistoryAccess access, bool yearOnlyText,
                                                         int* workspacePosition) {
  const auto year = CurrentWeekYear(period_);
  const auto periodCode = PeriodCode(period_);
  // If either value is missing, the function stops before any open, so no file or folder is made
  // for an unknown week.
  if (!year || !periodCode) return NoCurrentWeekError();
  OpenOptions options;
  options.workspace = kHistoryWorkspace;
  // Write gives createIfMissing true and readOnly false, and Read gives the reverse, so a reader
  // never creates the file.
  options.createIfMissing = access == HistoryAccess::Write;
  options.readOnly = access == HistoryAccess::Read;
  options.workspacePosition = workspacePosition;
  DataFile file = SvTrnSI(*year);
  // A writer may be the first to reach the data folder on a new installation.
  file.makeFolder = access == HistoryAccess::Write;
  auto opened = protocol_.Open(file, options);
  if (!opened.ok()) return opened.error();
  // periodCodeText is the PeriodCode unless yearOnlyText is set, in which case both texts hold the
  // year; archiveYear is always the year.
  return HistoryFile{*opened, yearOnlyText ? *year : *periodCode, *year};
}

// The slot openers below differ only in family, target handle and yearOnlyText; after a failure
// the slot's handle is unchanged.
dao::Result<HistoryFile> FileOpeners::OpenFilePeriodLogReport(int slot, HistoryAccess access) {
  auto opened = OpenCurrentHistory(access, false, &report_[slot].WorkspaceIndexReport);
  if (opened.ok()) report_[slot].ReportHistoryDb = opened->db;
  return opened;
}

// InvoiceWorkDb is also written by OpenFileKartuPiutangInvOnly and OpenFileHistorySalesData, so
// the last of these to succeed decides what it holds.
dao::Result<HistoryFile> FileOpeners::OpenFilePeriodLogInvoice(int slot, HistoryAccess access) {
  auto opened = OpenCurrentHistory(access, false, &invoice_[slot].WorkspaceIndexInvoice);
  if (opened.ok()) invoice_[slot].InvoiceWorkDb = opened->db;
  return opened;
}

// TrnWorkDb is also written by OpenFileKartuPiutangInv, so the later successful open replaces the
// earlier one.
dao::Result<HistoryFile> FileOpeners::OpenFilePeriodLogTRN(int slot, HistoryAccess access) {
  auto opened = OpenCurrentHistory(access, false, &trn_[slot].WorkspaceIndexTRN);
  if (opened.ok()) trn_[slot].TrnWorkDb = opened->db;
  return opened;
}

dao::Result<HistoryFile> FileOpeners::OpenFileHistoryTRN(int slot, HistoryAccess access) {
  auto opened = OpenCurrentHistory(access, false, &trn_[slot].WorkspaceIndexTRN);
  if (opened.ok()) trn_[slot].TrnHistoryDb = opened->db;
  return opened;
}

dao::Result<HistoryFile> FileOpeners::OpenFileHistoryInvoice(int slot, HistoryAccess access) {
  auto opened = OpenCurrentHistory(access, false, &invoice_[slot].WorkspaceIndexInvoice);
  if (opened.ok()) invoice_[slot].InvoiceHistoryDb = opened->db;
  return opened;
}

dao::Result<HistoryFile> FileOpeners::OpenFileHistorySalesData(int slot, HistoryAccess access) {
  auto opened = OpenCurrentHistory(access, true, &invoice_[slot].WorkspaceIndexInvoice);
  if (opened.ok()) invoice_[slot].InvoiceWorkDb = opened->db;
  return opened;
}

dao::Result<std::optional<dao::Database>> FileOpeners::OpenFileHistoryOfYear(const QString& yearOrPeriodCode,
                                                                            YearFilePurpose purpose) {
  // A null year stops the call before any open, so a malformed text never creates a file.
  const auto year = YearNamedBy(yearOrPeriodCode);
  if (!year) {
    return dao::describedError(dao::ErrorCode::DataTypeConversion,
                               QStringLiteral("'%1' names no year of four digits.").arg(yearOrPeriodCode));
  }
  OpenOptions options;
  options.workspace = kHistoryWorkspace;
  // Create sets createIfMissing and makeFolder, and Read sets readOnly. Update sets neither, so it
  // opens writable but never creates the file.
  options.createIfMissing = purpose == YearFilePurpose::Create;
  options.readOnly = purpose == YearFilePurpose::Read;
  DataFile file = SvTrnSI(*year);
  file.makeFolder = purpose == YearFilePurpose::Create;
  // No slot's workspace index is passed, and the result is stored in no handle.
  auto opened = protocol_.Open(file, options);
  if (!opened.ok()) {
    // For Read or Update, FileNotFound becomes a successful empty optional. For Create, every
    // failure, FileNotFound included, is returned as an error.
    if (purpose != YearFilePurpose::Create && opened.error().code == dao::ErrorCode::FileNotFound) {
      return std::optional<dao::Database>();
    }
    return opened.error();
  }
  return std::optional<dao::Database>(*opened);
}

// Uses the same SvTrnSI builder, so the path matches what OpenFileHistoryOfYear opens for that
// year text.
QString FileOpeners::HistoryOfYearPath(const QString& year) const {
  return protocol_.PathOf(SvTrnSI(year));
}

dao::Result<dao::Database> FileOpeners::OpenMainFile() {
  // Opened without FailOrFatal, so a password mismatch is reported by the prompt like any other
  // failure.
  auto opened = protocol_.Open(MainSI());
  if (!opened.ok()) {
    platform::Prompt prompt;
    prompt.text = QStringLiteral("Illegal procedure encountered !");
    prompt.icon = platform::Icon::Critical;
    // The prompt goes through the protocol's prompter before the error is returned.
    protocol_.prompter().notify(prompt);
    return opened;
  }
  mainFileDb_ = *opened;
  return opened;
}

// The same MainSI open as OpenMainFile, but silent on failure and stored in its own handle.
dao::Result<dao::Database> FileOpeners::OpenFileTCP() {
  auto opened = protocol_.Open(MainSI());
  if (opened.ok()) tcpFileDb_ = *opened;
  return opened;
}

// Unlike the two MainSI openers, this open goes through FailOrFatal.
dao::Result<dao::Database> FileOpeners::OpenFileInvoice() {
  auto opened = FailOrFatal(protocol_.Open(SvrSumSI()));
  if (opened.ok()) invoiceFileDb_ = *opened;
  return opened;
}

// Reopens SvrSumSI on every call, then opens the table from invoiceFileDb_. The creator lambda
// handed to openOrCreate reads invoiceFileDb_ when it runs.
dao::Result<dao::Recordset> FileOpeners::OpenDateParameter() {
  auto opened = OpenFileInvoice();
  if (!opened.ok()) return opened.error();
  return dao::openOrCreate(invoiceFileDb_, kCurrentDateParameterTable,
                           [this] { return CreateCurrentDateParameterTable(invoiceFileDb_); });
}

dao::Result<dao::Recordset> FileOpeners::OpenComputerRegistration() {
  // A failed MainSI open has already prompted inside OpenMainFile, so only its error is passed on.
  auto opened = OpenMainFile();
  if (!opened.ok()) return opened.error();
  return dao::openOrCreate(mainFileDb_, kComputerRegistrationTable,
                           [this] { return CreateStationRegistrationTable(mainFileDb_); });
}

// Closes the family slots first, then the three process handles. Nothing is reopened, so each
// handle stays closed until its opener runs again.
void FileOpeners::CloseAll() {
  report_.closeAll();
  invoice_.closeAll();
  trn_.closeAll();
  mainFileDb_.close();
  tcpFileDb_.close();
  invoiceFileDb_.close();
}

}  // namespace si::database
