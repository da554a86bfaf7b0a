// The GL audit over the grid model: a week of N invoice lines (default 20,000; 4 lines a document) in
// the yearly history file, against a GL journal of N lines (an AR and a SALES line for every other line),
// mapped by one general row. Floor: reading the detail log and the journal once each through the
// database layer. Goal: the audit within 3 times the floor.
//   gl_audit_bench [lines]

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

#include "dao/engine.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/transaction.h"
#include "dao/workspace.h"
#include "database/layouts/invoice_layouts.h"
#include "database/layouts/settings_tables.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "gl/audit_run.h"
#include "gl/gl_server_files.h"
#include "gl/gl_stand_in.h"
#include "platform/scripted_prompter.h"
#include "platform/settings_store.h"
#include "platform/system_library.h"
#include "measure.h"

namespace {

using si::bench::Clock;
using si::bench::Check;
using si::bench::Millis;
// Site code appended to the table names below and given to SystemLibrary and GLFilePaths.
const QString kSite = QStringLiteral("ABC");
const QString kLocale = QStringLiteral(";LANGID=0x0409;CP=1252;COUNTRY=0");
// The log table names carry the same year, month and day that main passes to AuditRun, plus the
// site code.
const QString kDetail = QStringLiteral("InvoiceDetailsLogFilePeriod20260301ABC");
const QString kHeader = QStringLiteral("InvoiceHeaderLogFilePeriod20260301ABC");
const QString kJournal = QStringLiteral("SecondDetailsOfGL202603ABC");
constexpr int kLinesPerDocument = 4;

QString Document(int line) {
  return QStringLiteral("%1/SN").arg(line / kLinesPerDocument, 6, 10, QLatin1Char('0'));
}

// Sets a field by name and ends the program through Check, using the field name as its label, if
// setValue fails.
void set(dao::Recordset& rs, const char* field, const dao::Value& value) {
  Check(rs.setValue(QLatin1String(field), value), field);
}

void BuildHistory(dao::Database& db, int lines) {
  auto tx = db.beginTransaction();
  Check(tx, "begin");
  Check(si::database::CreateInvoiceDetailLogTable(db, kDetail), "detail");
  Check(si::database::CreateInvoiceHeaderLogTable(db, kHeader), "header");
  auto detail = db.openRecordset(kDetail);
  auto header = db.openRecordset(kHeader);
  Check(detail, "open");
  Check(header, "open");
  for (int i = 0; i < lines; ++i) {
    // NoUrut runs 1 to 4 within a document and ItemCode I0 to I3. All amounts are the same
    // constants on every line.
    Check(detail->addNew(), "add");
    set(*detail, "InvoiceNumber", dao::Value::text(Document(i)));
    set(*detail, "NoUrut", dao::Value::single(i % kLinesPerDocument + 1));
    set(*detail, "ItemCode", dao::Value::text(QStringLiteral("I%1").arg(i % kLinesPerDocument)));
    set(*detail, "GroupProduct", dao::Value::text(QStringLiteral("P")));
    set(*detail, "PrincipalCode", dao::Value::text(QStringLiteral("R")));
    set(*detail, "OrderQty", dao::Value::dbl(2));
    set(*detail, "PriceSet", dao::Value::dbl(111));
    set(*detail, "PriceTax", dao::Value::dbl(11));
    set(*detail, "COGS", dao::Value::dbl(150));
    Check(detail->update(), "update");
    // A header is written at each document's first line, so a last document with fewer than 4
    // lines still gets one.
    if (i % kLinesPerDocument == 0) {
      Check(header->addNew(), "add");
      set(*header, "NumberInvoice", dao::Value::text(Document(i)));
      set(*header, "WareHouseCode", dao::Value::text(QStringLiteral("G1")));
      set(*header, "PaymentMethod", dao::Value::integer(2));
      set(*header, "TotalNetValue", dao::Value::dbl(888));
      set(*header, "GrossSales", dao::Value::dbl(800));
      set(*header, "TotalTaxAmount", dao::Value::dbl(88));
      set(*header, "TotalCOGS", dao::Value::dbl(600));
      Check(header->update(), "update");
    }
  }
  // Both recordsets are closed before the transaction commits.
  detail->close();
  header->close();
  Check(tx->commit(), "commit");
}

// Builds three GL files: a local settings file holding the auto-login password, a summary file
// with the mapping and chart tables, and the 2026 history file with the journal.
void BuildGL(dao::Engine& engine, const si::gl::GLFilePaths& paths, int lines) {
  const QString login = QStringLiteral("GLLogin");
  const QString local = si::platform::PasswordPieces::Build().localPasswordDao360;
  // mkpath also creates any missing parent folders.
  QDir().mkpath(paths.folder + QStringLiteral("/SvrGL"));
  auto settings = si::gl::CreateGLFile(engine, paths.localSettings(), local);
  Check(settings, "settings");
  Check(si::database::CreateComputerSetupTable(*settings), "setup");
  auto setup = settings->openRecordset(si::database::kComputerSetupTable);
  Check(setup, "setup");
  Check(setup->addNew(), "add");
  set(*setup, "AutoLoginPassword", dao::Value::text(login));
  Check(setup->update(), "update");
  setup->close();
  settings->close();

  // The summary file's password is built from the same login written into the settings file just
  // above.
  auto summary = si::gl::CreateGLFile(
      engine, paths.summary(),
      si::gl::GLSharedPassword(login, si::platform::PasswordPieces::Build().creationMidPiece));
  Check(summary, "summary");
  Check(si::gl::CreateMappingTable(*summary, si::gl::MappingTable(kSite)), "mapping");
  Check(si::gl::CreateChartTable(*summary, si::gl::ChartTable(kSite)), "chart");
  // A single mapping row of type 13 fills every slot with account 1101 + slot, dept "01" and
  // journal "SJ". Only account 1101 is added to the chart.
  si::gl::MappingRow row;
  row.type = 13;
  for (int i = 0; i < si::gl::kMappingSlots; ++i) {
    row.account[i] = QString::number(1101 + i);
    row.dept[i] = QStringLiteral("01");
    row.journal[i] = QStringLiteral("SJ");
  }
  Check(si::gl::AddMappingRow(*summary, si::gl::MappingTable(kSite), row), "row");
  Check(si::gl::AddChartAccount(*summary, si::gl::ChartTable(kSite), QStringLiteral("1101"), QStringLiteral("01")),
        "chart row");
  summary->close();

  auto history = si::gl::CreateGLFile(engine, paths.history(QStringLiteral("2026")), local);
  Check(history, "history");
  auto tx = history->beginTransaction();
  Check(tx, "begin");
  Check(si::gl::CreateJournalTable(*history, kJournal), "journal");
  for (int i = 0; i < lines; ++i) {
    const int line = i / 2 * 2;
    const QString item = QStringLiteral("I%1").arg(line % kLinesPerDocument);
    Check(si::gl::AddJournalLine(*history, kJournal,
                                 {Document(line), QString::number(1101 + i % 2), QStringLiteral("01"),
                                  item + QStringLiteral(" sale"), 200}),
          "line");
  }
  Check(tx->commit(), "commit");
  history->close();
}

// The floor: the detail log in document order and the journal, each read once.
double Floor(dao::Engine& engine, const QString& historyPath, const QString& glHistoryPath, int* rows) {
  const QString local = si::platform::PasswordPieces::Build().localPasswordDao360;
  const auto start = Clock::now();
  auto history = engine.defaultWorkspace().openDatabase(historyPath, dao::OpenMode::ReadOnly, local);
  auto gl = engine.defaultWorkspace().openDatabase(glHistoryPath, dao::OpenMode::ReadOnly, local);
  Check(history, "history");
  Check(gl, "gl");
  dao::Query detail(kDetail);
  detail.orderBy("InvoiceNumber, NoUrut");
  auto lines = history->openRecordset(detail, dao::RecordsetType::Snapshot);
  auto journal = gl->openRecordset(dao::Query(kJournal), dao::RecordsetType::Snapshot);
  Check(lines, "lines");
  Check(journal, "journal");
  double sum = 0;
  for (; !lines->eof(); (void)lines->moveNext()) sum += lines->value(QStringLiteral("PriceSet"))->toDoubleOr(0);
  for (; !journal->eof(); (void)journal->moveNext()) sum += journal->value(QStringLiteral("TransAmount"))->toDoubleOr(0);
  *rows = static_cast<int>(sum);
  lines->close();
  journal->close();
  history->close();
  gl->close();
  return Millis(Clock::now() - start);
}

// A coroutine that finishes at once. The lambda in the audit context returns a fresh one on each
// call.
QCoro::Task<> Ready() {
  co_return;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // At least 4 lines, which is one full document.
  const int lines = argc > 1 ? std::max(4, atoi(argv[1])) : 20000;
  QTemporaryDir program;
  QTemporaryDir glFolder;
  dao::Engine engine;
  si::platform::SystemLibrary library(program.path(), kSite, si::database::MakeFormatProbe(engine));
  library.Initialize();
  auto passwords = si::database::PasswordState::FromPieces(si::platform::PasswordPieces::Build(), QStringLiteral("pw"));
  si::platform::ScriptedPrompter prompter;
  si::database::OpenProtocol protocol(engine, library, prompter, passwords, program.path(), library.SiteCode());
  si::platform::SettingsStore settings(program.path());
  // Records the GL location as a path inside glFolder, the same folder that paths is built on.
  settings.writeString(si::gl::kGLLocationRoot, si::gl::kGLLocationKey, si::gl::kGLLocationValue,
                       glFolder.path() + QStringLiteral("/GLServer.exe"));

  si::database::DataFile file = si::database::FileOpeners::SvTrnSI(QStringLiteral("2026"));
  // makeFolder lets the open create the file's folder when it is missing.
  file.makeFolder = true;
  auto history = protocol.Open(file);
  Check(history, "open history");
  BuildHistory(*history, lines);
  // The path is kept and the database closed, so Floor can reopen it read-only.
  const QString historyPath = history->path();
  history->close();
  const si::gl::GLFilePaths paths{glFolder.path(), kSite};
  BuildGL(engine, paths, lines);

  int checksum = 0;
  // The floor is measured before the audit runs, on the same files.
  const double floor = Floor(engine, historyPath, paths.history(QStringLiteral("2026")), &checksum);

  si::gl::AuditOutput out;
  si::gl::AuditRunContext ctx{protocol, settings, prompter, [] { return Ready(); }, std::chrono::milliseconds(10), {}};
  si::gl::AuditRun run(ctx, {QStringLiteral("2026"), QStringLiteral("03"), QStringLiteral("01")}, out);
  const auto start = Clock::now();
  std::optional<si::gl::AuditEnd> end;
  // The lambda is called at once with run and &end and stores the audit's result in end.
  auto task = [](si::gl::AuditRun& r, std::optional<si::gl::AuditEnd>* e) -> QCoro::Task<> {
    *e = co_await r.CompareInvoiceLogWithGL();
  }(run, &end);
  // end is checked right after the task is created, so the run counts only if the audit has
  // finished and completed by then. Otherwise the program ends.
  if (!end || *end != si::gl::AuditEnd::Completed) qFatal("the audit did not complete");
  const double audit = Millis(Clock::now() - start);

  // The journal count printed is lines again, because BuildGL writes as many journal lines as
  // invoice lines.
  std::printf("gl_audit_bench: %d invoice lines, %d journal lines, %d grid rows, %d documents to review\n", lines,
              lines, out.grid.rows(), out.review.count());
  std::printf("  floor (detail log and journal read once): %8.1f ms\n", floor);
  // audit is in milliseconds, so lines / (audit / 1000) gives lines per second. The ratio audit /
  // floor is compared with the goal of 3.
  std::printf("  audit over the grid model:                %8.1f ms  %10.0f lines/s  ratio %.2f (goal <= 3)\n",
              audit, lines / (audit / 1000), audit / floor);
  return 0;
}
