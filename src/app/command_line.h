#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// The command line of si-server: platform settings only, never business features.
namespace si::app {

struct Options {
  QString programFolder;           // the program folder; default the current directory
  QString station;                 // this computer's name; default the host name
  QString siteCode;                // the installation code; default from SystemLibrary.ini
  bool headless = false;           // no windows; message boxes logged and answered with their default button
  int portOffset = 0;              // added to every TCP port listened on or connected to
  std::optional<QDateTime> clock;  // the virtual clock's start
  bool version = false;            // print the version and end
  std::optional<QString> installPassword;  // --install-server PASSWORD
  bool defaultCalendar = false;
};

// The options, or the text of what is wrong with them.
std::variant<Options, QString> ParseCommandLine(const QStringList& arguments);

QString UsageText();

}  // namespace si::app
