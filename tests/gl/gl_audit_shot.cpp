// Draws the audit window after a run with one flagged document into a PNG file, on the offscreen
// platform: the picture of the README (scripts/screenshot.sh).
//   gl_audit_shot <file.png>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <vector>

#include "gl/audit_window_logic.h"
#include "gl/audit_world.h"
#include "gl/events_pass.h"
#include "gl/ui/audit_window.h"
#include "support/event_pump.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // Without an output path the tool prints its usage and exits with 2.
  if (argc < 2) {
    std::fprintf(stderr, "usage: gl_audit_shot <file.png>\n");
    return 2;
  }
  using namespace si::gl;
  testing::AuditWorld w;
  w.mapEverything();
  const struct {
    const char* document;
    const char* item;
    double price, journal;
  } lines[] = {{"000101/SN", "BISCUIT-01", 1250, 1250}, {"000101/SN", "BISCUIT-02", 830.5, 830.5},
               {"000102/SN", "SYRUP-12", 2400, 2100},   {"000102/SN", "SOAP-03", 415, 415},
               {"000103/SN", "COFFEE-07", 980, 980}};
  for (const auto& l : lines) {
    w.line(QLatin1String(l.document), QLatin1String(l.item), l.price);
    w.sale(QLatin1String(l.document), l.journal, QLatin1String(l.item));
  }
  // Each header's amounts are its lines' total: 1250 + 830.5 = 2080.5 and 2400 + 415 = 2815.
  w.header(QStringLiteral("000101/SN"), 2080.5, 2080.5, 0);
  w.header(QStringLiteral("000102/SN"), 2815, 2815, 0);
  w.header(QStringLiteral("000103/SN"), 980, 980, 0);

  si::database::CurrentPeriod period;
  period.LocalPeriodMonth = 3;
  period.LocalPeriodWeek = 1;
  auto logic = std::make_shared<AuditWindowLogic>(AuditWindowContext{
      *w.f.protocol, w.settings, w.f.prompter, QDate(2026, 3, 2), period, [] { return LetEventsRun(); }});
  std::vector<std::function<QCoro::Task<>()>> commands;
  std::vector<QCoro::Task<>> tasks;
  // Each command starts at once, and both the function and its task are kept in vectors so the
  // coroutine and what it captured live until main returns.
  ui::AuditWindow window(logic, [&](const QString&, std::function<QCoro::Task<>()> command) {
    commands.push_back(std::move(command));
    tasks.push_back(commands.back()());
  });
  window.show();
  // Clicking Command2 starts the run; the tool exits with 1 if the run never ends or the picture
  // cannot be saved.
  QTest::mouseClick(window.Command2(), Qt::LeftButton);
  if (!si::test::PumpUntil([&] { return !logic->running(); })) return 1;
  // Pending events are drained after the run ends, before the window is grabbed.
  si::test::PumpReady();
  return window.grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
