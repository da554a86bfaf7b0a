// Draws the GL windows into PNG files on the offscreen platform (scripts/screenshot.sh):
//   gl_shots <folder>
// gl-audit.png: the audit window after a run with one flagged document (the README's picture);
// gl-account.png: the GL account setting of a principal with its four codes.

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <vector>

#include "dao/recordset.h"
#include "dao/value.h"
#include "database/openers.h"
#include "gl/audit_window_logic.h"
#include "gl/audit_world.h"
#include "gl/events_pass.h"
#include "gl/gl_account_setting.h"
#include "gl/ui/audit_window.h"
#include "gl/ui/gl_account_window.h"
#include "support/database_fixture.h"
#include "support/event_pump.h"
#include "support/shots.h"

namespace {

using namespace si::gl;

bool AuditShot(const QString& file) {
  testing::AuditWorld w;
  w.mapEverything();
  const struct {
    const char* document;
    const char* item;
    double price, journal;
  } lines[] = {{"000101/SN", "BISCUIT-01", 1250, 1250},
               {"000101/SN", "BISCUIT-02", 830.5, 830.5},
               {"000102/SN", "SYRUP-12", 2400, 2100},
               {"000102/SN", "SOAP-03", 415, 415},
               {"000103/SN", "COFFEE-07", 980, 980}};
  for (const auto& l : lines) {
    w.line(QLatin1String(l.document), QLatin1String(l.item), l.price);
    w.sale(QLatin1String(l.document), l.journal, QLatin1String(l.item));
  }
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
  ui::AuditWindow window(logic, [&](const QString&, std::function<QCoro::Task<>()> command) {
    commands.push_back(std::move(command));
    tasks.push_back(commands.back()());
  });
  window.show();
  QTest::mouseClick(window.Command2(), Qt::LeftButton);
  if (!si::test::PumpUntil([&] { return !logic->running(); })) return false;
  return si::test::SaveShot(window, file);
}

// Three principals of the server master's list, the second with its codes saved.
bool AccountShot(const QString& file) {
  si::test::DatabaseFixture f;
  si::database::DataFile summaryFile = si::database::FileOpeners::SvrSumSI();
  summaryFile.makeFolder = true;
  auto summary = f.protocol->Open(summaryFile);
  if (!summary.ok() ||
      !summary
           ->execute(QStringLiteral("CREATE TABLE ServerMasterPrincipalABC (Code Text(12), Name Text(50))"))
           .ok())
    return false;
  auto rs = summary->openRecordset(QStringLiteral("ServerMasterPrincipalABC"));
  if (!rs.ok()) return false;
  const char* principals[][2] = {
      {"P01", "FOODS PRINCIPAL"}, {"P02", "HOME CARE PRINCIPAL"}, {"P03", "BEVERAGES PRINCIPAL"}};
  for (const auto& principal : principals) {
    if (!rs->addNew().ok() ||
        !rs->setValue(QStringLiteral("Code"), dao::Value::text(QLatin1String(principal[0]))).ok() ||
        !rs->setValue(QStringLiteral("Name"), dao::Value::text(QLatin1String(principal[1]))).ok() ||
        !rs->update().ok())
      return false;
  }
  rs->close();
  auto logic = std::make_shared<GLAccountSettingLogic>(*f.protocol, f.prompter, QDate(2026, 3, 11));
  if (logic->OpenGLAccountSetting() != GLAccountLoad::Loaded) return false;
  logic->choose(1);
  if (!logic
           ->SaveGLAccountCodes({QStringLiteral("1101.02"), QStringLiteral("4101.02"),
                                 QStringLiteral("1105.00"), QStringLiteral("2103.00")})
           .ok())
    return false;
  ui::GLAccountWindow window(logic);
  window.show();
  window.Combo2()->setCurrentIndex(1);
  window.Combo2()->activated(1);
  return si::test::SaveShot(window, file);
}

}  // namespace

int main(int argc, char** argv) {
  return si::test::ShotsMain(argc, argv, "gl_shots", [](const QDir& out) {
    return AuditShot(out.filePath(QStringLiteral("gl-audit.png"))) &&
           AccountShot(out.filePath(QStringLiteral("gl-account.png")));
  });
}
