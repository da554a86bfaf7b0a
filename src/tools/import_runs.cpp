/*
 * Drives the two runs of the AR import over a loaded session. VerifyImportRows checks each usable
 * row against the import record; a row whose booking is not still waiting has its customer looked
 * up at the call-cycle server and gets a status. Only a verify that completes sets `verified`, and
 * AcceptImportRows requires it. Accept sends one test journal to the GL server, then books each
 * row to post on the AR card, sends it to the GL server and then to the call-cycle server, and
 * records each stage in the import files so a stopped run can resume. RunGuard holds `running` for
 * either run, so neither starts while one is going.
 */
#include "tools/import_runs.h"

#include <QLoggingCategory>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

#include "ar/ar_direct.h"
#include "net/outgoing_link.h"
#include "text/cp1252.h"
#include "text/fixed_width.h"
#include "text/money.h"
#include "text/number_text.h"
#include "tools/import_requests.h"

namespace si::tools {

namespace {

Q_LOGGING_CATEGORY(lcImport, "si.tools.import")

using platform::Button;
using platform::Icon;

const QByteArray kFoundToken = QByteArrayLiteral("@@FindCustomer@@");
const QByteArray kNotFoundToken = QByteArrayLiteral("@@NoFindCustomers@@");
const QByteArray kJournalToken = QByteArrayLiteral("@@GLModule-Exists@@");
const QByteArray kGLAccepted = QByteArrayLiteral("@@SendingDataToGLServer-Accepted@@");
const QByteArray kGLAcknowledge = QByteArrayLiteral("@@ConfirmNumberFromGLServer-Accepted@@");
const QByteArray kCallCycleAccepted = QByteArrayLiteral("(ARPaymentTransactionToCC-Accepted)");

const QString kNotReady = QStringLiteral("GL Account-Mapping is not ready. Unable to continue.");
const QString kUnableToConnect = QStringLiteral("Unable to connect to Server.");

// A box with an OK button only, which is also its default.
platform::Prompt Info(const QString& text, Icon icon = Icon::Information) {
  return {text, {}, icon, Button::Ok, Button::Ok};
}

// Only Yes goes on, and Yes is the default button.
QCoro::Task<bool> AskToGoOn(platform::Prompter& prompter) {
  const platform::Prompt question{QStringLiteral("Interrupt !. Do you want to continue ?"),
                                  {},
                                  Icon::Question,
                                  Button::Yes | Button::No,
                                  Button::Yes};
  const Button answer = co_await prompter.ask(question);
  co_return answer == Button::Yes;
}

QCoro::Task<bool> AskOkCancel(platform::Prompter& prompter, const QString& text) {
  const platform::Prompt question{text, {}, Icon::Question, Button::Ok | Button::Cancel, Button::Ok};
  const Button answer = co_await prompter.ask(question);
  co_return answer == Button::Ok;
}

// The callbacks may be unset; an unset one is skipped.
void Changed(ImportSession& session, std::size_t index) {
  if (session.rowChanged) session.rowChanged(static_cast<int>(index));
}

void Progress(ImportSession& session, std::size_t done) {
  // Reports rows passed out of all rows, e.g. 3 of 10, whether or not a row was used.
  if (session.progress) session.progress(static_cast<int>(done), static_cast<int>(session.rows.size()));
}

// Clears `running` however the run ends.
struct RunGuard {
  // The destructor clears the flag, so every co_return after the guard leaves `running` false, a
  // stop or a declined prompt included.
  explicit RunGuard(ImportSession& s) : session(s) { session.running = true; }
  ~RunGuard() { session.running = false; }
  ImportSession& session;
};

enum class Lookup { Found, NotFound, OverLimit };

// Any failure to send or to get a text reply counts as NotFound; a box is shown for each failure
// except a time-out. sub-route and salesman are filled only for a customer found within its limit.
QCoro::Task<Lookup> LookUpCustomer(net::OutgoingLink& link, const ImportLinks& links, ImportRow& row) {
  const net::ModuleMapEntry& callCycle = links.modules[net::kCallCycleModule];
  const QByteArray command =
      text::ToWire(ImportFindCustomerRequest(callCycle.Address, callCycle.Password, row));
  // The password is set before each exchange, whether the link is reused or connected anew.
  link.setPassword(text::ToWire(callCycle.Password));
  net::LinkEvent sent = net::LinkEvent::Closed;
  // A link left open by the previous row's lookup is reused; one closed after a failure or
  // time-out is connected again, with the connect period as its limit.
  if (link.isConnected()) {
    sent = co_await link.send(command);
  } else {
    const net::Endpoint endpoint{callCycle.Address, links.lookupPort};
    sent = co_await link.connectAndSend(endpoint, command, links.env.timings.linkConnectPeriod);
  }
  if (sent != net::LinkEvent::Sent) {
    link.close();
    links.prompter.notify(Info(kUnableToConnect));
    co_return Lookup::NotFound;
  }
  const net::LinkReply reply = co_await link.nextReply(links.env.timings.lookupAnswer);
  switch (reply.kind) {
    case net::LinkReply::Kind::Text:
      break;
    case net::LinkReply::Kind::Rejected:
      links.prompter.notify(Info(text::FromWire(reply.text)));
      co_return Lookup::NotFound;
    case net::LinkReply::Kind::Failed:
    case net::LinkReply::Kind::Closed:
      link.close();
      links.prompter.notify(Info(kUnableToConnect));
      co_return Lookup::NotFound;
    case net::LinkReply::Kind::TimedOut:
      // A late answer must not be taken for the next row's.
      link.close();
      co_return Lookup::NotFound;
  }
  // The not-found token is looked for at offset 16, just past the length of kFoundToken, before
  // the found token is required at the start.
  if (reply.text.mid(16, kNotFoundToken.size()) == kNotFoundToken) co_return Lookup::NotFound;
  if (!reply.text.startsWith(kFoundToken)) {
    links.prompter.notify(Info(QStringLiteral("Please contact your vendor.")));
    co_return Lookup::NotFound;
  }
  const QString record = text::FromWire(reply.text.mid(kFoundToken.size()));
  // A record whose 100-character field at 1201 is blank counts as not found.
  if (text::Trim(text::Mid(record, 1201, 100)).isEmpty()) co_return Lookup::NotFound;
  // The row is over its limit when the number at 1161 is less than its shown balance: with 500
  // there and a balance of 600.00, OverLimit.
  if (text::MoneyLess(text::ParseNumber(text::Mid(record, 1161, 100)), ShownBalance(row)))
    co_return Lookup::OverLimit;
  // These two values go into the AR-direct command when the row is booked.
  row.subRoute = text::Trim(text::Mid(record, 1061, 20));
  row.salesman = text::Trim(text::Mid(record, 1081, 20));
  co_return Lookup::Found;
}

// The order of checks sets which status wins: not found, then over limit, then a duplicate, then
// the invoice length, then a balance at or below zero. For example, a found, new row with invoice
// "A1" and balance 0 gets "Amount ?".
QString StatusAfterLookup(Lookup lookup, bool exists, const ImportRow& row) {
  if (lookup == Lookup::NotFound) return status::NotFound;
  if (lookup == Lookup::OverLimit) return status::OverLimit;
  if (exists) return status::Exist;
  const QString invoice = text::Trim(row.invoice);
  if (invoice.isEmpty() || invoice.size() > kInvoiceWidth) return status::InvoiceLength;
  if (text::MoneyAtMost(ShownBalance(row), 0)) return status::Amount;
  return status::Ok;
}

// One request to a sibling and the reply that ends it; other replies are passed over until the limit.
enum class Exchange { Done, Failed };

// Text replies that do not start with `token` are logged and passed over, and each wait has its
// own limit, so the limit does not bound the whole exchange. A rejection is shown and returned;
// any other kind of reply ends the wait at once.
QCoro::Task<net::LinkReply> AwaitReply(net::OutgoingLink& link, const QByteArray& token,
                                       const ImportLinks& links, std::chrono::milliseconds limit) {
  for (;;) {
    net::LinkReply reply = co_await link.nextReply(limit);
    if (reply.kind == net::LinkReply::Kind::Rejected) {
      links.prompter.notify(Info(text::FromWire(reply.text)));
      co_return reply;
    }
    if (reply.kind != net::LinkReply::Kind::Text || reply.text.startsWith(token)) co_return reply;
    qCInfo(lcImport) << "reply passed over:" << reply.text.left(40);
  }
}

// Connects anew and closes after the reply. The journal is Done only when nothing but blanks
// follows the token in the reply.
QCoro::Task<Exchange> SendTestJournal(net::OutgoingLink& link, const ImportLinks& links,
                                      const QString& customer) {
  const net::ModuleMapEntry& gl = links.modules[kGLModule];
  link.setPassword(text::ToWire(gl.Password));
  const net::Endpoint endpoint{gl.Address, links.glPort};
  const net::LinkEvent sent =
      co_await link.connectAndSend(endpoint, text::ToWire(TestJournalRequest(customer)), links.glTimeout);
  if (sent != net::LinkEvent::Sent) {
    co_return Exchange::Failed;
  }
  const net::LinkReply reply = co_await AwaitReply(link, kJournalToken, links, links.glTimeout);
  link.close();
  if (reply.kind != net::LinkReply::Kind::Text) co_return Exchange::Failed;
  co_return reply.text.mid(kJournalToken.size()).trimmed().isEmpty() ? Exchange::Done : Exchange::Failed;
}

// The GL request carries the command that booked the row, not one rebuilt from the file, so the GL
// server gets what the card holds.
QCoro::Task<Exchange> SendToGL(net::OutgoingLink& link, const ImportLinks& links, const ImportRow& row) {
  const net::ModuleMapEntry& gl = links.modules[kGLModule];
  link.setPassword(text::ToWire(gl.Password));
  const net::Endpoint endpoint{gl.Address, links.glPort};
  const net::LinkEvent sent = co_await link.connectAndSend(
      endpoint, text::ToWire(GLARDirectRequest(row.bookedCommand, links.computerName)), links.glTimeout);
  if (sent != net::LinkEvent::Sent) {
    co_return Exchange::Failed;
  }
  const net::LinkReply reply = co_await AwaitReply(link, kGLAccepted, links, links.glTimeout);
  if (reply.kind != net::LinkReply::Kind::Text) {
    link.close();
    co_return Exchange::Failed;
  }
  // The GL server has the record once it said so; a lost acknowledgement does not undo that.
  (void)co_await link.sendReply(kGLAcknowledge);
  link.close();
  co_return Exchange::Done;
}

QCoro::Task<Exchange> SendToCallCycle(net::OutgoingLink& link, const ImportLinks& links,
                                      const ImportRow& row) {
  const net::ModuleMapEntry& callCycle = links.modules[net::kCallCycleModule];
  link.setPassword(text::ToWire(callCycle.Password));
  const net::Endpoint endpoint{callCycle.Address, links.callCyclePort};
  // The send is limited by the connect period and the wait for acceptance by the stall limit.
  const net::LinkEvent sent = co_await link.connectAndSend(
      endpoint, text::ToWire(CallCycleARDirectRequest(row)), links.env.timings.linkConnectPeriod);
  if (sent != net::LinkEvent::Sent) {
    co_return Exchange::Failed;
  }
  const net::LinkReply reply =
      co_await AwaitReply(link, kCallCycleAccepted, links, links.env.timings.stallLimit);
  link.close();
  co_return reply.kind == net::LinkReply::Kind::Text ? Exchange::Done : Exchange::Failed;
}

// The row's entry as its booking keeps it: read from the command text that books it.
ar::ImportEntryKey EntryKey(const ImportRow& row) {
  // The key is read from the command the row would book, so it matches the key the booking stores.
  return ar::ImportEntryKeyOf(ARDirectCommand(row));
}

// Entries at any other stage, Exist among them, have nothing left to send.
bool StillToSend(const ar::ImportEntry& entry) {
  return entry.stage == ar::ImportStage::GLPending || entry.stage == ar::ImportStage::CallCyclePending;
}

// The records of rows still to send that rows of one run stand for: one record, one row. A file that
// repeats a row (its customer, number and division) has it booked once; the first row stands for that
// booking, and a repeat is tested on the card like any row of a number kept for another.
class RecordsTaken {
 public:
  // False when an earlier row of the run stands for the entry's record.
  bool take(const ar::ImportEntry& entry) {
    // Keys are compared one by one; a RecordsTaken lives for one pass over the rows, so each
    // record is taken once per pass.
    const ar::ImportEntryKey record = ar::ImportEntryKeyOf(entry.command);
    if (std::find(taken_.begin(), taken_.end(), record) != taken_.end()) return false;
    taken_.push_back(record);
    return true;
  }

 private:
  std::vector<ar::ImportEntryKey> taken_;
};

// A row booked earlier (by this run or one before) that a sibling has yet to take: shown and sent as
// booked, whatever the file now says of it.
void MarkStillToSend(ImportRow& row, const ar::ImportEntry& entry) {
  TakeBookedValues(row, entry.command);
  row.booked = true;
  // A call-cycle-pending entry has already been taken by the GL server.
  row.glAccepted = entry.stage == ar::ImportStage::CallCyclePending;
  row.status = row.glAccepted ? status::AwaitingCallCycle : status::AwaitingGL;
}

// Entries an earlier version kept to send that this one cannot: the operator hears of each, then the
// record forgets them. Told before they go, so that an open that ends between the two tells them again.
void TellLeftUnsent(ar::ImportFiles& files, const ImportLinks& links) {
  // With nothing to tell, no box is shown and nothing is forgotten.
  if (files.leftUnsent().empty()) return;
  QStringList entries;
  for (const ar::UnsendableEntry& entry : files.leftUnsent()) {
    const QString lacking = entry.glTookIt
                                ? QStringLiteral("the call-cycle server lacks it")
                                : QStringLiteral("the GL server and the call-cycle server lack it");
    const QString named =
        entry.customer.isEmpty() ? entry.number : QStringLiteral("%1 (%2)").arg(entry.number, entry.customer);
    entries << named + QStringLiteral(": ") + lacking;
    qCWarning(lcImport).noquote() << "entry" << named
                                  << "booked by an earlier version is never sent:" << lacking;
  }
  links.prompter.notify(Info(
      QStringLiteral("Entries an earlier version booked on the AR card were not sent, and the AR card no "
                     "longer holds each as one entry, so they will not be sent:\r\n") +
          entries.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nPass them to those servers by hand."),
      Icon::Warning));
  // When forgetting fails, the entries stay recorded and the next open tells of them again.
  if (const dao::Status forgotten = files.forgetLeftUnsent(); !forgotten) {
    qCWarning(lcImport) << "entries told of are kept, to be told of again:" << forgotten.error().description;
  }
}

// Rows at Saved, Exist, Not Found or any other status are passed over, so a row already sent to
// both servers is not sent again.
bool ToPost(const ImportRow& row) {
  return row.usable() && (row.status == status::Ok || row.status == status::AwaitingGL ||
                          row.status == status::AwaitingCallCycle);
}

// A run stopped at a row: the row keeps what it reached, and the operator learns which.
RunEnd StopAt(ImportSession& session, net::OutgoingLink& link, const ImportLinks& links, std::size_t index,
              const QString& why) {
  // Closing the link first means a late reply for this row cannot be read by another exchange.
  link.close();
  links.prompter.notify(Info(QStringLiteral("Row %1: %2").arg(index + 1).arg(why), Icon::Warning));
  Changed(session, index);
  return RunEnd::Stopped;
}

// The files the run's entry tests and bookings use, open until the run ends; the operator may retry.
QCoro::Task<bool> OpenImportFiles(ar::ImportFiles& files, const ImportLinks& links) {
  const platform::Prompt busy{
      QStringLiteral("Somebody attempt to access to a 'VERY-IMPORTANT' file !.\r\n\r\n"
                     "You must close it to continue."),
      {},
      Icon::Critical,
      Button::Retry | Button::Cancel,
      Button::Retry};
  // Each Retry tries the open again; Cancel, or any other answer, gives up with false.
  for (;;) {
    const dao::Status opened = files.open();
    if (opened) {
      TellLeftUnsent(files, links);
      co_return true;
    }
    qCWarning(lcImport) << "import files not opened:" << opened.error().description;
    if (co_await links.prompter.ask(busy) != Button::Retry) co_return false;
  }
}

QString NotRecorded(const dao::Error& error) {
  return QStringLiteral("sent, but that it was taken is not recorded: ") + error.description;
}

}  // namespace

// Marks rows whose booking still waits on a sibling. The first failed read ends the pass quietly
// and leaves the rows already marked as they are.
void ShowRowsStillToSend(ImportSession& session, const ImportLinks& links) {
  ar::ImportFiles files(links.ar);
  if (const dao::Status opened = files.open(); !opened) {
    qCWarning(lcImport) << "rows still to send not read:" << opened.error().description;
    return;
  }
  TellLeftUnsent(files, links);
  RecordsTaken taken;
  // One RecordsTaken for the pass, so when a file repeats a row only the first copy stands for the
  // booked record.
  for (ImportRow& row : session.rows) {
    if (!row.usable()) continue;
    const dao::Result<ar::ImportEntry> entry = ar::ImportEntryState(files, EntryKey(row));
    if (!entry) {
      qCWarning(lcImport) << "rows still to send not read:" << entry.error().description;
      return;
    }
    if (StillToSend(*entry) && taken.take(*entry)) MarkStillToSend(row, *entry);
  }
}

QCoro::Task<RunEnd> VerifyImportRows(ImportSession& session, ImportLinks links) {
  // Declined without any prompt when no file is loaded or a run is going.
  if (!session.fileLoaded || session.running) co_return RunEnd::Declined;
  const bool go = co_await AskOkCancel(
      links.prompter, QStringLiteral("QOV(R) will verify your list of data. Do you want to continue ?"));
  if (!go) co_return RunEnd::Declined;
  RunGuard guard(session);
  // Cleared before any work, so a verify that is stopped or interrupted leaves accept refused
  // until a full verify.
  session.verified = false;
  session.interrupt = false;
  ar::ImportFiles files(links.ar);
  if (!co_await OpenImportFiles(files, links)) co_return RunEnd::Stopped;
  // One link serves every lookup of the run and is closed at its end.
  net::OutgoingLink link(links.env, {});
  RecordsTaken taken;
  for (std::size_t i = 0; i < session.rows.size(); ++i) {
    ImportRow& row = session.rows[i];
    if (row.usable()) {
      const dao::Result<ar::ImportEntry> entry = ar::ImportEntryState(files, EntryKey(row));
      // A failed check is only logged: with no entry, the row counts as neither waiting nor
      // existing and is looked up as a new one.
      if (!entry) qCWarning(lcImport) << "duplicate check failed:" << entry.error().description;
      // A row already marked stands for its record; a repeat of it finds the record taken and its
      // number on the card.
      const bool stillToSend = entry && StillToSend(*entry);
      const bool ours = stillToSend && taken.take(*entry);
      // A row already booked keeps its status; verify neither looks it up nor marks it again.
      if (!row.booked) {
        if (ours) {
          MarkStillToSend(row, *entry);
        } else {
          const Lookup lookup = co_await LookUpCustomer(link, links, row);
          // A repeat of a waiting row finds the record already taken, so it counts as existing: a
          // found customer within its limit then gets Exist.
          const bool exists = stillToSend || (entry && entry->stage == ar::ImportStage::Exist);
          row.status = StatusAfterLookup(lookup, exists, row);
        }
        Changed(session, i);
      }
    }
    Progress(session, i + 1);
    // The interrupt flag is read once per row, after its progress, and cleared before the question
    // is asked.
    if (session.interrupt) {
      session.interrupt = false;
      const bool goOn = co_await AskToGoOn(links.prompter);
      if (!goOn) {
        link.close();
        co_return RunEnd::Interrupted;
      }
    }
  }
  link.close();
  // Set only here, after every row has been passed.
  session.verified = true;
  co_return RunEnd::Completed;
}

QCoro::Task<RunEnd> AcceptImportRows(ImportSession& session, ImportLinks links) {
  if (!session.verified || session.running) co_return RunEnd::Declined;
  const bool go = co_await AskOkCancel(
      links.prompter,
      QStringLiteral("This Facility will Update your Customer's AR Database with new one and/or "
                     "append.\r\n\r\nDo you want to continue ?"));
  if (!go) co_return RunEnd::Declined;
  RunGuard guard(session);
  session.interrupt = false;
  ar::ImportFiles files(links.ar);
  if (!co_await OpenImportFiles(files, links)) co_return RunEnd::Stopped;
  net::OutgoingLink link(links.env, {});
  // The test journal goes once per run, just before the first row to post; a run with nothing to
  // post sends none.
  bool journalSent = false;
  for (std::size_t i = 0; i < session.rows.size(); ++i) {
    ImportRow& row = session.rows[i];
    if (ToPost(row)) {
      if (!journalSent) {
        // Nothing is booked unless both siblings can be reached and the GL server's mapping is ready.
        bool ready = !links.modules[kGLModule].Address.trimmed().isEmpty() &&
                     !links.modules[net::kCallCycleModule].Address.trimmed().isEmpty();
        if (ready) {
          const Exchange journal = co_await SendTestJournal(link, links, row.customer);
          ready = journal == Exchange::Done;
        }
        if (!ready) {
          links.prompter.notify({kNotReady, {}, Icon::NoIcon, Button::Ok, Button::Ok});
          co_return RunEnd::Stopped;
        }
        journalSent = true;
      }
      if (!row.booked) {
        // An entry the card already held comes back at the Exist stage; that row stays unbooked
        // and is not sent.
        dao::Result<ar::ImportEntry> booked = ar::AcceptDataFromFileImport(files, ARDirectCommand(row));
        if (!booked)
          co_return StopAt(session, link, links, i,
                           QStringLiteral("not booked: ") + booked.error().description);
        if (booked->stage == ar::ImportStage::Exist) {
          row.status = status::Exist;
        } else {
          MarkStillToSend(row, *booked);
        }
        Changed(session, i);
      }
      // The key comes from the booked command, so the stage is recorded against the values the
      // card holds.
      const ar::ImportEntryKey key = ar::ImportEntryKeyOf(row.bookedCommand);
      // A row the GL server already took skips this step and resumes at the call-cycle server.
      if (row.booked && !row.glAccepted) {
        const Exchange sent = co_await SendToGL(link, links, row);
        if (sent != Exchange::Done)
          co_return StopAt(session, link, links, i,
                           QStringLiteral("booked, but the GL server has not accepted it."));
        // The row shows the call-cycle stage before the GL stage is recorded; a failure to record
        // stops the run with that status shown.
        row.glAccepted = true;
        row.status = status::AwaitingCallCycle;
        Changed(session, i);
        if (dao::Status kept = ar::ImportEntryTaken(files, key, ar::ImportStage::GLPending); !kept)
          co_return StopAt(session, link, links, i, NotRecorded(kept.error()));
      }
      // Only booked rows reach the call-cycle server; an Exist row is passed over here.
      if (row.booked) {
        const Exchange sent = co_await SendToCallCycle(link, links, row);
        if (sent != Exchange::Done) {
          co_return StopAt(session, link, links, i,
                           QStringLiteral("booked, but the call-cycle server has not accepted it."));
        }
        row.status = status::Saved;
        Changed(session, i);
        if (dao::Status kept = ar::ImportEntryTaken(files, key, ar::ImportStage::CallCyclePending); !kept)
          co_return StopAt(session, link, links, i, NotRecorded(kept.error()));
      }
    }
    Progress(session, i + 1);
    if (session.interrupt) {
      session.interrupt = false;
      const bool goOn = co_await AskToGoOn(links.prompter);
      if (!goOn) co_return RunEnd::Interrupted;
    }
  }
  link.close();
  // A completed accept clears both flags, so the same rows cannot be posted again without loading
  // and verifying a file anew.
  session.verified = false;
  session.fileLoaded = false;
  co_return RunEnd::Completed;
}

}  // namespace si::tools
