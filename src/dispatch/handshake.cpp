/*
 * Drives this server's handshake with its server master over one outgoing link. It sends the
 * identification and reconnects while the master answers with the wait token, reads the accepted
 * week, then requests the connection map and stores each frame's map and registration entries in
 * MainSI until the end-of-map block arrives. That block is decoded into the working date and the
 * period, and then the history file, the hooks, the registry value, the clock and the closing
 * status are updated. A snapshot of the period, working date and location name is put back when
 * the handshake fails after the accepted week was applied. ConnectToServerMaster wraps all of
 * this, settles the flags for every outcome and, except on NoAddress, asks for the cost method on
 * the same link.
 */
#include "dispatch/handshake.h"

#include <QDir>

#include <memory>
#include <optional>

#include "calendar/calendar_tables.h"
#include "calendar/master_texts.h"
#include "dao/open_or_create.h"
#include "dao/recordset.h"
#include "dao/resume.h"
#include "dao/transaction.h"
#include "database/layouts/registration_tables.h"
#include "database/openers.h"
#include "dispatch/handshake_texts.h"
#include "net/log.h"
#include "net/outgoing_link.h"
#include "net/sibling_lookups.h"
#include "platform/prompter.h"
#include "text/cp1252.h"
#include "text/day_serial.h"
#include "text/fixed_width.h"

namespace si::dispatch {

using net::Endpoint;
using net::LinkEvent;
using net::LinkReply;
using net::LookupContext;
using net::ModuleMapEntry;
using net::NetTimings;
using net::OutgoingLink;
using net::RequestCOGSCalculationInfo;
using net::kCallCyclePort;
using net::kModuleCount;
using net::kThisModule;
using net::lcNet;

namespace {

using database::CurrentPeriod;

// Reply asking this side to try again; RunHandshake reconnects, resends the identification and
// counts each one against reconnectLimit.
const QString kWaitPlease = QStringLiteral("WAIT-PLEASE");
// Prefix a master may put in front of the end-of-map token; EndOfMapBlock strips it.
const QString kServerMasterPrefix = QStringLiteral("(SERVERMASTER)");
const QString kEndConnectionMapToken = QStringLiteral("@@ENDCONNECTIONMAP@@");
const QString kRefusalTitle = QStringLiteral("Network Control by Marvane Corporation");
// Rows a freshly created connection-map table is seeded with, LinkNumber 0 through 11.
constexpr int kMapRows = 12;

// The values a failed handshake must not leave half-replaced.
struct Snapshot {
  CurrentPeriod period;
  QDate workingDate;
  QString locationName;
};

// Copies the values, so a later Restore undoes ApplyAcceptedWeek and whatever FinishHandshake
// changed in these three before failing.
Snapshot Take(const HandshakeContext& ctx) {
  return {ctx.period, ctx.workingDate, ctx.settings.LocationName};
}

void Restore(HandshakeContext& ctx, const Snapshot& snapshot) {
  ctx.period = snapshot.period;
  ctx.workingDate = snapshot.workingDate;
  ctx.settings.LocationName = snapshot.locationName;
}

// MainSI through the process's opener, which shows "Illegal procedure encountered !" when it fails.
dao::Result<dao::Database> OpenMainSI(HandshakeContext& ctx) {
  return ctx.openers.OpenMainFile();
}

// The calendar parameters (the text from "@@ENDCONNECTIONMAP@@" on) when the reply ends the map: the
// token with or without the "(SERVERMASTER)" prefix.
std::optional<QString> EndOfMapBlock(const QString& text) {
  // Example: "(SERVERMASTER)@@ENDCONNECTIONMAP@@…" gives the text from the token on, so
  // DecodeCalendarParameterBlock finds its token at position 0 in either form.
  if (text.startsWith(kEndConnectionMapToken)) return text;
  if (text.startsWith(kServerMasterPrefix + kEndConnectionMapToken))
    return text.mid(kServerMasterPrefix.size());
  return std::nullopt;
}

// Creates the connection-map table and seeds kMapRows rows with a blank address and password and
// LinkNumber 0..11. A row with any failed step ends the seeding and returns the error Resume
// recorded.
dao::Status CreateConnectionMapWithRows(dao::Database& db, const QString& table) {
  if (dao::Status created = database::CreateConnectionMapTable(db, table); !created) return created;
  auto rows = db.openRecordset(table);
  if (!rows) return rows.error();
  for (int link = 0; link < kMapRows; ++link) {
    dao::Resume r;
    r(rows->addNew());
    r(rows->setValue(QStringLiteral("TCPIP"), dao::Value(QString())));
    r(rows->setValue(QStringLiteral("TCPEncript"), dao::Value(QString())));
    r(rows->setValue(QStringLiteral("LinkNumber"), dao::Value(link)));
    r(rows->update());
    if (r.failed()) return r.last();
  }
  rows->close();
  return {};
}

// Entry k of the map goes to row k in stored order (a row is added when the table has none there) and
// to the module map.
dao::Status StoreConnectionMap(HandshakeContext& ctx, const std::vector<QString>& entries, int& count) {
  // Each call opens MainSI afresh and commits its own transaction, so each frame of a handshake is
  // stored in its own transaction.
  auto db = OpenMainSI(ctx);
  if (!db) return db.error();
  const QString table = calendar::ConnectionMapTableName(ctx.protocol.siteSuffix());
  auto tx = db->beginTransaction();
  if (!tx) return tx.error();
  // When the table cannot be opened, the creator makes it together with its seeded rows.
  auto rows = dao::openOrCreate(*db, table, [&] { return CreateConnectionMapWithRows(*db, table); });
  if (!rows) return rows.error();
  for (const QString& entry : entries) {
    // count carries on across frames, so k numbers the entry within the whole handshake: after a
    // first frame of 5 entries, a second frame of 3 writes rows 5, 6 and 7.
    const int k = count++;
    // Mid takes 1-based positions: characters 1..15 of the 30-character entry are the address and
    // 16..30 the password, both trimmed.
    const QString address = text::Trim(text::Mid(entry, 1, 15));
    const QString password = text::Trim(text::Mid(entry, 16, 15));
    (void)rows->moveFirst();
    // Walks from the first row to row k for every entry, so the stored order decides which row an
    // entry overwrites. With fewer than k+1 rows the walk reaches eof, and a new row is added with
    // LinkNumber k.
    for (int i = 0; i < k && !rows->eof(); ++i) (void)rows->moveNext();
    dao::Resume r;
    if (rows->eof()) {
      r(rows->addNew());
      r(rows->setValue(QStringLiteral("LinkNumber"), dao::Value(k)));
    } else {
      r(rows->edit());
    }
    r(rows->setValue(QStringLiteral("tcpip"), dao::Value(address)));
    r(rows->setValue(QStringLiteral("tcpencript"), dao::Value(password)));
    r(rows->update());
    // A row that does not save is only logged; the module map is still updated and the transaction
    // still commits.
    if (r.failed()) qCWarning(lcNet) << "handshake: map row" << k << "not saved:" << r.last().description;
    // Only the first kModuleCount entries reach the module map; later entries are stored in the
    // table only.
    if (k < kModuleCount) {
      ModuleMapEntry& module = ctx.moduleMap[static_cast<std::size_t>(k)];
      module.Address = address;
      module.Password = password;
      module.HasAddress = !address.isEmpty();
      // The entry at this module's own index sets the password this service presents, in wire
      // encoding.
      if (k == kThisModule) ctx.identity.connectionPassword = text::ToWire(password);
    }
  }
  rows->close();
  return tx->commit();
}

// Stores registration entries row by row like the map, but the first failed step returns its error
// before the commit. Added rows get no link number.
dao::Status StoreRegistrations(HandshakeContext& ctx, const std::vector<QString>& entries, int& count) {
  auto db = OpenMainSI(ctx);
  if (!db) return db.error();
  auto tx = db->beginTransaction();
  if (!tx) return tx.error();
  auto rows = dao::openOrCreate(*db, database::kComputerRegistrationTable, [&] {
    return database::CreateStationRegistrationTable(*db, database::RegistrationTableForm::Handshake);
  });
  if (!rows) return rows.error();
  for (const QString& entry : entries) {
    const int k = count++;
    (void)rows->moveFirst();
    for (int i = 0; i < k && !rows->eof(); ++i) (void)rows->moveNext();
    if (dao::Status s = rows->eof() ? rows->addNew() : rows->edit(); !s) return s;
    if (dao::Status s =
            rows->setValue(QStringLiteral("ComputerTCPIP"), dao::Value(text::Trim(text::Mid(entry, 1, 15))));
        !s)
      return s;
    if (dao::Status s = rows->setValue(QStringLiteral("ComputerPassword"),
                                       dao::Value(text::Trim(text::Mid(entry, 16, 15))));
        !s)
      return s;
    if (dao::Status s = rows->update(); !s) return s;
  }
  rows->close();
  return tx->commit();
}

// The time of day is a fraction of a day: 0.75 gives 0.75 × 86 400 000 = 64 800 000 ms, which is
// 18:00:00. The +0.5 rounds to the nearest millisecond, and ReadAcceptedBlock's [0, 1) check keeps
// the int cast in range.
void ApplyAcceptedWeek(HandshakeContext& ctx, const AcceptedWeek& week) {
  ctx.period.StartDate = week.StartDate;
  ctx.period.EndDate = week.EndDate;
  ctx.period.ClosingReport = week.ClosingReport;
  ctx.period.LocalPeriodWeek = week.LocalPeriodWeek;
  ctx.period.LocalPeriodMonth = week.LocalPeriodMonth;
  ctx.period.InternationalWeek = week.InternationalWeek;
  ctx.settings.LocationName = week.LocationName;
  ctx.clock.setTime(QTime(0, 0).addMSecs(static_cast<int>(week.timeOfDay * 86400.0 * 1000.0 + 0.5)));
}

// The server master said no: the current week falls back to today with no period, and the start-up
// stops after this handshake.
void Refused(HandshakeContext& ctx, const QString& replyText) {
  // Today's day serial becomes both the start and the end of the week.
  const double today = text::DayNumber(ctx.clock.today());
  ctx.period.StartDate = today;
  ctx.period.EndDate = today;
  ctx.period.ClosingReport = 0;
  ctx.period.LocalPeriodWeek = 0;
  ctx.period.LocalPeriodMonth = 0;
  ctx.period.InternationalWeek = 0;
  ctx.settings.LocationName.clear();
  // -1 marks the refusal for the start-up; state 1 is the failed-or-refused state.
  ctx.flags.MasterRefusedFlag = -1;
  ctx.flags.HandshakeState = 1;
  platform::Prompt prompt;
  // The prompt shows the reply without its first 9 characters.
  prompt.text = replyText.mid(9);
  prompt.title = kRefusalTitle;
  prompt.icon = platform::Icon::Warning;
  ctx.env.prompter.notify(prompt);
}

// The current period's yearly history file exists (made when missing) and gets its missing indexes.
void PrepareHistoryFile(HandshakeContext& ctx, const QString& year) {
  database::DataFile file = database::FileOpeners::SvTrnSI(year);
  file.makeFolder = true;
  // An open failure is only logged, and the index hook still runs for the same year.
  auto opened = ctx.protocol.Open(file);
  if (!opened)
    qCWarning(lcNet) << "handshake: history file of" << year << "not ready:" << opened.error().description;
  if (ctx.hooks.addMissingIndexesToHistoryFile) ctx.hooks.addMissingIndexesToHistoryFile(year);
}

// Reads the closing-status row into ctx.closingStatus and writes the row back from the working
// date, the day before the current week and the closing mark. It then copies the calendar tables
// from MainSI to SvrSumSI. A failed read or write is logged, and the later steps still run.
void RefreshClosingStatus(HandshakeContext& ctx) {
  auto db = OpenMainSI(ctx);
  if (!db) {
    qCWarning(lcNet) << "handshake: closing status not written:" << db.error().description;
    return;
  }
  const QString table = calendar::ClosingStatusTableName(ctx.protocol.siteSuffix());
  if (dao::Status read = database::ReadClosingStatus(*db, table, ctx.closingStatus); !read) {
    qCWarning(lcNet) << "handshake: closing status not read:" << read.error().description;
  } else if (ctx.closingStatus.noClosingStatusRow == 0) {
    ctx.period.InstructionToCloseReport = static_cast<qint16>(ctx.closingStatus.instructionToCloseReport);
  }
  const double working = text::DayNumber(ctx.workingDate);
  const database::HandshakeClosing closing{working, working, text::DayNumber(ctx.period.DayBeforeCurrentWeek),
                                           static_cast<int>(ctx.period.ClosingReport)};
  if (dao::Status written = database::WriteClosingStatusRow(*db, table, closing, ctx.closingStatus);
      !written) {
    qCWarning(lcNet) << "handshake: closing status not written:" << written.error().description;
  }
  (void)calendar::CopyCalendarTables(ctx.protocol, database::FileOpeners::MainSI(),
                                     database::FileOpeners::SvrSumSI());
}

// The end of a completed map: the block, the history file, the upgrades, the registry, the date, the
// closing status.
bool FinishHandshake(HandshakeContext& ctx, const QString& blockText) {
  // A block that does not decode leaves the period unchanged; the caller then restores the
  // snapshot taken before the accepted week.
  if (!DecodeCalendarParameterBlock(blockText, ctx.workingDate, ctx.period)) {
    qCWarning(lcNet) << "handshake: the calendar parameters cannot be read";
    return false;
  }
  // The decode has already checked that these codes give a year; value_or only unwraps the
  // optional.
  const QString year = database::CurrentWeekYear(ctx.period).value_or(QString());
  PrepareHistoryFile(ctx, year);
  ctx.identity.currentPeriodYear = year;
  if (ctx.hooks.upgradePeriodTables) ctx.hooks.upgradePeriodTables();
  // No step after this one returns false, so a failed registry write or closing-status write still
  // ends the handshake as done.
  ctx.flags.HandshakeState = 10;
  if (ctx.hooks.prepareSalesDataTables) ctx.hooks.prepareSalesDataTables(0);
  // The stored value is the program's full path: the program folder joined with programFileName
  // plus ".Exe".
  const QString location =
      QDir(ctx.protocol.programFolder()).filePath(ctx.programFileName + QStringLiteral(".Exe"));
  if (!ctx.settingsStore.writeString(QStringLiteral("HKEY_LOCAL_MACHINE"),
                                     QStringLiteral("Software\\QOV Software"),
                                     QStringLiteral("ServerSILocation"), location)) {
    qCWarning(lcNet) << "handshake: ServerSILocation not stored";
  }
  ctx.flags.MasterHandshakePending = false;
  // The business clock takes the decoded working date; its time was already set from the accepted
  // week.
  ctx.clock.setDate(ctx.workingDate);
  RefreshClosingStatus(ctx);
  return true;
}

// Runs the protocol steps and returns their outcome; state 10 is set only inside FinishHandshake,
// and ConnectToServerMaster settles the flags for the other outcomes.
QCoro::Task<HandshakeOutcome> RunHandshake(HandshakeContext& ctx, std::shared_ptr<OutgoingLink> link) {
  const NetTimings& timings = ctx.env.timings;
  const int module = ctx.settings.ModuleOfInfoCenter;
  // A ModuleOfInfoCenter outside 0..kModuleCount-1 gives port 0.
  const quint16 port =
      module >= 0 && module < kModuleCount ? ctx.infoCenterPorts[static_cast<std::size_t>(module)] : 0;
  const Endpoint master{ctx.settings.MasterCalenderTCPIP.trimmed(), port};
  const QByteArray identification = text::ToWire(IdentificationPayload(ctx.settings));

  QString text;
  // Each pass connects again and resends the identification; the loop leaves with the first reply
  // that is not the wait token.
  for (int waits = 0;;) {
    link->setPassword(text::ToWire(ctx.settings.RemoteTCPIPPassword));
    const LinkEvent sent = co_await link->connectAndSend(master, identification, timings.linkConnectPeriod);
    if (sent == LinkEvent::NoAddress) {
      platform::Prompt prompt;
      prompt.text =
          link->errorText() + QStringLiteral(" (") + ctx.settings.MasterCalenderTCPIP + QStringLiteral(")");
      prompt.icon = platform::Icon::Information;
      ctx.env.prompter.notify(prompt);
      co_return HandshakeOutcome::NoAddress;
    }
    if (sent != LinkEvent::Sent) {
      qCInfo(lcNet) << "handshake: no connection to the server master" << link->errorText();
      co_return HandshakeOutcome::NoConnection;
    }
    const LinkReply reply = co_await link->nextReply(timings.handshakeReply);
    if (reply.kind != LinkReply::Kind::Text) co_return HandshakeOutcome::NoConnection;
    text = text::FromWire(reply.text);
    if (text != kWaitPlease) break;
    // With a reconnectLimit of 3, the fourth wait reply ends the handshake as NoConnection.
    if (++waits > timings.reconnectLimit) {
      qCInfo(lcNet) << "handshake: the server master keeps asking to wait";
      co_return HandshakeOutcome::NoConnection;
    }
  }
  // Any reply other than the accepted token counts as a refusal, and its text is shown.
  if (!text.startsWith(calendar::kAcceptedToken)) {
    link->close();
    Refused(ctx, text);
    co_return HandshakeOutcome::Refused;
  }
  // A malformed accepted block is NoConnection rather than a refusal; nothing has been changed
  // yet, so nothing needs restoring.
  const auto week = ReadAcceptedBlock(text);
  if (!week) {
    qCWarning(lcNet) << "handshake: the accepted week cannot be read";
    link->close();
    co_return HandshakeOutcome::NoConnection;
  }
  // The snapshot is taken just before the week is applied, so every later failure can put it back.
  const Snapshot before = Take(ctx);
  // The accepted week goes into the period and into the saved date parameter before the map
  // exchange; the save's failure is ignored here because the save logs it itself.
  ApplyAcceptedWeek(ctx, *week);
  (void)SaveCurrentDateParameter(ctx.openers, ctx.period);

  // Used for every failure after the week is applied: it logs the reason, closes the link and
  // restores the snapshot.
  const auto fail = [&](const char* why) {
    qCInfo(lcNet) << "handshake failed:" << why;
    link->close();
    Restore(ctx, before);
    return HandshakeOutcome::NoConnection;
  };
  if (co_await link->send(text::ToWire(calendar::kGetConnectionMap)) != LinkEvent::Sent) {
    co_return fail("the map request did not go out");
  }
  // These counters are shared by all map frames, so entries from later frames go on to the
  // following rows.
  int mapCount = 0;
  int registrationCount = 0;
  QString block;
  for (;;) {
    const LinkReply reply = co_await link->nextReply(timings.handshakeReply);
    if (reply.kind != LinkReply::Kind::Text) co_return fail("no map reply");
    text = text::FromWire(reply.text);
    // The end block can arrive in place of any frame, including the first.
    if (auto end = EndOfMapBlock(text)) {
      block = std::move(*end);
      break;
    }
    const auto entries = ReadMapFrame(text);
    // A frame that is neither entries nor the end is handled like the first refusal: the week
    // falls back to today and the reply text is shown.
    if (!entries) {
      link->close();
      Refused(ctx, text);
      co_return HandshakeOutcome::Refused;
    }
    // A storage failure is only logged; the exchange carries on.
    if (!entries->connectionMap.empty()) {
      if (dao::Status s = StoreConnectionMap(ctx, entries->connectionMap, mapCount); !s) {
        qCWarning(lcNet) << "handshake: connection map not stored:" << s.error().description;
      }
    }
    if (!entries->registrations.empty()) {
      if (dao::Status s = StoreRegistrations(ctx, entries->registrations, registrationCount); !s) {
        qCWarning(lcNet) << "handshake: registrations not stored:" << s.error().description;
      }
    }
    // Each frame is acknowledged before the next reply is awaited.
    if (co_await link->send(text::ToWire(calendar::kInfoCenterAccepted)) != LinkEvent::Sent) {
      co_return fail("an acknowledgement did not go out");
    }
  }
  link->close();
  if (!FinishHandshake(ctx, block)) {
    Restore(ctx, before);
    co_return HandshakeOutcome::NoConnection;
  }
  co_return HandshakeOutcome::Done;
}

}  // namespace

// Resets the flags, runs the handshake with any exception logged and treated as NoConnection, then
// settles the flags for the outcome.
QCoro::Task<HandshakeOutcome> ConnectToServerMaster(HandshakeContext& ctx) {
  ctx.flags.MasterRefusedFlag = 0;
  ctx.flags.HandshakeState = 0;
  auto link = std::make_shared<OutgoingLink>(ctx.env, text::ToWire(ctx.settings.RemoteTCPIPPassword));
  HandshakeOutcome outcome = HandshakeOutcome::NoConnection;
  try {
    outcome = co_await RunHandshake(ctx, link);
  } catch (const std::exception& e) {
    qCWarning(lcNet) << "handshake ended by" << e.what();
    link->close();
  }
  // Every outcome except Done leaves state 1; Done already set state 10 in FinishHandshake.
  if (outcome != HandshakeOutcome::Done) ctx.flags.HandshakeState = 1;
  ctx.flags.MasterHandshakePending = false;
  // The cost-method lookup uses the module map just stored and writes cogsCalculationMethod; its
  // result is discarded, so it cannot change the outcome.
  if (outcome != HandshakeOutcome::NoAddress) {
    LookupContext lookups{ctx.env,        ctx.moduleMap,     ctx.settings.RemoteTCPIPPassword,
                          kCallCyclePort, ctx.inventoryPort, {}};
    (void)co_await RequestCOGSCalculationInfo(link, lookups, ctx.cogsCalculationMethod);
  }
  co_return outcome;
}

// Edits the first row, or adds one when the table is empty. Every step runs through Resume, and
// the recordset is closed before the check, so it is closed on failure as well.
dao::Status SaveCurrentDateParameter(database::FileOpeners& openers, const CurrentPeriod& period) {
  auto rows = openers.OpenDateParameter();
  if (!rows) {
    qCWarning(lcNet) << "CurrentDateParameter does not open:" << rows.error().description;
    return rows.error();
  }
  dao::Resume r;
  r(rows->eof() ? rows->addNew() : rows->edit());
  r(rows->setValue(QStringLiteral("StartDate"), dao::Value::date(period.StartDate)));
  r(rows->setValue(QStringLiteral("EndDate"), dao::Value::date(period.EndDate)));
  r(rows->setValue(QStringLiteral("ClosingReport"), dao::Value::dbl(period.ClosingReport)));
  r(rows->setValue(QStringLiteral("LocalPeriodWeek"), dao::Value(period.LocalPeriodWeek)));
  r(rows->setValue(QStringLiteral("LocalPeriodMonth"),
                   dao::Value(static_cast<int>(period.LocalPeriodMonth))));
  r(rows->setValue(QStringLiteral("InternationalWeek"), dao::Value::dbl(period.InternationalWeek)));
  r(rows->update());
  rows->close();
  if (r.failed()) {
    qCWarning(lcNet) << "CurrentDateParameter not saved:" << r.last().description;
    return r.last();
  }
  return {};
}

// An existing row is left as it is; only an empty table gets the default row.
dao::Status LoadCurrentDateParameter(database::FileOpeners& openers, const QDate& today) {
  auto rows = openers.OpenDateParameter();
  if (!rows) return rows.error();
  if (!rows->eof()) {
    rows->close();
    return {};
  }
  const double serial = text::DayNumber(today);
  dao::Resume r;
  r(rows->addNew());
  r(rows->setValue(QStringLiteral("StartDate"), dao::Value::date(serial)));
  r(rows->setValue(QStringLiteral("EndDate"), dao::Value::date(serial)));
  // The four numeric fields are all written as an integer zero.
  for (const char* field : {"ClosingReport", "LocalPeriodWeek", "LocalPeriodMonth", "InternationalWeek"}) {
    r(rows->setValue(QString::fromLatin1(field), dao::Value(0)));
  }
  r(rows->update());
  rows->close();
  if (r.failed()) return r.last();
  return {};
}

}  // namespace si::dispatch
