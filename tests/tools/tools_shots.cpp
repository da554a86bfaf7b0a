// Draws the tool windows into PNG files on the offscreen platform, for docs/windows.md
// (scripts/screenshot.sh):
//   tools_shots <folder>
// ar-import.png: the AR import after a verification against a call-cycle server stand-in;
// backup-restore.png: the backup window over a catalogue of two backups; words.png and tips.png: the
// words window on its first tip and the tip of the day.

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <deque>
#include <memory>
#include <vector>

#include "ar/ar_context.h"
#include "database/openers.h"
#include "support/database_fixture.h"
#include "support/event_pump.h"
#include "support/fake_sibling_server.h"
#include "support/net_harness.h"
#include "support/shots.h"
#include "text/day_serial.h"
#include "tools/backup_restore.h"
#include "tools/backup_window_logic.h"
#include "tools/import_window_logic.h"
#include "tools/tips_windows_logic.h"
#include "tools/ui/backup_restore_window.h"
#include "tools/ui/import_window.h"
#include "tools/ui/tips_windows.h"

namespace {

using namespace si;
using platform::Button;
using Launch = std::function<void(const QString&, std::function<QCoro::Task<>()>)>;

// The call-cycle server's customer record: sub-route, salesman, credit limit and the field that is never
// blank for a known customer, at their places.
QByteArray Found(double creditLimit) {
  // The record is 1320 bytes padded with spaces, and each field is written over the padding at its
  // offset; a limit of 50000 is written as "50000.00", eight bytes from 1160.
  QByteArray record(1320, ' ');
  record.replace(1060, 4, "SR01");
  record.replace(1080, 4, "SM07");
  const QByteArray limit = QByteArray::number(creditLimit, 'f', 2);
  record.replace(1160, limit.size(), limit);
  record.replace(1200, 5, "KNOWN");
  return "@@FindCustomer@@" + record;
}

bool ImportShot(const QString& file) {
  test::NetHarness h;
  test::DatabaseFixture f;
  database::CurrentPeriod period;
  period.LocalPeriodWeek = 1;
  period.ClosingGroupPeriodCodes[0] = QStringLiteral("20260301");
  database::FileOpeners openers(*f.protocol, period);
  // The working date is the day number of 11 March 2026, the same date the tips shot uses.
  const double workingDate = text::DayNumber(QDate(2026, 3, 11));
  const QString site = QStringLiteral("ABC");
  const QString computer = QStringLiteral("SHOT");
  ar::ARContext arContext{*f.protocol, openers, period, workingDate, site, computer};
  net::ModuleMap modules;
  modules[net::kCallCycleModule] = {QStringLiteral("127.0.0.1"), QStringLiteral("cc-pw"), true};
  tools::ImportLinks links{h.env, modules, h.prompter, arContext, computer};
  test::FakeSiblingServer lookup{test::FakeSiblingServer::Role::CallCycle, test::NetHarness::kVersion};
  links.lookupPort = lookup.listen();

  QTemporaryDir dir;
  const QString data = dir.filePath(QStringLiteral("ar-opening.csv"));
  {
    QFile out(data);
    if (!out.open(QIODevice::WriteOnly)) return false;
    out.write(
        "1,C0012,02/01/2026,INV-2601-014,R-0114,12500.75,1250,0,1250.08,30,general\n"
        "2,C0031,05/01/2026,INV-2601-022,R-0122,8400,0,0,840,30,general\n"
        "3,C0047,07/01/2026,INV-2601-031,R-0131,3150.5,500,0,315.05,45,CF\n"
        "4,C0102,09/01/2026,INV-2601-040,R-0140,920,0,0,92,30,CF\n"
        "5,C0118,12/01/2026,INV-2601-052,R-0152,15600,2000,0,1560,60,general\n");
  }
  // Five replies are queued for the five rows of the file: the fourth is the not-found answer, and
  // the fifth carries a lower credit limit of 10000.
  lookup.accept();
  for (const QByteArray& reply :
       {Found(50000), Found(50000), Found(50000), QByteArray(16, ' ') + "@@NoFindCustomers@@", Found(10000)})
    lookup.readFrame().reply(reply);

  int listening = 0;
  tools::ImportWindowLogic logic(links, {[] {}, [&] { ++listening; }});
  // A coroutine lambda's captures live in the lambda: each command is kept while its task runs.
  std::deque<std::function<QCoro::Task<>()>> commands;
  std::vector<QCoro::Task<>> tasks;
  // The command is stored before it is called, so the coroutine runs from the copy in the deque. A
  // deque keeps its elements in place on push_back, so each running task's captures stay valid.
  // The title argument is ignored.
  const Launch launch = [&](const QString&, std::function<QCoro::Task<>()> command) {
    commands.push_back(std::move(command));
    tasks.push_back(commands.back()());
  };
  tools::ui::ImportWindow window(logic, launch);
  window.resize(1280, window.sizeHint().height());
  window.show();
  // Typing the path and pressing Return loads the file into the window before the verification
  // starts.
  QTest::keyClicks(window.Text1(), data);
  QTest::keyClick(window.Text1(), Qt::Key_Return);
  // The prompter is scripted to answer Ok before the click, so the prompt the verification raises
  // is answered without a user.
  h.prompter.script(Button::Ok);
  QTest::mouseClick(window.Command2(), Qt::LeftButton);
  // The shot is taken only once the session is verified and no longer running; if pumping gives up
  // first, nothing is saved and the shot fails.
  if (!h.pumpUntil([&] { return logic.session().verified && !logic.session().running; })) {
    std::fprintf(stderr, "the verification did not end\n");
    return false;
  }
  // Refreshing pulls the session's final state into the widgets before they are drawn.
  window.refresh();
  const bool saved = test::SaveShot(window, file);
  window.close();
  // Closing lets the window's network work wind down; pumping until the registry has nothing live
  // lets it finish before the harness is destroyed. Its result is not checked.
  h.pumpUntil([&] { return h.registry.live() == 0; });
  return saved;
}

bool BackupShot(const QString& file) {
  test::DatabaseFixture f;
  // The files a backup copies.
  database::DataFile summary = database::FileOpeners::SvrSumSI();
  summary.makeFolder = true;
  if (!f.protocol->Open({QString(), QStringLiteral("MainSI"), database::FileMode::Shared}).ok() ||
      !f.protocol->Open({QString(), QStringLiteral("MainLocalSI"), database::FileMode::Local}).ok() ||
      !f.protocol->Open(summary).ok())
    return false;
  const tools::BackupPlace place{f.folder.path(), QStringLiteral("ABC"), QStringLiteral("20260301")};
  // The backups go under the fixture folder at kBackupPrefix, and cleanPath removes any doubled or
  // trailing separators.
  const QString location = QDir::cleanPath(f.folder.path() + QLatin1Char('/') + tools::kBackupPrefix);
  QDir().mkpath(location);
  const QDateTime first(QDate(2026, 3, 9), QTime(18, 5, 12));
  // This makes two backups, one at 18:05:12 on 9 March and one at 19:05:12 on 11 March, so the
  // catalogue lists two entries.
  for (const QDateTime& at : {first, first.addDays(2).addSecs(3600)}) {
    const tools::BackupOutcome made = tools::BackUpDatabaseFiles(place, location, at);
    if (!made.ok) {
      std::fprintf(stderr, "backup failed: %s\n", qPrintable(made.message));
      return false;
    }
  }
  // The window's clock reads 19:11:52 on 11 March, 400 seconds after the second backup.
  tools::BackupWindowLogic logic(place, f.prompter, [&] { return first.addDays(2).addSecs(4000); });
  // The launcher drops every command, so the window is only drawn and nothing runs.
  tools::ui::BackupRestoreWindow window(logic, [](const QString&, std::function<QCoro::Task<>()>) {});
  window.resize(1000, window.sizeHint().height());
  return test::SaveShot(window, file);
}

bool TipsShots(const QString& wordsFile, const QString& tipsFile) {
  test::DatabaseFixture f;
  const QDate today(2026, 3, 11);
  const double workingDate = text::DayNumber(today);
  tools::WordsMaintenance words(*f.protocol, f.prompter, workingDate);
  if (!words.Load().ok()) return false;
  // Each tip: a saying and its source, a local saying and its source, the company's word and its source.
  const tools::TipWords tips[] = {
      {QStringLiteral("Well begun is half done."), QStringLiteral("Proverb"),
       QStringLiteral("Measure twice, cut once."), QStringLiteral("Carpenters' saying"),
       QStringLiteral("Every invoice posted today is a customer served today."),
       QStringLiteral("Sales office")},
      {QStringLiteral("Many hands make light work."), QStringLiteral("Proverb"),
       QStringLiteral("A clear account makes a long friendship."), QStringLiteral("Market saying"),
       QStringLiteral("Close the week before you open the next."), QStringLiteral("Accounts office")}};
  // The tips are saved as records 1 and 2, in the order they appear in the array.
  int number = 1;
  for (const tools::TipWords& tip : tips) {
    words.AddNew();
    words.recordNumber = QString::number(number++);
    words.words = tip;
    if (!words.Save().ok()) return false;
  }
  // Record 1 is found again so the words window opens on the first tip.
  words.recordNumber = QStringLiteral("1");
  words.Find();
  bool ok;
  {
    // The words window is destroyed at the end of its scope, before the tip of the day opens.
    tools::ui::WordsMaintenanceWindow window(words, [] {});
    ok = test::SaveShot(window, wordsFile);
  }
  // Open can return null, and the shot treats a null result as having no tip to show.
  std::unique_ptr<tools::ui::TipsOfTheDayWindow> tip(
      tools::ui::TipsOfTheDayWindow::Open(*f.protocol, f.prompter, today, QStringLiteral("1.0.0"), nullptr));
  if (!tip) {
    std::fprintf(stderr, "no tip of the day to show\n");
    return false;
  }
  // The tips image is still saved when the words shot failed, but the result then reports failure.
  return test::SaveShot(*tip, tipsFile) && ok;
}

}  // namespace

int main(int argc, char** argv) {
  return si::test::ShotsMain(argc, argv, "tools_shots", [](const QDir& out) {
    // The shots are chained with &&, so a failed shot skips the ones after it.
    return ImportShot(out.filePath(QStringLiteral("ar-import.png"))) &&
           BackupShot(out.filePath(QStringLiteral("backup-restore.png"))) &&
           TipsShots(out.filePath(QStringLiteral("words.png")), out.filePath(QStringLiteral("tips.png")));
  });
}
