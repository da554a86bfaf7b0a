#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QTextStream>

#include <cstdio>
#include <memory>
#include <variant>
#include <vector>

#include "app/command_line.h"
#include "app/server_context.h"
#include "app/signal_exit.h"
#include "app/ui/application.h"
#include "platform/open_file_limit.h"
#include "platform/station_identity.h"
#include "platform/system_library.h"
#include "startup/identity.h"
#include "startup/single_instance.h"
#include "tools/restore_moves.h"

namespace {

Q_LOGGING_CATEGORY(lcMain, "si.app")

// A second copy on the same program folder ends at once, saying so in one line.
constexpr int kAlreadyRunning = 3;
constexpr int kBadCommandLine = 2;
constexpr int kUnsettledRestore = 4;

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const auto parsed = si::app::ParseCommandLine(arguments);
  if (const QString* error = std::get_if<QString>(&parsed)) {
    std::fprintf(stderr, "%s\n\n%s", qPrintable(*error), qPrintable(si::app::UsageText()));
    return kBadCommandLine;
  }
  const si::app::Options options = std::get<si::app::Options>(parsed);
  if (options.version) {
    std::printf("%s\n", SI_VERSION_TEXT);
    return 0;
  }

  const std::unique_ptr<QCoreApplication> app = si::app::ui::MakeApplication(argc, argv, options.headless);
  QCoreApplication::setApplicationName(QStringLiteral("si-server"));
  QCoreApplication::setApplicationVersion(QStringLiteral(SI_VERSION_TEXT));

  if (!QDir().mkpath(options.programFolder)) {
    std::fprintf(stderr, "cannot use the program folder %s\n", qPrintable(options.programFolder));
    return kBadCommandLine;
  }
  si::startup::SingleInstanceGuard guard(options.programFolder);
  if (!guard.acquire()) {
    std::fprintf(stderr, "%s\n", qPrintable(guard.refusalText()));
    return kAlreadyRunning;
  }

  // A restore that did not end is finished or undone before any database file is opened; when neither
  // can be, the files are left for the operator and the server does not start.
  si::platform::SystemLibrary site(options.programFolder, options.siteCode, {});
  site.Initialize();
  const std::vector<si::tools::UnsettledRestore> unsettled =
      si::tools::SettleInterruptedRestores(options.programFolder, site.SiteCode().trimmed());
  if (!unsettled.empty()) {
    si::platform::Prompt refusal;
    refusal.text = si::tools::UnsettledRestoreText(options.programFolder, unsettled);
    refusal.title = QStringLiteral("The server cannot start");
    refusal.icon = si::platform::Icon::Critical;
    qCCritical(lcMain).noquote() << refusal.text;
    // Started from the operator's icon, the program would otherwise just not open.
    si::app::ui::ShowBeforeTheEnd(options.headless, refusal);
    return kUnsettledRestore;
  }

  // Every client holds a descriptor while connected.
  const si::platform::OpenFileLimit files = si::platform::RaiseOpenFileLimit();
  if (files.now > files.before) {
    qCInfo(lcMain) << "limit of open files raised from" << files.before << "to" << files.now;
  } else {
    qCInfo(lcMain) << "limit of open files:" << files.now;
  }

  // A fatal stop closes what the server has open before the process ends; before the server exists
  // there is nothing to close.
  si::app::ServerContext* server = nullptr;
  auto closeBeforeFatalStop = [&server] {
    if (server) server->closeBeforeFatalStop();
  };
  std::unique_ptr<si::platform::Prompter> prompter =
      si::app::ui::MakePrompter(options.headless, closeBeforeFatalStop);
  const QString computerName = si::platform::StationName(options.station);
  si::startup::CheckComputerName(computerName, *prompter);

  si::app::ServerContext context(options, std::move(prompter), computerName,
                                 QCoreApplication::applicationFilePath());
  server = &context;
  si::app::EndOnTerminationSignals([&context] { context.endProgram(0); });
  if (!context.start()) return 1;
  return QCoreApplication::exec();
}
