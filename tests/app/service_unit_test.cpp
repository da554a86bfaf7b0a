/*
 * Reads the service unit file named by SI_SERVICE_UNIT_PATH and splits its single ExecStart=
 * command into words. It then checks that ParseCommandLine accepts those words as Options, with
 * headless mode on, the server's program folder and the default calendar set, and the version and
 * install-password requests off.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <variant>

#include "app/command_line.h"

namespace si::app {
namespace {

// The command of the unit's ExecStart= line, split into its words as systemd splits a plain command.
QStringList ExecStartWords(const QString& unitPath) {
  QFile unit(unitPath);
  if (!unit.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QStringList commands;
  QTextStream in(&unit);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    // mid(10) drops the ten characters of "ExecStart=". Every matching line is collected so that a
    // second one can be detected.
    if (line.startsWith(QStringLiteral("ExecStart="))) commands << line.mid(10);
  }
  // Zero or several ExecStart= lines give an empty list, which the test's first assertion reports
  // with the unit path.
  if (commands.size() != 1) return {};
  return QProcess::splitCommand(commands.first());
}

TEST(ServiceUnitTest, ExecStartIsAcceptedByTheCommandLine) {
  const QStringList words = ExecStartWords(QStringLiteral(SI_SERVICE_UNIT_PATH));
  ASSERT_FALSE(words.isEmpty()) << "one ExecStart= line in " << SI_SERVICE_UNIT_PATH;
  EXPECT_TRUE(words.first().startsWith(QLatin1Char('/'))) << words.first().toStdString();

  const auto parsed = ParseCommandLine(words);
  ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<QString>(parsed).toStdString();
  const Options& options = std::get<Options>(parsed);
  EXPECT_TRUE(options.headless);
  EXPECT_EQ(options.programFolder, QStringLiteral("/var/lib/si-server"));
  EXPECT_TRUE(options.defaultCalendar);
  EXPECT_FALSE(options.version);
  EXPECT_FALSE(options.installPassword);
}

}  // namespace
}  // namespace si::app
