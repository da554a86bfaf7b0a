// A transaction-socket server for end-to-end tests: the intake over a program folder with a fixed
// current week, listening on 127.0.0.1. It leaves out the start-up's reset of the staging tables
// (the staging tables are made at a slot's first invoice).
// Usage: intake_test_server <program folder> [--port N] [--die-in-posting N]. With --die-in-posting
// the process kills itself (SIGKILL) inside the transaction of its N-th posting, after the logs, the
// AR card and summary, the cost records and the statistics are written. It prints "PORT <n>" once it listens
// and runs until it is killed.

#include <QCoreApplication>
#include <QHostAddress>

#include <csignal>
#include <cstdio>

#include "dao/engine.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "invoice/invoice_context.h"
#include "net/dispatch/invoice_route.h"
#include "net/dispatch/transaction_dispatch.h"
#include "net/family_service.h"
#include "net/net_env.h"
#include "platform/headless_prompter.h"
#include "platform/system_library.h"
#include "test_server_identity.h"

int main(int argc, char** argv) {
  using namespace si;
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: intake_test_server <program folder> [--port N] [--die-in-posting N]\n");
    return 2;
  }
  const QString folder = args.at(1);
  auto option = [&](const char* name) {
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at > 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : 0;
  };
  const quint16 port = static_cast<quint16>(option("--port"));
  const int dieInPosting = option("--die-in-posting");

  dao::Engine engine;
  platform::SystemLibrary library(folder, QLatin1String(invoice::testing::kServerSiteCode),
                                  database::MakeFormatProbe(engine));
  library.Initialize();
  database::PasswordState passwords = database::PasswordState::FromPieces(
      platform::PasswordPieces::Build(), QLatin1String(invoice::testing::kServerLoginPassword));
  platform::HeadlessPrompter prompter;
  database::OpenProtocol protocol(engine, library, prompter, passwords, folder, library.SiteCode());

  const database::CurrentPeriod period = invoice::testing::ServerPeriod();
  const double workingDate = invoice::testing::kServerWorkingDate;
  const QString siteCode = library.SiteCode();
  const QString computerName = QStringLiteral("TEST");
  platform::BusinessClock clock;
  database::FileOpeners openers(protocol, period);
  invoice::InvoiceContext ctx{protocol,    openers,  period,
                              workingDate, siteCode, computerName,
                              clock,       folder,   net::InvoicePostingRoute(folder)};
  int postings = 0;
  if (dieInPosting > 0) {
    // After the last step of a sale's route: everything of the invoice is written by then.
    ctx.route.postToSalesStatistics =
        [&, statistics = ctx.route.postToSalesStatistics](invoice::PostingStepContext& step) -> dao::Status {
      const dao::Status posted = statistics(step);
      if (++postings == dieInPosting) ::raise(SIGKILL);
      return posted;
    };
  }

  net::Scheduler scheduler;
  net::OperationRegistry registry;
  platform::QtTimerService timers;
  net::ServiceIdentity identity;
  identity.versionField = QByteArray(invoice::testing::kServerVersion).leftJustified(20, ' ');
  identity.connectionPassword = invoice::testing::kServerPassword;
  identity.siteCode = siteCode;
  identity.currentPeriodYear = QStringLiteral("2024");
  net::Counters counters;
  net::NetEnv env{scheduler, registry, timers, identity, counters, prompter, net::NetTimings{}};

  net::TransactionDispatcher dispatcher(ctx);
  net::FamilyService service(env, net::TransactionRules(), dispatcher);
  if (!service.listen(port, QHostAddress::LocalHost)) {
    std::fprintf(stderr, "cannot listen\n");
    return 1;
  }
  std::printf("PORT %u\n", static_cast<unsigned>(service.port()));
  std::fflush(stdout);
  return app.exec();
}
