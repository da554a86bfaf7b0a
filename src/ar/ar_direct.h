#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "ar/ar_context.h"
#include "ar/archive_tables.h"
#include "ar/import_pending_layout.h"
#include "dao/result.h"

// AR-direct entries: a receivable booked straight onto the AR card from a 500-character ARDirectRecord
// (fields of 20 characters, the hierarchy at 201 of 100): one ARDirectEntry (TypeOfTRN 16) on the card,
// one more open invoice on its outlet's AR summary row and, from a work-station, a record in the
// current week's AR-direct log.
namespace si::ar {

// A work-station's entry ("@@SendingARDirectToARCard@@", the record from character 34): card row,
// summary and log record in one transaction over SvrSumSI and the current week's history file, with
// the confirmation number taken inside it. A value a column refuses (a customer code too long for the
// summary or the log, a log number field that is empty or no number, ...) fails the entry whole, as
// does the lack of a current week: nothing written, no number. A record sent twice books twice.
AROutcome PostARDirectEntry(ARContext& ctx, int slot, const QString& record);
// The same entry made ready for a transaction of its caller's (a group's).
ARBooking PrepareARDirectEntry(ARContext& ctx, int slot, const QString& record);

// The AR data import's booking of one row, on handles of its own (no connection slot), and what it
// keeps of the rows it booked until both sibling servers (the GL server, then the call-cycle server)
// have taken them: that record outlives the import window, so a booked row is sent, never booked again
// nor taken for one that was there before.
enum class ImportStage {
  New,               // nowhere yet: to be booked
  Exist,             // on the card (any customer) or in the archive of this or last year: nothing to do
  GLPending,         // booked by the import; the GL server has not taken it
  CallCyclePending,  // the GL server took it; the call-cycle server has not
};
// What tells one imported entry from another: the customer, document number and product group as its
// card row holds them (each trimmed, one blank when nothing is left; the group framed as the record
// carries it). Two rows of one number are two entries unless all three agree.
struct ImportEntryKey {
  QString customer;
  QString number;
  QString group;
  friend bool operator==(const ImportEntryKey&, const ImportEntryKey&) = default;
};
struct ImportEntry {
  ImportStage stage = ImportStage::New;
  // The import's command text that booked it, for an entry still to send: what the siblings get, never
  // what a later file says of the key (the rows of a file that stand for it may spell it in other
  // letters). Its key is the record's as kept.
  QString command;
};
// The key of the entry that `commandText`, the import's command text, books.
ImportEntryKey ImportEntryKeyOf(const QString& commandText);
// The files of the import's entry test and booking, opened once for a run (a search, a check, an
// Accept) and closed at its end, so that a row opens nothing: SvrSumSI, and the history files of the
// current week's year and the year before for their archives (a station still connected may settle an
// invoice while the run waits, so a missing file or table is looked for again at every test, the file
// opened once it is there; nothing is created). Closing them closes no other handle of the same files.
class ImportFiles {
 public:
  explicit ImportFiles(ARContext& ctx) : ctx_(ctx) {}
  ~ImportFiles() { close(); }
  ImportFiles(const ImportFiles&) = delete;
  ImportFiles& operator=(const ImportFiles&) = delete;

  // Needs a current week; after a failure nothing stays open. The AR tables of SvrSumSI are brought to
  // the current layout (the openers' layouts) before any booking, and so is the record of the entries
  // still to send (KeepImportPendingLayout); then that record's entries that can never be sent are read.
  dao::Status open();
  void close();
  // The record's entries that can never be sent, as the open found them: for the operator to hear of
  // before forgetLeftUnsent() removes them.
  const std::vector<UnsendableEntry>& leftUnsent() const { return leftUnsent_; }
  // Removes those entries from the record, once the operator was told of them: each is named by every
  // open until then.
  dao::Status forgetLeftUnsent();

 private:
  friend dao::Result<ImportEntry> ImportEntryState(ImportFiles& files, const ImportEntryKey& key);
  friend dao::Result<ImportEntry> AcceptDataFromFileImport(ImportFiles& files, const QString& commandText);
  friend dao::Status ImportEntryTaken(ImportFiles& files, const ImportEntryKey& key, ImportStage taken);

  // The archive tables of the two years, as they stand now.
  dao::Result<std::vector<ArchiveTables::Table>> archiveTables();

  ARContext& ctx_;
  dao::Database summaryDb_;
  std::optional<ArchiveTables> archives_;
  int firstArchiveYear_ = 0;
  std::vector<UnsendableEntry> leftUnsent_;
};

// The one test of the import, at its search, its check and its booking, by the key as the booking
// stores it (leading and trailing blanks trimmed; a tab or a non-breaking space stays part of it): first
// among the entries still to send (those that keep their record), by the whole key, then by the document
// number alone as NumberTRN on the card, of any customer, or as NumberInv in the archive of the current
// week's year or the year before. A row of a number still to send for another customer or group is thus
// "Exist".
dao::Result<ImportEntry> ImportEntryState(ImportFiles& files, const ImportEntryKey& key);
// `commandText` is the whole text the import builds: token, a 6-character field, the ARDirectRecord
// from character 34. A New entry is booked with a new number: the card row, the summary and the entry
// still to send (GLPending, with the command text) in one transaction; no log record is made. Any other
// entry is returned as it stands: nothing written, no number. A failure writes nothing and is returned.
dao::Result<ImportEntry> AcceptDataFromFileImport(ImportFiles& files, const QString& commandText);
// The sibling whose turn `taken` names took the entry of `key`: GLPending becomes CallCyclePending, and
// a CallCyclePending entry is done and no longer kept.
dao::Status ImportEntryTaken(ImportFiles& files, const ImportEntryKey& key, ImportStage taken);

}  // namespace si::ar
