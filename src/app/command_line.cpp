/*
 * Parses si-server's command line into Options with one QCommandLineParser, built on first use and
 * shared with the usage text, so the help and the parsing describe the same options.
 * ParseCommandLine returns either the filled Options or the text of the first problem it finds: a
 * parser error, a positional argument, a port offset outside 0 to 40000, or a clock that does not
 * match its format.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QDir>

namespace si::app {

namespace {

QCommandLineParser& Parser() {
  // The lambda runs once, on the first call, and the heap parser is never deleted, so the returned
  // reference stays valid until the process ends.
  static QCommandLineParser& parser = *[] {
    auto* made = new QCommandLineParser;
    QCommandLineParser& p = *made;
    p.setApplicationDescription(QStringLiteral("Sales-invoice server"));
    p.addOptions({
        {QStringLiteral("program-folder"),
         QStringLiteral("The program folder (default: the current directory)."), QStringLiteral("DIR")},
        {QStringLiteral("station"),
         QStringLiteral("This computer's name, at most 7 characters (default: the host name)."),
         QStringLiteral("NAME")},
        {QStringLiteral("site-code"),
         QStringLiteral("The installation code (default: from SystemLibrary.ini)."), QStringLiteral("CODE")},
        {QStringLiteral("headless"),
         QStringLiteral("No windows; message boxes are logged and answered with their "
                        "default button.")},
        {QStringLiteral("port-offset"),
         QStringLiteral("Add N to every TCP port listened on or connected to."), QStringLiteral("N")},
        {QStringLiteral("clock"), QStringLiteral("Start the virtual clock at this time."),
         QStringLiteral("yyyy-MM-dd HH:mm:ss")},
        {QStringLiteral("version"), QStringLiteral("Print the version and end.")},
        {QStringLiteral("install-server"),
         QStringLiteral(
             "In a program folder without settings: install this station as server with this login "
             "password, as its own info-center on 127.0.0.1. Otherwise: the login password."),
         QStringLiteral("PASSWORD")},
        {QStringLiteral("default-calendar"),
         QStringLiteral(
             "As its own info-center without a calendar for the current year: make a default one.")},
    });
    return made;
  }();
  return parser;
}

}  // namespace

std::variant<Options, QString> ParseCommandLine(const QStringList& arguments) {
  QCommandLineParser& parser = Parser();
  // An unknown option or an option missing its value ends the parse here with the parser's own
  // message.
  if (!parser.parse(arguments)) return parser.errorText();
  // Only the first stray argument is named. For example, "si-server extra more" reports
  // "unexpected argument: extra", because the parser takes the first argument as the program name.
  if (!parser.positionalArguments().isEmpty()) {
    return QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
  }
  Options options;
  options.version = parser.isSet(QStringLiteral("version"));
  // A relative folder is made absolute against the current directory. For example, "data" given
  // while running in /srv becomes /srv/data.
  options.programFolder = parser.isSet(QStringLiteral("program-folder"))
                              ? QDir(parser.value(QStringLiteral("program-folder"))).absolutePath()
                              : QDir::currentPath();
  // Empty when not given; the defaults named in the help are left to the caller.
  options.station = parser.value(QStringLiteral("station"));
  options.siteCode = parser.value(QStringLiteral("site-code"));
  options.headless = parser.isSet(QStringLiteral("headless"));
  if (parser.isSet(QStringLiteral("port-offset"))) {
    bool ok = false;
    // toInt fails on anything but a whole number, so "12a" is refused; the bounds also refuse a
    // negative offset.
    options.portOffset = parser.value(QStringLiteral("port-offset")).toInt(&ok);
    if (!ok || options.portOffset < 0 || options.portOffset > 40000) {
      return QStringLiteral("--port-offset needs a number from 0 to 40000");
    }
  }
  if (parser.isSet(QStringLiteral("clock"))) {
    const QDateTime start =
        QDateTime::fromString(parser.value(QStringLiteral("clock")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A text that does not match the whole format, such as one without its time part, gives an
    // invalid QDateTime and is refused.
    if (!start.isValid()) return QStringLiteral("--clock needs a time as \"yyyy-MM-dd HH:mm:ss\"");
    options.clock = start;
  }
  if (parser.isSet(QStringLiteral("install-server"))) {
    // Surrounding spaces are trimmed; an empty value still sets installPassword, to an empty
    // string.
    options.installPassword = parser.value(QStringLiteral("install-server")).trimmed();
  }
  options.defaultCalendar = parser.isSet(QStringLiteral("default-calendar"));
  return options;
}

QString UsageText() {
  // Built from the same parser as ParseCommandLine, so it lists exactly the options above.
  return Parser().helpText();
}

}  // namespace si::app
