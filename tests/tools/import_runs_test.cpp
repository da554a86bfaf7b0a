#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <map>

#include "ar/ar_direct.h"
#include "ar/ar_direct_record.h"
#include "ar/ar_payment.h"
#include "ar/ar_tables.h"
#include "ar/booking.h"
#include "ar/resent_ar_lines.h"
#include "dao/query.h"
#include "dao/recordset.h"
#include "dao/tabledef.h"
#include "database/layouts/ar_layouts.h"
#include "database/openers.h"
#include "net/frame.h"
#include "net/scheduler.h"
#include "support/database_fixture.h"
#include "support/fake_sibling_server.h"
#include "support/net_harness.h"
#include "support/temp_program_folder.h"
#include "tools/backup_restore.h"
#include "tools/import_file.h"
#include "tools/import_requests.h"
#include "tools/import_runs.h"
#include "tools/import_window_logic.h"
#include "utf16_text.h"

namespace si::tools {
namespace {

using testing::Utf16;

using namespace std::chrono_literals;
using platform::Button;
using test::FakeSiblingServer;

// A customer record of the call-cycle server: sub-route, salesman, credit limit and the field that is
// never blank for a known customer at their places.
QByteArray CustomerRecord(double creditLimit, bool known = true) {
  QByteArray record(1320, ' ');
  record.replace(1060, 4, "SR01");
  record.replace(1080, 4, "SM01");
  const QByteArray limit = QByteArray::number(creditLimit, 'f', 2);
  record.replace(1160, limit.size(), limit);
  if (known) record.replace(1200, 5, "KNOWN");
  return record;
}

QByteArray FoundReply(double creditLimit = 1e9) {
  return "@@FindCustomer@@" + CustomerRecord(creditLimit);
}

class ImportRunsTest : public ::testing::Test {
 protected:
  ImportRunsTest() {
    period.LocalPeriodWeek = 1;
    period.ClosingGroupPeriodCodes[0] = QStringLiteral("20240101");
    modules[net::kCallCycleModule] = {QStringLiteral("127.0.0.1"), QStringLiteral("cc-pw"), true};
    modules[kGLModule] = {QStringLiteral("127.0.0.1"), QStringLiteral("gl-pw"), true};
    links.lookupPort = lookup.listen();
    links.callCyclePort = callCycle.listen();
    links.glPort = gl.listen();
  }
  ~ImportRunsTest() override {
    EXPECT_TRUE(h.pumpUntil([&] { return h.registry.live() == 0; }));
    EXPECT_EQ(h.prompter.unexpected(), 0);
  }

  void load(const QByteArray& content) {
    ImportFileRead read = ParseImportFile(content);
    ASSERT_EQ(read.outcome, ImportFileRead::Outcome::Loaded);
    session.rows = std::move(read.rows);
    session.fileLoaded = true;
  }

  // Runs `start` to its end.
  RunEnd runToEnd(const std::function<QCoro::Task<RunEnd>()>& start) {
    auto result = std::make_shared<std::optional<RunEnd>>();
    net::OpInfo info;
    info.what = QStringLiteral("import run");
    net::spawn(
        h.scheduler, h.registry, [start, result]() -> QCoro::Task<> { *result = co_await start(); },
        std::move(info));
    EXPECT_TRUE(h.pumpUntil([&] { return result->has_value(); }));
    return result->value_or(RunEnd::Declined);
  }
  // Each run with the operator answering OK to its question.
  RunEnd verify() {
    h.prompter.script(Button::Ok);
    return runToEnd([this] { return VerifyImportRows(session, links); });
  }
  RunEnd accept() {
    h.prompter.script(Button::Ok);
    return runToEnd([this] { return AcceptImportRows(session, links); });
  }

  std::vector<QString> statuses() const {
    std::vector<QString> out;
    for (const ImportRow& row : session.rows) out.push_back(row.status);
    return out;
  }

  dao::Database summary() {
    auto db = f.protocol->Open(database::FileOpeners::SvrSumSI());
    EXPECT_TRUE(db.ok());
    return *db;
  }
  // NumberTRN of every card row, in order.
  std::vector<QString> cardNumbers() {
    std::vector<QString> out;
    dao::Database db = summary();
    auto rs = db.openRecordset(ar::ARCardTableName(QStringLiteral("ABC")));
    if (!rs) return out;
    for (; !rs->eof(); (void)rs->moveNext())
      out.push_back(rs->value(QStringLiteral("NumberTRN"))->toTextOr());
    return out;
  }
  // A payment of `amount` to C001's AR-direct entry of `number` in CF, through the payment writer.
  void payEntry(const QString& number, double amount) {
    auto entry = summary().openRecordset(
        dao::Query(ar::ARCardTableName(QStringLiteral("ABC")))
            .where("NumberTRN = ? And CustomerCode = 'C001' And TypeOfTRN = 16", {dao::Value::text(number)}),
        dao::RecordsetType::Snapshot);
    ASSERT_TRUE(entry.ok());
    ASSERT_FALSE(entry->eof());
    QString payment(480, QLatin1Char(' '));
    const auto put = [&](int at, const QString& text) { payment.replace(at - 1, text.size(), text); };
    put(1, QStringLiteral("PAY-") + number);
    put(21, QString::number(workingDate));
    put(41, QString::number(workingDate));
    put(201, QStringLiteral("C001"));
    put(241, number);
    put(301, QString::number(amount));
    put(321, QString::number(entry->value(QStringLiteral("ServerConfirmNumber"))->toDoubleOr(-1)));
    put(441, QString::number(entry->value(QStringLiteral("DateTRN"))->toDoubleOr(-1)));
    put(461, QStringLiteral("CF"));
    entry->close();
    const ar::AROutcome paid = ar::ApplyARPayment(arContext, 1, payment);
    ASSERT_TRUE(paid.applied()) << paid.error.description.toStdString();
  }
  // A card row of the number and customer.
  void seedCard(const QString& number, const QString& customer) {
    dao::Database db = summary();
    const QString table = ar::ARCardTableName(QStringLiteral("ABC"));
    if (!db.openRecordset(table)) {
      ASSERT_TRUE(database::CreateARCardTable(db, table).ok());
    }
    auto rs = db.openRecordset(table);
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(rs->addNew().ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("NumberTRN"), dao::Value::text(number)).ok());
    ASSERT_TRUE(rs->setValue(QStringLiteral("CustomerCode"), dao::Value::text(customer)).ok());
    ASSERT_TRUE(rs->update().ok());
  }

  // "column|column|..." of every row of a table of SvrSumSI (Null as nothing, a column the table lacks
  // as "?"); none when the table is missing.
  std::vector<QString> rowsOf(const QString& table, const std::vector<const char*>& columns) {
    std::vector<QString> out;
    dao::Database db = summary();
    auto rs = db.openRecordset(table);
    if (!rs) return out;
    for (; !rs->eof(); (void)rs->moveNext()) {
      QStringList row;
      for (const char* column : columns) {
        const dao::Result<dao::Value> value = rs->value(QString::fromLatin1(column));
        row << (value ? value->toTextOr() : QStringLiteral("?"));
      }
      out.push_back(row.join(QLatin1Char('|')));
    }
    return out;
  }
  // "customer|number|group" of each AR-direct entry on the card, at the GL server, at the call-cycle
  // server.
  std::vector<QString> cardEntries() {
    return rowsOf(ar::ARCardTableName(QStringLiteral("ABC")), {"CustomerCode", "NumberTRN", "GroupProduct"});
  }
  std::vector<QString> entriesAtGL() const {
    std::vector<QString> out;
    for (const QByteArray& record : recordsAtGL())
      out.push_back(Entry(record.mid(60, 20), record.mid(20, 20), record.mid(480, 20)));
    return out;
  }
  std::vector<QString> entriesAtCallCycle() const {
    std::vector<QString> out;
    for (const QByteArray& body : bodiesAtCallCycle())
      out.push_back(Entry(body.mid(225, 20), body.mid(25, 20), body.mid(365, 20)));
    return out;
  }
  static QString Entry(const QByteArray& customer, const QByteArray& number, const QByteArray& group) {
    return QString::fromLatin1(customer.trimmed() + "|" + number.trimmed() + "|" + group.trimmed());
  }
  // The AR-direct records the GL server took; the call-cycle requests' texts.
  std::vector<QByteArray> recordsAtGL() const {
    std::vector<QByteArray> out;
    for (const QByteArray& frame : gl.framesReceived()) {
      if (frame.contains("@@SendingARDirectToARCard@@")) out.push_back(frame.mid(40 + 33));
    }
    return out;
  }
  std::vector<QByteArray> bodiesAtCallCycle() const {
    std::vector<QByteArray> out;
    for (const QByteArray& frame : callCycle.framesReceived()) out.push_back(frame.mid(40));
    return out;
  }
  // What the siblings took of each entry: the GL record's gross and payment, the call-cycle request's
  // balance and payment as shown.
  std::vector<QString> amountsAtGL() const {
    std::vector<QString> out;
    for (const QByteArray& record : recordsAtGL())
      out.push_back(QString::fromLatin1(record.mid(360, 20).trimmed() + "|" + record.mid(400, 20).trimmed()));
    return out;
  }
  std::vector<QString> amountsAtCallCycle() const {
    std::vector<QString> out;
    for (const QByteArray& body : bodiesAtCallCycle())
      out.push_back(QString::fromLatin1(body.mid(305, 20).trimmed() + "|" + body.mid(325, 20).trimmed()));
    return out;
  }
  // A run with the operator answering OK. One that waits for a sibling beyond the script (when the
  // import does other than the case expects) is timed out, so that it never outlives its window.
  RunEnd run(const std::function<QCoro::Task<RunEnd>()>& start) {
    h.prompter.script(Button::Ok);
    auto result = std::make_shared<std::optional<RunEnd>>();
    net::spawn(h.scheduler, h.registry, [start, result]() -> QCoro::Task<> { *result = co_await start(); },
               {});
    const auto ended = [&] { return result->has_value(); };
    if (!h.pumpUntil(ended)) {
      ADD_FAILURE() << "the run waits beyond the script";
      for (int i = 0; i < 20 && !result->has_value(); ++i) {
        h.advance(links.glTimeout);
        (void)h.pumpUntil(ended, 1s);
      }
    }
    return result->value_or(RunEnd::Declined);
  }
  std::vector<QString> statusesIn(ImportWindowLogic& window) {
    std::vector<QString> out;
    for (const ImportRow& row : window.session().rows) out.push_back(row.status);
    return out;
  }
  // The file `content` for the window to search.
  QString writeFile(const QByteArray& content) {
    const QString file = dir.filePath(QStringLiteral("ar.csv"));
    QFile out(file);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(content);
    return file;
  }

  // The call-cycle look-up answers each of `replies` in turn over one connection.
  void scriptLookups(const std::vector<QByteArray>& replies) {
    lookup.accept();
    for (const QByteArray& reply : replies) lookup.readFrame().reply(reply);
  }
  // The test journal, then the first row's exchange fails: at the GL server, or at the call-cycle server
  // once the GL server has taken the row.
  void scriptBreakOff(bool glTakesIt) {
    gl.accept().readFrame().reply("@@GLModule-Exists@@");
    if (glTakesIt) {
      gl.accept().readFrame().reply("@@SendingDataToGLServer-Accepted@@").readFrame();
      callCycle.accept().closeClient();
    } else {
      gl.accept().closeClient();
    }
  }
  // GL: the test journal, then per row the record and the acknowledgement; call-cycle: per row.
  void scriptPostings(int rows) {
    gl.accept().readFrame().reply("@@GLModule-Exists@@   ");
    for (int i = 0; i < rows; ++i) {
      gl.accept().readFrame().reply("@@SendingDataToGLServer-Accepted@@C/SI/1").readFrame();
      callCycle.accept().readFrame().reply("(ARPaymentTransactionToCC-Accepted)");
    }
  }

  test::NetHarness h;
  test::DatabaseFixture f;
  database::CurrentPeriod period;
  database::FileOpeners openers{*f.protocol, period};
  double workingDate = 45300;
  QString siteCode = QStringLiteral("ABC");
  QString computerName = QStringLiteral("PC1");
  ar::ARContext arContext{*f.protocol, openers, period, workingDate, siteCode, computerName};
  net::ModuleMap modules;
  ImportLinks links{h.env, modules, h.prompter, arContext, QStringLiteral("PC1")};
  ImportSession session;
  FakeSiblingServer lookup{FakeSiblingServer::Role::CallCycle, test::NetHarness::kVersion};
  FakeSiblingServer callCycle{FakeSiblingServer::Role::CallCycleARDirect, test::NetHarness::kVersion};
  FakeSiblingServer gl{FakeSiblingServer::Role::GL, test::NetHarness::kVersion};
  QTemporaryDir dir;
};

// Names a case of a table of cases by its `name`.
struct ByName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

const QByteArray kFile =
    "1,C001,05/01/2004,INV1,R1,1000,100,0,100,30,general\n"  // OK
    "2,C002,05/01/2004,INV2,R2,1000,0,0,100,30,CF\n"         // not found
    "3,C003,05/01/2004,INV3,R3,1000,0,0,100,30,CF\n"         // over the limit by a cent
    "4,C004,05/01/2004,OLD,R4,1000,0,0,100,30,CF\n"          // on the card for another customer
    "5,C005,05/01/2004,INV5,R5,100,100,0,0,30,CF\n"          // balance 0
    "6,C006,31/02/2004,INV6,R6,100,0,0,0,30,CF\n";           // no date: never asked

TEST_F(ImportRunsTest, VerificationDecidesEachRowsStatusInOrder) {
  load(kFile);
  seedCard(QStringLiteral("OLD"), QStringLiteral("OTHER"));
  scriptLookups({FoundReply(), QByteArray(16, ' ') + "@@NoFindCustomers@@", FoundReply(1099.99), FoundReply(),
                 FoundReply()});
  EXPECT_EQ(verify(), RunEnd::Completed);
  EXPECT_TRUE(lookup.waitDone());
  EXPECT_EQ(statuses(), (std::vector<QString>{status::Ok, status::NotFound, status::OverLimit, status::Exist,
                                              status::Amount, status::Date}));
  EXPECT_TRUE(session.verified);
  EXPECT_EQ(lookup.accepted(), 1) << "one connection for the run";
  ASSERT_EQ(lookup.framesReceived().size(), 5);
  const QByteArray first = lookup.framesReceived()[0];
  EXPECT_EQ(first.size(), 135);
  EXPECT_EQ(first.mid(20, 20), "cc-pw               ");
  EXPECT_EQ(first.mid(109, 20), "$general$           ");
  EXPECT_EQ(first.mid(129), "04C001");
  EXPECT_EQ(session.rows[0].subRoute, "SR01");
  EXPECT_EQ(session.rows[0].salesman, "SM01");
}

// Amounts exact in cents but not in binary: a limit equal to the balance passes and a cent less does not;
// a balance of nothing is nothing, a cent is a balance.
TEST_F(ImportRunsTest, TheLimitAndTheBalanceAreComparedToTheCent) {
  load("1,C001,05/01/2004,INV1,R1,120.40,0,0,34.20,30,CF\n"
       "2,C002,05/01/2004,INV2,R2,120.40,0,0,34.20,30,CF\n"
       "3,C003,05/01/2004,INV3,R3,300.30,100.10,200.20,0,30,CF\n"
       "4,C004,05/01/2004,INV4,R4,300.30,100.10,200.19,0,30,CF\n");
  scriptLookups({FoundReply(154.60), FoundReply(154.59), FoundReply(), FoundReply()});
  EXPECT_EQ(verify(), RunEnd::Completed);
  EXPECT_TRUE(lookup.waitDone());
  EXPECT_EQ(statuses(), (std::vector<QString>{status::Ok, status::OverLimit, status::Amount, status::Ok}));
}

TEST_F(ImportRunsTest, ALookUpWithoutAnswerIsNotFoundAndTheRunGoesOn) {
  load("1,C001,05/01/2004,INV1,R1,10,0,0,0,30,CF\n2,C002,05/01/2004,INV2,R2,10,0,0,0,30,CF\n");
  lookup.accept().readFrame().accept().readFrame().reply(FoundReply());
  h.prompter.script(Button::Ok);
  auto result = std::make_shared<std::optional<RunEnd>>();
  net::spawn(h.scheduler, h.registry,
             [this, result]() -> QCoro::Task<> { *result = co_await VerifyImportRows(session, links); }, {});
  ASSERT_TRUE(h.pumpUntil([&] { return lookup.framesReceived().size() == 1; }));
  h.advance(h.env.timings.lookupAnswer);
  ASSERT_TRUE(h.pumpUntil([&] { return result->has_value(); }));
  EXPECT_EQ(statuses(), (std::vector<QString>{status::NotFound, status::Ok}));
  EXPECT_EQ(lookup.accepted(), 2) << "the silent connection is not reused";
}

TEST_F(ImportRunsTest, AnswersSplitOrJoinedAreReadAndEscAsksAfterTheRow) {
  load(
      "1,C001,05/01/2004,INV1,R1,10,0,0,0,30,CF\n2,C002,05/01/2004,INV2,R2,10,0,0,0,30,CF\n"
      "3,C003,05/01/2004,INV3,R3,10,0,0,0,30,CF\n");
  const QByteArray frame =
      net::FrameMessage(QByteArray(test::NetHarness::kVersion).leftJustified(20, ' ') + FoundReply());
  lookup.accept().readFrame().replyRaw(frame.left(7)).replyRaw(frame.mid(7, 600)).replyRaw(frame.mid(607));
  lookup.readFrame().reply(FoundReply());
  session.rowChanged = [this](int index) {
    if (index == 1) session.interrupt = true;
  };
  h.prompter.script(Button::Ok);
  h.prompter.script(Button::No);
  EXPECT_EQ(runToEnd([this] { return VerifyImportRows(session, links); }), RunEnd::Interrupted);
  EXPECT_EQ(statuses(), (std::vector<QString>{status::Ok, status::Ok, status::NotVerified}));
  EXPECT_FALSE(session.verified);
  EXPECT_EQ(h.prompter.shown().back().text, "Interrupt !. Do you want to continue ?");
}

TEST_F(ImportRunsTest, AcceptanceSendsTheJournalThenBooksAndSendsEachOkRow) {
  load(
      "1,C001,05/01/2004,INV1,R1,1000.5,100,0,100,30.9,general\n"
      "2,C002,05/01/2004,INV2,R\xe9\x80,1000,0,0,100,30,CF\n"
      "3,C003,05/01/2004,INV3,R3,1000,1100,0,100,30,CF\n");
  scriptLookups({FoundReply(), FoundReply(), FoundReply()});
  ASSERT_EQ(verify(), RunEnd::Completed);
  scriptPostings(2);
  EXPECT_EQ(accept(), RunEnd::Completed);
  EXPECT_TRUE(gl.waitDone());
  EXPECT_TRUE(callCycle.waitDone());
  EXPECT_EQ(statuses(), (std::vector<QString>{status::Saved, status::Saved, status::Amount}));
  EXPECT_EQ(cardNumbers(), (std::vector<QString>{"INV1", "INV2"}));
  EXPECT_FALSE(session.verified);

  const auto& toGL = gl.framesReceived();
  ASSERT_EQ(toGL.size(), 5);
  EXPECT_EQ(toGL[0].size(), 155);
  EXPECT_EQ(toGL[0].mid(20, 20), "gl-pw               ");
  EXPECT_EQ(toGL[0].mid(40), TestJournalRequest(QStringLiteral("C001")).toLatin1());
  EXPECT_EQ(toGL[0].mid(95, 20), "C001                ");
  EXPECT_EQ(toGL[1].size(), 593);
  const QByteArray record = toGL[1].mid(40 + 33);
  EXPECT_EQ(record.mid(0, 20), "37991               ") << "5 January 2004 as a day number";
  EXPECT_EQ(record.mid(340, 20), "31                  ") << "the term as shown";
  EXPECT_EQ(record.mid(360, 20), "1100.5              ") << "sales plus tax, unrounded";
  EXPECT_EQ(record.mid(460, 20), "30                  ") << "the term in whole days";
  EXPECT_EQ(record.mid(480, 20), "$general$           ");
  EXPECT_EQ(toGL[1].right(20), "PC1                 ");
  EXPECT_EQ(toGL[2], QByteArray(test::NetHarness::kVersion).leftJustified(20, ' ') +
                         "@@ConfirmNumberFromGLServer-Accepted@@");

  EXPECT_EQ(toGL[3].mid(40 + 33 + 40, 20), QByteArray("R\xe9\x80").leftJustified(20, ' '))
      << "Windows-1252 bytes go out as they came in";
  const auto& toCC = callCycle.framesReceived();
  ASSERT_EQ(toCC.size(), 2);
  EXPECT_EQ(toCC[0].size(), 425);
  EXPECT_EQ(toCC[0].mid(20, 20), "cc-pw               ") << "the call-cycle server's own password";
  const QByteArray cc = toCC[0].mid(40);
  EXPECT_EQ(cc.mid(305, 20), "1000.5              ");
  EXPECT_EQ(cc.mid(325, 20), "100,00              ") << "the payment as shown";
  EXPECT_EQ(cc.mid(365, 20), "$General$           ");
}

// An amount with a third decimal is taken to the cent, halves to even, as the row is read: the grid, the
// balance checked and sent, the record the GL server gets and the card all hold that one value.
TEST_F(ImportRunsTest, AmountsAreTakenToTheCentOnceAsTheRowIsRead) {
  struct Case {
    QByteArray amounts;                // sales, payment, credit note, tax as the file gives them
    std::array<std::string, 4> shown;  // the grid's cells of the four
    std::array<QByteArray, 4> posted;  // gross (sales + tax), payment, credit note, tax in the GL record
    QByteArray balance;                // the balance the call-cycle server gets
    std::array<double, 4> card;        // sales, tax, payment, credit note on the card
  };
  const Case cases[] = {
      {"2000,1000.005,0,0",
       {"2.000,00", "1.000,00", "0,00", "0,00"},
       {"2000", "1000", "0", "0"},
       "1000",
       {2000, 0, 1000, 0}},
      {"100.125,0,0,10.005",
       {"100,12", "0,00", "0,00", "10,00"},
       {"110.12", "0", "0", "10"},
       "110.12",
       {100.12, 10, 0, 0}},
      {"50,0.125,2.675,0.015",
       {"50,00", "0,12", "2,68", "0,02"},
       {"50.02", ".12", "2.68", ".02"},
       "47.22",
       {50, 0.02, 0.12, 2.68}},
  };
  QByteArray file;
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    file += QByteArray::number(n) + ",C00" + QByteArray::number(n) + ",05/01/2004,INV" +
            QByteArray::number(n) + ",R," + c.amounts + ",30,CF\n";
  }
  load(file);
  scriptLookups(std::vector<QByteArray>(std::size(cases), FoundReply()));
  ASSERT_EQ(verify(), RunEnd::Completed);
  scriptPostings(n);
  ASSERT_EQ(accept(), RunEnd::Completed);
  EXPECT_TRUE(gl.waitDone());
  EXPECT_TRUE(callCycle.waitDone());
  ASSERT_EQ(gl.framesReceived().size(), 1 + 2 * n);
  ASSERT_EQ(callCycle.framesReceived().size(), n);

  dao::Database db = summary();
  auto card = db.openRecordset(ar::ARCardTableName(QStringLiteral("ABC")));
  ASSERT_TRUE(card.ok());
  for (int i = 0; i < n; ++i, (void)card->moveNext()) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.amounts.constData());
    EXPECT_EQ(session.rows[i].status, status::Saved);
    const auto cells = ImportGridCells(session.rows[i], i + 1);
    EXPECT_EQ((std::array<std::string, 4>{cells[6].toStdString(), cells[7].toStdString(),
                                          cells[8].toStdString(), cells[9].toStdString()}),
              c.shown);
    const QByteArray record = gl.framesReceived()[1 + 2 * i].mid(40 + 33);
    std::array<QByteArray, 4> posted;
    for (int k = 0; k < 4; ++k) posted[k] = record.mid(360 + 20 * (k == 0 ? 0 : k + 1), 20).trimmed();
    EXPECT_EQ(posted, c.posted);
    EXPECT_EQ(callCycle.framesReceived()[i].mid(40 + 305, 20).trimmed(), c.balance);
    ASSERT_FALSE(card->eof());
    std::array<double, 4> booked;
    const char* columns[] = {"SalesAmount", "TaxAmount", "PaymentAmount", "CreditNoteAmount"};
    for (int k = 0; k < 4; ++k) booked[k] = card->value(QLatin1String(columns[k]))->toDoubleOr(-1);
    EXPECT_EQ(booked, c.card);
  }
}

TEST_F(ImportRunsTest, ARowTheGLServerDidNotTakeIsSentNotBookedByTheNextAccept) {
  load("1,C001,05/01/2004,INV1,R1,100,0,0,0,30,CF\n2,C002,05/01/2004,INV2,R2,100,0,0,0,30,CF\n");
  scriptLookups({FoundReply(), FoundReply()});
  ASSERT_EQ(verify(), RunEnd::Completed);
  gl.accept().readFrame().reply("@@GLModule-Exists@@").accept().readFrame().closeClient();
  EXPECT_EQ(accept(), RunEnd::Stopped);
  EXPECT_EQ(statuses(), (std::vector<QString>{status::AwaitingGL, status::Ok}));
  EXPECT_EQ(cardNumbers(), (std::vector<QString>{"INV1"}));
  EXPECT_TRUE(session.verified) << "Accept stays possible";

  scriptPostings(2);
  EXPECT_EQ(accept(), RunEnd::Completed);
  EXPECT_EQ(statuses(), (std::vector<QString>{status::Saved, status::Saved}));
  EXPECT_EQ(cardNumbers(), (std::vector<QString>{"INV1", "INV2"}));
}

// How a run broke off after booking the row, and how the window came back to the file.
struct BrokenOff {
  const char* name;
  bool glTookIt;  // the GL server took the row; the call-cycle server failed
  bool reopened;  // the window was closed and opened again (and the file checked again)
};

class ImportResendTest : public ImportRunsTest, public ::testing::WithParamInterface<BrokenOff> {
 protected:
  QString writeFile() { return ImportRunsTest::writeFile("1,C001,05/01/2004,INV1,R1,100,0,0,0,30,CF\n"); }
  RunEnd verifyIn(ImportWindowLogic& window) {
    h.prompter.script(Button::Ok);
    return runToEnd([&window] { return window.Verify(); });
  }
  RunEnd acceptIn(ImportWindowLogic& window) {
    h.prompter.script(Button::Ok);
    return runToEnd([&window] { return window.Accept(); });
  }
};

TEST_P(ImportResendTest, ABookedRowASiblingDidNotTakeIsSentOnceAfterANewSearch) {
  const BrokenOff c = GetParam();
  const QString file = writeFile();
  auto window = std::make_unique<ImportWindowLogic>(links, ImportListeners{});
  window->Search(file);
  lookup.accept().readFrame().reply(FoundReply());
  ASSERT_EQ(verifyIn(*window), RunEnd::Completed);

  scriptBreakOff(c.glTookIt);
  ASSERT_EQ(acceptIn(*window), RunEnd::Stopped);
  ASSERT_TRUE(gl.waitDone());
  const QString pending = c.glTookIt ? status::AwaitingCallCycle : status::AwaitingGL;

  if (c.reopened) {
    ASSERT_TRUE(window->Close());
    window = std::make_unique<ImportWindowLogic>(links, ImportListeners{});
  }
  window->Search(file);
  EXPECT_EQ(statusesIn(*window), std::vector<QString>{pending}) << "the window shows what is still to send";
  if (c.reopened) {
    EXPECT_EQ(verifyIn(*window), RunEnd::Completed);
    EXPECT_EQ(statusesIn(*window), std::vector<QString>{pending}) << "never \"Exist\"";
  }

  gl.accept().readFrame().reply("@@GLModule-Exists@@");
  if (!c.glTookIt) gl.accept().readFrame().reply("@@SendingDataToGLServer-Accepted@@").readFrame();
  callCycle.accept().readFrame().reply("(ARPaymentTransactionToCC-Accepted)");
  EXPECT_EQ(acceptIn(*window), RunEnd::Completed);
  EXPECT_TRUE(gl.waitDone());
  EXPECT_TRUE(callCycle.waitDone());
  EXPECT_EQ(statusesIn(*window), std::vector<QString>{status::Saved});
  EXPECT_EQ(recordsAtGL().size(), 1u);
  EXPECT_EQ(callCycle.framesReceived().size(), 1);
  EXPECT_EQ(cardNumbers(), std::vector<QString>{"INV1"});

  window->Search(file);
  EXPECT_EQ(statusesIn(*window), std::vector<QString>{status::NotVerified}) << "nothing left to send";
}

INSTANTIATE_TEST_SUITE_P(WhereTheRunBrokeOff, ImportResendTest,
                         ::testing::Values(BrokenOff{"GLFailedSearchAgain", false, false},
                                           BrokenOff{"GLFailedWindowReopened", false, true},
                                           BrokenOff{"CallCycleFailedWindowReopened", true, true}),
                         ByName());

// Two rows of one document number: each an entry of its own (one invoice over two divisions, two
// customers' documents), or one row that the file repeats, in other letters. At the first Accept the GL
// server fails while it takes the first row; the operator then checks the list again, or searches the file
// again (a new session reading it).
struct SharedNumber {
  const char* name;
  QByteArray file;
  bool searchedAgain;
};

const QByteArray kTwoDivisions =
    "1,C001,05/01/2004,INV1,R1,100,0,0,0,30,CF\n"
    "2,C001,05/01/2004,INV1,R2,50,0,0,0,30,GF\n";
const QByteArray kTwoCustomers =
    "1,C001,05/01/2004,INV1,R1,100,0,0,0,30,CF\n"
    "2,C002,05/01/2004,INV1,R2,50,0,0,0,30,CF\n";
const QByteArray kRepeated =
    "1,C001,05/01/2004,INV1,R1,100,0,0,0,30,CF\n"
    "2,c001,05/01/2004,inv1,R1,100,0,0,0,30,cf\n";

class ImportSharedNumberTest : public ImportRunsTest, public ::testing::WithParamInterface<SharedNumber> {};

TEST_P(ImportSharedNumberTest, TheSecondRowOfANumberKeptForTheFirstIsTestedOnTheCardNeverSent) {
  const SharedNumber c = GetParam();
  const QString file = writeFile(c.file);
  ImportWindowLogic window(links, ImportListeners{});
  window.Search(file);
  scriptLookups({FoundReply(), FoundReply()});
  ASSERT_EQ(run([&window] { return window.Verify(); }), RunEnd::Completed);
  ASSERT_EQ(statusesIn(window), (std::vector<QString>{status::Ok, status::Ok}));
  gl.accept().readFrame().reply("@@GLModule-Exists@@").accept().closeClient();
  ASSERT_EQ(run([&window] { return window.Accept(); }), RunEnd::Stopped);
  ASSERT_TRUE(gl.waitDone());

  if (c.searchedAgain) {
    window.Search(file);
    EXPECT_EQ(statusesIn(window), (std::vector<QString>{status::AwaitingGL, status::NotVerified}))
        << "only the booked row waits";
  }
  scriptLookups({FoundReply()});
  EXPECT_EQ(run([&window] { return window.Verify(); }), RunEnd::Completed);
  EXPECT_EQ(statusesIn(window), (std::vector<QString>{status::AwaitingGL, status::Exist}));

  scriptPostings(1);
  EXPECT_EQ(run([&window] { return window.Accept(); }), RunEnd::Completed);
  EXPECT_TRUE(lookup.waitDone());
  EXPECT_TRUE(gl.waitDone());
  EXPECT_TRUE(callCycle.waitDone());
  EXPECT_EQ(statusesIn(window), (std::vector<QString>{status::Saved, status::Exist}));
  const std::vector<QString> card = cardEntries();
  EXPECT_EQ(card, std::vector<QString>{"C001|INV1|CF"});
  EXPECT_EQ(entriesAtGL(), card) << "the GL server took what the card holds";
  EXPECT_EQ(entriesAtCallCycle(), card) << "and so did the call-cycle server";
  EXPECT_TRUE(rowsOf(ar::ImportPendingTableName(QStringLiteral("ABC")), {"NumberTRN"}).empty());
}

INSTANTIATE_TEST_SUITE_P(OneNumberTwoRows, ImportSharedNumberTest,
                         ::testing::Values(SharedNumber{"TwoDivisionsCheckedAgain", kTwoDivisions, false},
                                           SharedNumber{"TwoDivisionsSearchedAgain", kTwoDivisions, true},
                                           SharedNumber{"TwoCustomersCheckedAgain", kTwoCustomers, false},
                                           SharedNumber{"TwoCustomersSearchedAgain", kTwoCustomers, true},
                                           SharedNumber{"RepeatedRowCheckedAgain", kRepeated, false},
                                           SharedNumber{"RepeatedRowSearchedAgain", kRepeated, true}),
                         ByName());

// A row booked on the card whose GL exchange failed comes back in a later file that says otherwise of
// it: a payment since, or its key in other letters. Searched in a window opened again, or only checked
// again, the row shows as booked, and the GL and call-cycle servers get it as booked: the card's key,
// payment and balance, never the later file's.
struct LaterFile {
  const char* name;
  QByteArray file;
  bool searched;  // in a window opened again; else the later file's rows are checked
};

const QByteArray kBookedRow = "1,C001,05/01/2004,INV1,R1,100,0,0,0,30,CF\n";

class ImportAsBookedTest : public ImportRunsTest, public ::testing::WithParamInterface<LaterFile> {};

TEST_P(ImportAsBookedTest, ARowStillToSendGoesOutAsBookedWhateverALaterFileSays) {
  const LaterFile c = GetParam();
  {
    ImportWindowLogic window(links, ImportListeners{});
    window.Search(writeFile(kBookedRow));
    scriptLookups({FoundReply()});
    ASSERT_EQ(run([&window] { return window.Verify(); }), RunEnd::Completed);
    scriptBreakOff(false);
    ASSERT_EQ(run([&window] { return window.Accept(); }), RunEnd::Stopped);
    ASSERT_TRUE(gl.waitDone());
    ASSERT_TRUE(window.Close());
  }

  std::optional<ImportWindowLogic> window;
  if (c.searched) {
    window.emplace(links, ImportListeners{});
    window->Search(writeFile(c.file));
  } else {
    load(c.file);
  }
  ImportSession& later = window ? window->session() : session;
  ASSERT_EQ(later.rows.size(), 1u);
  const auto shown = [&] {
    const std::array<QString, kImportColumns> cells = ImportGridCells(later.rows[0], 1);
    return QStringList{cells[2], cells[3], cells[7], cells[11]}.join(QLatin1Char('|'));
  };
  const auto check = [&] { return window ? window->Verify() : VerifyImportRows(session, links); };
  EXPECT_EQ(run(check), RunEnd::Completed) << "no look-up: the row is booked";
  EXPECT_EQ(later.rows[0].status, status::AwaitingGL);
  EXPECT_EQ(shown(), "C001|INV1|0,00|CF") << "the grid shows the row as booked";

  scriptPostings(1);
  const auto post = [&] { return window ? window->Accept() : AcceptImportRows(session, links); };
  EXPECT_EQ(run(post), RunEnd::Completed);
  EXPECT_TRUE(gl.waitDone());
  EXPECT_TRUE(callCycle.waitDone());
  EXPECT_EQ(later.rows[0].status, status::Saved);
  EXPECT_EQ(rowsOf(ar::ARCardTableName(QStringLiteral("ABC")),
                   {"CustomerCode", "NumberTRN", "GroupProduct", "SalesAmount", "PaymentAmount"}),
            std::vector<QString>{"C001|INV1|CF|100|0"});
  EXPECT_EQ(entriesAtGL(), cardEntries()) << "the GL server took the card's key";
  EXPECT_EQ(amountsAtGL(), std::vector<QString>{"100|0"}) << "and its gross and payment";
  EXPECT_EQ(entriesAtCallCycle(), cardEntries()) << "and so did the call-cycle server";
  EXPECT_EQ(amountsAtCallCycle(), std::vector<QString>{"100|0,00"}) << "with the card's balance and payment";
  EXPECT_TRUE(rowsOf(ar::ImportPendingTableName(QStringLiteral("ABC")), {"NumberTRN"}).empty());
}

const QByteArray kPaidSince = "1,C001,05/01/2004,INV1,R1,100,40,0,0,30,CF\n";
const QByteArray kInOtherLetters = "1,c001,05/01/2004,inv1,R1,100,0,0,0,30,cf\n";

INSTANTIATE_TEST_SUITE_P(ALaterFile, ImportAsBookedTest,
                         ::testing::Values(LaterFile{"PaidSinceSearched", kPaidSince, true},
                                           LaterFile{"PaidSinceChecked", kPaidSince, false},
                                           LaterFile{"OtherLettersSearched", kInOtherLetters, true},
                                           LaterFile{"OtherLettersChecked", kInOtherLetters, false}),
                         ByName());

// A site's record of entries still to send as an earlier version kept it, without the AR-direct record
// that booked each entry: of the first layout (the number alone) or of the next (its customer and group
// too). The import booked INV1 and INV2 of C001 (100 and 10 of tax each, nothing paid) and a sibling has
// yet to take them; 30 has been paid on INV1 since. Where the card holds an entry as one and the number
// (of the record's customer, where it knows one) has no other entry on the card or in the archives, a
// later file's row of it (40 paid, it says) is shown and sent as the card holds the entry: nothing paid
// by the import, 110 owed. Where it does not (another customer's entry or sale of INV1 beside a record
// that knows none; INV1 settled and archived since, a station's entry of that number booked after it or
// not), that record is never sent, a row of the number is "Exist", and the operator hears once which
// entry which server lacks, after which the record no longer holds it; INV2 is sent all the same. An open
// of the import's files that ends before the operator is told (the files opened and closed alone) leaves
// the record for the next to name.
enum class Layout { First, Keyed };
enum class Since {
  Paid,
  AnotherCustomersEntry,
  Settled,
  SettledThenAStationsEntry,  // settled, then a station booked INV1 in CF for `stationsCustomer`
  AnotherCustomersSale,       // a station's sales line of INV1 for C002 on the card beside it
};

struct OlderRecord {
  const char* name;
  Layout layout;
  bool glTookIt;  // only the call-cycle server failed at the first Accept
  Since since;
  QString told;                          // what the operator hears of the entry; nothing when it is sent
  QByteArray stationsCustomer = "C002";  // whose entry of INV1 a station booked; the later file's row
  bool openedAlone = false;              // the import's files opened and closed before the window's search
};

class ImportOlderRecordTest : public ImportRunsTest, public ::testing::WithParamInterface<OlderRecord> {
 protected:
  // The customer's entry of INV1 in CF, 50 with its tax, booked by a station.
  void aStationsEntry(const QByteArray& customer) {
    ar::ImportedEntry entry;
    entry.date = 37991;
    entry.number = QStringLiteral("INV1");
    entry.customer = QString::fromLatin1(customer);
    entry.term = QStringLiteral("30");
    entry.gross = 50;
    entry.group = QStringLiteral("CF");
    const ar::AROutcome booked = ar::PostARDirectEntry(
        arContext, 1, ar::ImportCommandOf(entry).mid(ar::ardirect::kImportRecordStart - 1));
    ASSERT_TRUE(booked.applied()) << booked.errorCode << " " << booked.error.description.toStdString();
  }
  // C002's sale INV1 in CF of 45 and 5 of tax, a sales line a station sent again.
  void anotherCustomersSale() {
    QString line(220, QLatin1Char(' '));
    const auto put = [&](int at, const QString& text) { line.replace(at - 1, text.size(), text); };
    put(1, QStringLiteral("900"));
    put(21, QStringLiteral("37991"));
    put(41, QStringLiteral("INV1"));
    put(61, QStringLiteral("C002"));
    put(81, QStringLiteral("9"));
    put(121, QStringLiteral("5"));
    put(141, QStringLiteral("30"));
    put(161, QStringLiteral("CF"));
    put(201, QStringLiteral("45"));
    const ar::AROutcome booked =
        ar::RunBooking(ar::PrepareResentARLine(arContext, 1, line, ar::ResentLineKind::Sales));
    ASSERT_TRUE(booked.applied()) << booked.error.description.toStdString();
    const std::vector<QString> card = cardEntries();
    ASSERT_NE(std::find(card.begin(), card.end(), QStringLiteral("C002|INV1|CF")), card.end());
  }
  // The record as the earlier version kept it: its rows without the columns that layout lacks.
  void makeOlder(Layout layout) {
    dao::Database db = summary();
    const QString table = ar::ImportPendingTableName(QStringLiteral("ABC"));
    const std::vector<QString> rows =
        rowsOf(table, {"NumberTRN", "Stage", "SubRouteCode", "SalesmanCode", "CustomerCode", "GroupProduct"});
    ASSERT_TRUE(db.dropTable(table).ok());
    using namespace database::fields;
    database::TableLayout older{
        {Text("NumberTRN", 20), Integer("Stage"), Text("SubRouteCode", 20), Text("SalesmanCode", 20)},
        {{"Ndex", "NumberTRN"}}};
    if (layout == Layout::Keyed) {
      older.fields.push_back(Text("CustomerCode", 20));
      older.fields.push_back(Text("GroupProduct", 12));
    }
    ASSERT_TRUE(database::CreateTable(db, table, older).ok());
    auto rs = db.openRecordset(table);
    ASSERT_TRUE(rs.ok());
    for (const QString& row : rows) {
      const QStringList values = row.split(QLatin1Char('|'));
      ASSERT_TRUE(rs->addNew().ok());
      ASSERT_TRUE(ar::SetColumns(*rs, {{"NumberTRN", dao::Value::text(values[0])},
                                       {"Stage", dao::Value::integer(values[1].toInt())},
                                       {"SubRouteCode", dao::Value::text(values[2])},
                                       {"SalesmanCode", dao::Value::text(values[3])}})
                      .ok());
      if (layout == Layout::Keyed) {
        ASSERT_TRUE(ar::SetColumns(*rs, {{"CustomerCode", dao::Value::text(values[4])},
                                         {"GroupProduct", dao::Value::text(values[5])}})
                        .ok());
      }
      ASSERT_TRUE(rs->update().ok());
    }
  }
  std::vector<QString> kept() {
    return rowsOf(ar::ImportPendingTableName(QStringLiteral("ABC")), {"NumberTRN", "Stage"});
  }
  // The operator's warnings of entries an earlier version left unsent.
  QStringList told() const {
    QStringList out;
    for (const platform::Prompt& prompt : h.prompter.shown()) {
      if (prompt.text.contains(QStringLiteral("earlier version"))) out << prompt.text;
    }
    return out;
  }
};

TEST_P(ImportOlderRecordTest, AnOlderRecordIsSentAsTheCardHoldsItsEntryOrNamedOnce) {
  const OlderRecord c = GetParam();
  for (const char* invoice : {"INV1", "INV2"}) {
    ImportWindowLogic window(links, ImportListeners{});
    window.Search(writeFile(QByteArray("1,C001,05/01/2004,") + invoice + ",R1,100,0,0,10,30,CF\n"));
    scriptLookups({FoundReply()});
    ASSERT_EQ(run([&window] { return window.Verify(); }), RunEnd::Completed);
    scriptBreakOff(c.glTookIt);
    ASSERT_EQ(run([&window] { return window.Accept(); }), RunEnd::Stopped);
    ASSERT_TRUE(gl.waitDone());
    ASSERT_TRUE(callCycle.waitDone());
    ASSERT_TRUE(window.Close());
  }
  const std::size_t bookedAtGL = recordsAtGL().size();
  payEntry(QStringLiteral("INV1"), 30);
  if (c.since == Since::Settled || c.since == Since::SettledThenAStationsEntry)
    payEntry(QStringLiteral("INV1"), 80);
  if (c.since == Since::AnotherCustomersEntry || c.since == Since::SettledThenAStationsEntry)
    aStationsEntry(c.stationsCustomer);
  if (c.since == Since::AnotherCustomersSale) anotherCustomersSale();
  makeOlder(c.layout);
  const std::vector<QString> older = kept();
  ASSERT_EQ(older.size(), 2u);
  if (c.openedAlone) {
    ar::ImportFiles files(arContext);
    ASSERT_TRUE(files.open().ok());
  }
  const dao::Result<dao::TableDef> upgraded =
      summary().tableDef(ar::ImportPendingTableName(QStringLiteral("ABC")));
  ASSERT_TRUE(upgraded.ok());
  EXPECT_EQ(upgraded->field(QStringLiteral("ARDirectRecord1")).has_value(), c.openedAlone);
  EXPECT_EQ(kept(), older) << "nothing is forgotten before the operator is told";

  // Both entries come back, each said to be paid 40 since; where a station booked INV1 since a settlement,
  // the file's row of it is the station's.
  const QByteArray firstLine = c.since == Since::SettledThenAStationsEntry
                                   ? "1," + c.stationsCustomer + ",05/01/2004,INV1,R1,40,0,0,10,30,CF\n"
                                   : QByteArray("1,C001,05/01/2004,INV1,R1,100,40,0,10,30,CF\n");
  const QString file = writeFile(firstLine + "2,C001,05/01/2004,INV2,R1,100,40,0,10,30,CF\n");
  ImportWindowLogic window(links, ImportListeners{});
  window.Search(file);
  const bool firstSent = c.told.isEmpty();
  const std::size_t sent = firstSent ? 2 : 1;
  const QString stillToSend = c.glTookIt ? status::AwaitingCallCycle : status::AwaitingGL;
  EXPECT_EQ(statusesIn(window),
            (std::vector<QString>{firstSent ? stillToSend : status::NotVerified, stillToSend}));
  ASSERT_EQ(told().size(), firstSent ? 0 : 1);
  if (!firstSent) {
    EXPECT_TRUE(told()[0].contains(c.told)) << told()[0].toStdString();
    EXPECT_FALSE(told()[0].contains(QStringLiteral("INV2"))) << "INV2 is sent";
  }
  EXPECT_EQ(kept(), firstSent ? older : std::vector<QString>{older[1]}) << "forgotten once told";
  window.Search(file);
  EXPECT_EQ(told().size(), firstSent ? 0 : 1) << "heard once";

  if (!firstSent) scriptLookups({FoundReply()});
  EXPECT_EQ(run([&window] { return window.Verify(); }), RunEnd::Completed);
  gl.accept().readFrame().reply("@@GLModule-Exists@@");
  for (std::size_t i = 0; i < sent; ++i) {
    if (!c.glTookIt) gl.accept().readFrame().reply("@@SendingDataToGLServer-Accepted@@").readFrame();
    callCycle.accept().readFrame().reply("(ARPaymentTransactionToCC-Accepted)");
  }
  EXPECT_EQ(run([&window] { return window.Accept(); }), RunEnd::Completed);
  EXPECT_TRUE(lookup.waitDone());
  EXPECT_TRUE(gl.waitDone());
  EXPECT_TRUE(callCycle.waitDone());
  EXPECT_EQ(statusesIn(window),
            (std::vector<QString>{firstSent ? status::Saved : status::Exist, status::Saved}));
  // As the card holds each entry: none of the payments since, 110 owed.
  EXPECT_EQ(recordsAtGL().size(), bookedAtGL + (c.glTookIt ? 0 : sent)) << "the GL server took each once";
  EXPECT_EQ(amountsAtGL(), std::vector<QString>(recordsAtGL().size(), QStringLiteral("110|0")));
  const std::vector<QString> taken{"C001|INV1|CF", "C001|INV2|CF"};
  EXPECT_EQ(entriesAtCallCycle(), std::vector<QString>(taken.end() - static_cast<long>(sent), taken.end()));
  EXPECT_EQ(amountsAtCallCycle(), std::vector<QString>(sent, QStringLiteral("110|0,00")));
  EXPECT_TRUE(kept().empty());
}

INSTANTIATE_TEST_SUITE_P(
    WhatTheCardHoldsOfTheEntry, ImportOlderRecordTest,
    ::testing::Values(
        OlderRecord{"FirstLayout", Layout::First, false, Since::Paid, {}},
        OlderRecord{"KeyedGLTookIt", Layout::Keyed, true, Since::Paid, {}},
        OlderRecord{"FirstLayoutBesideAnotherCustomersEntry", Layout::First, false,
                    Since::AnotherCustomersEntry,
                    QStringLiteral("INV1: the GL server and the call-cycle server lack it")},
        OlderRecord{
            "KeyedBesideAnotherCustomersEntry", Layout::Keyed, false, Since::AnotherCustomersEntry, {}},
        OlderRecord{"FirstLayoutSettled", Layout::First, false, Since::Settled,
                    QStringLiteral("INV1: the GL server and the call-cycle server lack it")},
        OlderRecord{"KeyedSettledGLTookIt", Layout::Keyed, true, Since::Settled,
                    QStringLiteral("INV1 (C001): the call-cycle server lacks it")},
        OlderRecord{"FirstLayoutSettledThenAnotherCustomersEntry", Layout::First, false,
                    Since::SettledThenAStationsEntry,
                    QStringLiteral("INV1: the GL server and the call-cycle server lack it")},
        OlderRecord{"KeyedSettledThenTheSameCustomersEntry", Layout::Keyed, false,
                    Since::SettledThenAStationsEntry,
                    QStringLiteral("INV1 (C001): the GL server and the call-cycle server lack it"), "C001"},
        OlderRecord{"FirstLayoutBesideAnotherCustomersSale", Layout::First, false,
                    Since::AnotherCustomersSale,
                    QStringLiteral("INV1: the GL server and the call-cycle server lack it")},
        OlderRecord{"FirstLayoutSettledOpenedAlone", Layout::First, false, Since::Settled,
                    QStringLiteral("INV1: the GL server and the call-cycle server lack it"), "C002", true}),
    ByName());

// A file as one program or another saves it. Each is imported twice through the window (search, check,
// Accept); at the first Accept the GL server refuses the last row it gets, so that the second import
// meets a row booked and still to send beside rows that are only booked.
struct FileForm {
  const char* name;
  QByteArray content;
  std::vector<QString> invoices;  // the grid's rows as read; none when the file is refused
  std::vector<QString> first;     // the grid's statuses after the first Accept
  std::vector<QString> second;    // and after the second
  std::vector<QString> card;      // NumberTRN on the card after either Accept
};

// A file the window refuses: no rows, nothing booked.
FileForm Refused(const char* name, const QByteArray& content) {
  return {name, content, {}, {}, {}, {}};
}

// A row of customer C001 in group CF: sales 100, tax 10, nothing paid.
QByteArray FormLine(const QByteArray& seq, const QByteArray& invoice, const QByteArray& customer = "C001",
                    const QByteArray& reference = "R") {
  return seq + "," + customer + ",05/01/2004," + invoice + "," + reference + ",100,0,0,10,30,CF";
}
QByteArray ThreeLines(const QByteArray& i1, const QByteArray& i2, const QByteArray& i3,
                      const QByteArray& end = "\n") {
  return FormLine("1", i1) + end + FormLine("2", i2) + end + FormLine("3", i3) + end;
}
QString Nbsp(const char* before, const char* after) {
  return QString::fromLatin1(before) + QChar(0xA0) + QString::fromLatin1(after);
}

const QString kSaved = status::Saved;
const QString kGL = status::AwaitingGL;
const QString kExist = status::Exist;

class ImportFormTest : public ImportRunsTest, public ::testing::WithParamInterface<FileForm> {
 protected:
  // The call-cycle server knows C001 alone, exactly so.
  void scriptKnownCustomers(std::size_t asked) {
    if (asked == 0) return;
    lookup.accept();
    for (std::size_t i = 0; i < asked; ++i) {
      lookup.readFrame().answer([](const QByteArray& body) {
        return body.mid(131) == "C001" ? FoundReply() : QByteArray(16, ' ') + "@@NoFindCustomers@@";
      });
    }
  }
  // The journal, then per row the GL server and the call-cycle server take (`taken`) or the GL
  // server refuses (`refused`, at most one, the last).
  void scriptSiblings(int taken, int refused) {
    if (taken + refused == 0) return;
    gl.accept().readFrame().reply("@@GLModule-Exists@@");
    for (int i = 0; i < taken; ++i) {
      gl.accept().readFrame().reply("@@SendingDataToGLServer-Accepted@@").readFrame();
      callCycle.accept().readFrame().reply("(ARPaymentTransactionToCC-Accepted)");
    }
    if (refused) gl.accept().closeClient();
  }
  // One import of the file: search, check, Accept; the statuses after the Accept.
  std::vector<QString> importOnce(const QString& file, const std::vector<QString>& after) {
    ImportWindowLogic window(links, ImportListeners{});
    window.Search(file);
    std::vector<QString> invoices, shown;
    for (const ImportRow& row : window.session().rows) {
      invoices.push_back(row.invoice);
      shown.push_back(row.status);
    }
    EXPECT_EQ(invoices, GetParam().invoices) << "the grid's rows";
    if (invoices.size() != after.size()) return {};
    if (invoices.empty()) {
      const auto& said = h.prompter.shown();
      EXPECT_EQ(said.empty() ? "<nothing said>" : said.back().text.toStdString(),
                kInvalidFileFormat.toStdString());
      EXPECT_EQ(runToEnd([&window] { return window.Verify(); }), RunEnd::Declined);
      return {};
    }
    // What a search shows: the rows still to send, the others to be checked.
    int stillToSend = 0, taken = 0, refused = 0;
    for (std::size_t i = 0; i < after.size(); ++i) {
      const bool pending = shown[i] == kGL;
      stillToSend += pending;
      EXPECT_EQ(shown[i], pending ? kGL : status::NotVerified) << "row " << i + 1 << " after the search";
      taken += after[i] == kSaved;
      refused += after[i] == kGL;
    }
    scriptKnownCustomers(after.size() - static_cast<std::size_t>(stillToSend));
    EXPECT_EQ(run([&window] { return window.Verify(); }), RunEnd::Completed);
    scriptSiblings(taken, refused);
    EXPECT_EQ(run([&window] { return window.Accept(); }), refused ? RunEnd::Stopped : RunEnd::Completed);
    EXPECT_TRUE(lookup.waitDone());
    EXPECT_TRUE(gl.waitDone());
    EXPECT_TRUE(callCycle.waitDone());
    std::vector<QString> statuses;
    for (const ImportRow& row : window.session().rows) statuses.push_back(row.status);
    EXPECT_TRUE(window.Close());
    return statuses;
  }
  // The booked rows all count on C001's summary row of CF.
  std::vector<QString> expectedSummary() const {
    const auto n = static_cast<int>(GetParam().card.size());
    if (n == 0) return {};
    return {QStringLiteral("C001|CF|%1|%2|%3|0|0").arg(n).arg(100 * n).arg(10 * n)};
  }
  std::vector<QString> summaryRows() {
    return rowsOf(ar::ARSummaryTableName(QStringLiteral("ABC")),
                  {"OutletCode", "GroupProductCode", "NumberOfInvoice", "SalesAmount", "TaxAmount",
                   "PaymentAmount", "CreditNoteAmount"});
  }
  std::vector<QString> stillToSend() {
    return rowsOf(ar::ImportPendingTableName(QStringLiteral("ABC")), {"NumberTRN", "Stage"});
  }
};

TEST_P(ImportFormTest, ImportedTwiceEveryRowIsBookedAndSentOnce) {
  const FileForm& c = GetParam();
  const QString file = dir.filePath(QStringLiteral("ar.csv"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(c.content);
  }
  EXPECT_EQ(importOnce(file, c.first), c.first);
  EXPECT_EQ(cardNumbers(), c.card);
  EXPECT_EQ(summaryRows(), expectedSummary());
  std::vector<QString> pending;
  for (std::size_t i = 0; i < c.first.size(); ++i)
    if (c.first[i] == kGL) pending.push_back(c.invoices[i] + QStringLiteral("|1"));
  EXPECT_EQ(stillToSend(), pending) << "only the row the GL server refused waits";

  EXPECT_EQ(importOnce(file, c.second), c.second);
  EXPECT_EQ(cardNumbers(), c.card) << "nothing booked twice";
  EXPECT_EQ(summaryRows(), expectedSummary());
  EXPECT_TRUE(stillToSend().empty());
  EXPECT_EQ(callCycle.framesReceived().size(), static_cast<qsizetype>(c.card.size())) << "each sent once";
}

INSTANTIATE_TEST_SUITE_P(
    SpreadsheetSaves, ImportFormTest,
    ::testing::Values(
        FileForm{"PlainLF",
                 ThreeLines("INV1", "INV2", "INV3"),
                 {"INV1", "INV2", "INV3"},
                 {kSaved, kSaved, kGL},
                 {kExist, kExist, kSaved},
                 {"INV1", "INV2", "INV3"}},
        FileForm{"CRLF",
                 ThreeLines("INV1", "INV2", "INV3", "\r\n"),
                 {"INV1", "INV2", "INV3"},
                 {kSaved, kSaved, kGL},
                 {kExist, kExist, kSaved},
                 {"INV1", "INV2", "INV3"}},
        FileForm{"EmptyLines",
                 "\r\n" + FormLine("1", "INV1") + "\r\n\r\n" + FormLine("2", "INV2") + "\n   \n" +
                     FormLine("3", "INV3") + "\n\n",
                 {"INV1", "INV2", "INV3"},
                 {kSaved, kSaved, kGL},
                 {kExist, kExist, kSaved},
                 {"INV1", "INV2", "INV3"}},
        FileForm{"Duplicates",
                 ThreeLines("INV1", "INV1", "INV2"),
                 {"INV1", "INV1", "INV2"},
                 {kSaved, kExist, kGL},
                 {kExist, kExist, kSaved},
                 {"INV1", "INV2"}},
        FileForm{"ACommaAtEveryLinesEnd",
                 ThreeLines("INV1", "INV2", "INV3", ",\r\n"),
                 {"INV1", "INV2", "INV3"},
                 {kSaved, kSaved, kGL},
                 {kExist, kExist, kSaved},
                 {"INV1", "INV2", "INV3"}},
        FileForm{"CommasAtLineEndsAndAnEmptyReference",
                 FormLine("1", "INV1", "C001", "") + ",,\n" + FormLine("2", "INV2") + ",\n" +
                     FormLine("3", "INV3") + "\n",
                 {"INV1", "INV2", "INV3"},
                 {kSaved, kSaved, kGL},
                 {kExist, kExist, kSaved},
                 {"INV1", "INV2", "INV3"}},
        FileForm{"UTF8ByteOrderMark", "\xEF\xBB\xBF" + ThreeLines("INV1", "INV2", "INV3"), {}, {}, {}, {}},
        Refused("UTF16LowByteFirstWithMark", Utf16(ThreeLines("INV1", "INV2", "INV3"), true, true)),
        Refused("UTF16HighByteFirstWithMark", Utf16(ThreeLines("INV1", "INV2", "INV3"), false, true)),
        Refused("UTF16LowByteFirstNoMark", Utf16(ThreeLines("INV1", "INV2", "INV3"), true, false)),
        Refused("UTF16HighByteFirstNoMark", Utf16(ThreeLines("INV1", "INV2", "INV3"), false, false)),
        FileForm{"NonBreakingSpacesAtNumbersEdges",
                 ThreeLines("INV1\xA0", "\xA0INV2", "\xA0INV3\xA0"),
                 {Nbsp("INV1", ""), Nbsp("", "INV2"), Nbsp("", "INV3") + QChar(0xA0)},
                 {kSaved, kSaved, kGL},
                 {kExist, kExist, kSaved},
                 {Nbsp("INV1", ""), Nbsp("", "INV2"), Nbsp("", "INV3") + QChar(0xA0)}},
        FileForm{"QuotedTabsAtNumbersEdges",
                 ThreeLines("\"INV1\t\"", "\"\tINV2\"", "\"\tINV3\t\""),
                 {"INV1\t", "\tINV2", "\tINV3\t"},
                 {kSaved, kSaved, kGL},
                 {kExist, kExist, kSaved},
                 {"INV1\t", "\tINV2", "\tINV3\t"}},
        FileForm{"QuotedBlanksAroundANumberOf20",
                 ThreeLines("\" I2345678901234567890 \"", "INV2", "INV3"),
                 {" I2345678901234567890 ", "INV2", "INV3"},
                 {kSaved, kSaved, kGL},
                 {kExist, kExist, kSaved},
                 {"I2345678901234567890", "INV2", "INV3"}},
        FileForm{"ANonBreakingSpaceAtACustomerCodesEdge",
                 FormLine("1", "INV1", "C001\xA0") + "\n" + FormLine("2", "INV2") + "\n" +
                     FormLine("3", "INV3") + "\n",
                 {"INV1", "INV2", "INV3"},
                 {status::NotFound, kSaved, kGL},
                 {status::NotFound, kExist, kSaved},
                 {"INV2", "INV3"}}),
    ByName());

TEST_F(ImportRunsTest, NothingIsBookedUnlessTheGLServerIsReady) {
  load("1,C001,05/01/2004,INV1,R1,100,0,0,0,30,CF\n");
  scriptLookups({FoundReply()});
  ASSERT_EQ(verify(), RunEnd::Completed);
  const auto expectRefused = [&](const char* what) {
    EXPECT_EQ(h.prompter.shown().back().text, "GL Account-Mapping is not ready. Unable to continue.") << what;
    EXPECT_TRUE(cardNumbers().empty()) << what;
    EXPECT_EQ(statuses(), std::vector<QString>{status::Ok}) << what;
  };
  gl.accept().readFrame().reply("@@GLModule-Exists@@ not mapped");
  EXPECT_EQ(accept(), RunEnd::Stopped);
  expectRefused("not mapped");

  gl.accept().readFrame();
  h.prompter.script(Button::Ok);
  auto result = std::make_shared<std::optional<RunEnd>>();
  net::spawn(h.scheduler, h.registry,
             [this, result]() -> QCoro::Task<> { *result = co_await AcceptImportRows(session, links); }, {});
  ASSERT_TRUE(gl.waitDone());
  h.advance(links.glTimeout);
  ASSERT_TRUE(h.pumpUntil([&] { return result->has_value(); }));
  expectRefused("silent for 9000 ms");

  modules[net::kCallCycleModule].Address.clear();
  EXPECT_EQ(accept(), RunEnd::Stopped);
  expectRefused("no call-cycle address");
  EXPECT_EQ(gl.accepted(), 2);
}

TEST_F(ImportRunsTest, ARunOpensItsFilesOnceWhateverNumberOfRowsItWalks) {
  // The file opens (each through the data-file guard) of a check and of an Accept of `rows` rows.
  const auto opensOfRuns = [&](int first, int rows) {
    QByteArray file;
    for (int i = first; i < first + rows; ++i)
      file += QByteArray::number(i) + ",C001,05/01/2004,INV" + QByteArray::number(i) + ",R,100,0,0,0,30,CF\n";
    load(file);
    std::vector<QByteArray> lookups(static_cast<std::size_t>(rows), FoundReply());
    scriptLookups(lookups);
    int before = f.library.openCount();
    EXPECT_EQ(verify(), RunEnd::Completed);
    const int checking = f.library.openCount() - before;
    scriptPostings(rows);
    before = f.library.openCount();
    EXPECT_EQ(accept(), RunEnd::Completed);
    EXPECT_TRUE(gl.waitDone());
    EXPECT_TRUE(callCycle.waitDone());
    return std::pair{checking, f.library.openCount() - before};
  };
  const auto one = opensOfRuns(1, 1);
  EXPECT_EQ(opensOfRuns(2, 3), one);
  EXPECT_EQ(cardNumbers(), (std::vector<QString>{"INV1", "INV2", "INV3", "INV4"}));
}

// A station still connected while the import's window is open may settle an entry while a run waits for
// a sibling. In a year whose history file the run's open did not find (nothing yet archived or logged in
// the current week's year), that settlement makes the file and archives the entry there, and the run's
// next test of the number finds it: "Exist", never booked again.
TEST_F(ImportRunsTest, AnEntrySettledWhileARunWaitsIsFoundInTheArchiveItsSettlementMade) {
  load("1,C001,05/01/2004,INV9,R1,100,0,0,10,30,CF\n");
  scriptLookups({FoundReply()});
  ASSERT_EQ(verify(), RunEnd::Completed);
  scriptPostings(1);
  ASSERT_EQ(accept(), RunEnd::Completed);
  ASSERT_TRUE(gl.waitDone());
  ASSERT_TRUE(callCycle.waitDone());
  const QString year = database::CurrentWeekYear(period).value_or(QString());
  const auto before = openers.OpenFileHistoryOfYear(year, database::YearFilePurpose::Read);
  ASSERT_TRUE(before.ok());
  ASSERT_FALSE(before->has_value()) << "no history file of the week's year yet";

  load("1,C002,05/01/2004,INV8,R1,100,0,0,10,30,CF\n2,C001,05/01/2004,INV9,R1,100,0,0,10,30,CF\n");
  lookup.accept();
  lookup.readFrame().answer([this](const QByteArray&) {
    payEntry(QStringLiteral("INV9"), 110);
    return FoundReply();
  });
  lookup.readFrame().reply(FoundReply());
  EXPECT_EQ(verify(), RunEnd::Completed);
  EXPECT_TRUE(lookup.waitDone());
  EXPECT_EQ(cardNumbers(), std::vector<QString>{}) << "INV9 is settled and archived";
  EXPECT_EQ(statuses(), (std::vector<QString>{status::Ok, status::Exist}));
}

TEST_F(ImportRunsTest, RowsWithAReadingDefectAreNeverAskedNorPosted) {
  load("1,C001,05/01/2004,INV1,R1,1x,0,0,0,30,CF\n2,C002,05/01/2004,\"I2,R2,100,0,0,0,30,CF\n");
  ASSERT_EQ(session.rows.size(), 1u);
  EXPECT_EQ(verify(), RunEnd::Completed);
  EXPECT_EQ(lookup.accepted(), 0);
  EXPECT_EQ(statuses(), std::vector<QString>{status::Amount});
  EXPECT_EQ(accept(), RunEnd::Completed);
  EXPECT_EQ(gl.accepted(), 0);
  EXPECT_TRUE(cardNumbers().empty());
}

TEST_F(ImportRunsTest, TheWindowStopsTheListenersWhileOpenAndItsButtonsFollowTheRuns) {
  int stopped = 0;
  int listening = 0;
  QTemporaryDir dir;
  const QString file = dir.filePath("ar.csv");
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("1,C001,05/01/2004,INV1,R1,100,0,0,0,30,CF\n");
  }
  {
    ImportWindowLogic window(links, {[&] { ++stopped; }, [&] { ++listening; }});
    window.Load();
    EXPECT_EQ(stopped, 1);
    window.Search(dir.filePath("none.csv"));
    EXPECT_EQ(h.prompter.shown().back().text, "Unable to find file " + dir.filePath("none.csv") + ".");
    EXPECT_FALSE(window.verifyEnabled());
    window.Search(file);
    EXPECT_TRUE(window.verifyEnabled());
    EXPECT_FALSE(window.acceptEnabled());

    lookup.accept().readFrame();
    h.prompter.script(Button::Ok);
    auto result = std::make_shared<std::optional<RunEnd>>();
    net::spawn(h.scheduler, h.registry,
               [&window, result]() -> QCoro::Task<> { *result = co_await window.Verify(); }, {});
    ASSERT_TRUE(lookup.waitDone());
    EXPECT_FALSE(window.verifyEnabled() || window.searchEnabled() || window.closeEnabled());
    EXPECT_FALSE(window.Close()) << "not while a run waits";
    lookup.reply(FoundReply());
    ASSERT_TRUE(h.pumpUntil([&] { return result->has_value(); }));
    EXPECT_TRUE(window.acceptEnabled());
    window.FileNameChanged();
    EXPECT_FALSE(window.acceptEnabled() || window.verifyEnabled());
    EXPECT_TRUE(window.Close());
    EXPECT_EQ(listening, 1);
  }
  EXPECT_EQ(listening, 1) << "closed once";
  {
    ImportWindowLogic window(links, {[&] { ++stopped; }, [&] { ++listening; }});
    window.Load();
  }
  EXPECT_EQ(listening, 2) << "the title bar's close box listens again too";
}

// Every row of every table of every data file, as text, by file and table.
using Dump = std::map<QString, std::map<QString, std::vector<QStringList>>>;

Dump DumpDataFiles(database::OpenProtocol& protocol) {
  Dump dump;
  const std::vector<database::DataFile> files = {
      {QString(), QStringLiteral("MainSI"), database::FileMode::Shared},
      {QString(), QStringLiteral("MainLocalSI"), database::FileMode::Local},
      {QStringLiteral("SvrSI"), QStringLiteral("SvrSumSI"), database::FileMode::Shared}};
  for (const database::DataFile& file : files) {
    auto db = protocol.Open(file, {.workspace = {}, .createIfMissing = false});
    if (!db) continue;
    auto tables = db->tableNames();
    if (!tables) continue;
    for (const QString& table : *tables) {
      auto rs = db->openRecordset(table);
      if (!rs) continue;
      auto& rows = dump[file.stem][table];
      for (; !rs->eof(); (void)rs->moveNext()) {
        QStringList row;
        for (int i = 0; i < rs->fieldCount(); ++i) row << rs->value(i)->toTextOr();
        rows.push_back(row);
      }
    }
  }
  return dump;
}

TEST_F(ImportRunsTest, ARestoreBringsBackEveryTableRowForRowAsItStoodAtTheBackup) {
  ASSERT_TRUE(f.protocol->Open({QString(), QStringLiteral("MainSI"), database::FileMode::Shared}).ok());
  ASSERT_TRUE(f.protocol->Open({QString(), QStringLiteral("MainLocalSI"), database::FileMode::Local}).ok());
  load("1,C001,05/01/2004,INV1,R1,100,0,0,10,30,CF\n2,C002,06/01/2004,INV2,R2,200,50,0,20,30,general\n");
  session.rows[0].subRoute = session.rows[1].subRoute = QStringLiteral("SR");
  ar::ImportFiles files(arContext);
  ASSERT_TRUE(files.open().ok());
  ASSERT_TRUE(ar::AcceptDataFromFileImport(files, ARDirectCommand(session.rows[0])).ok());
  files.close();
  const Dump atBackup = DumpDataFiles(*f.protocol);
  ASSERT_FALSE(atBackup.at("SvrSumSI").empty());

  test::TempProgramFolder location;
  const BackupPlace place{f.folder.path(), QStringLiteral("ABC"), QStringLiteral("20240101")};
  const QDateTime now(QDate(2024, 1, 8), QTime(9, 0));
  const BackupOutcome backup = BackUpDatabaseFiles(place, location.path(), now);
  ASSERT_TRUE(backup.ok) << backup.message.toStdString();

  ASSERT_TRUE(files.open().ok());
  ASSERT_TRUE(ar::AcceptDataFromFileImport(files, ARDirectCommand(session.rows[1])).ok());
  files.close();
  ASSERT_NE(DumpDataFiles(*f.protocol), atBackup);

  const RestoreOutcome restored = RestoreDatabaseFiles(place, backup.folderPath, now.addSecs(60));
  ASSERT_TRUE(restored.ok) << restored.message.toStdString();
  EXPECT_EQ(DumpDataFiles(*f.protocol), atBackup);
}

}  // namespace
}  // namespace si::tools
