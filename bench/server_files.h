#pragma once

// A benchmark server's files: the program folder's site library, passwords and open protocol, and the
// openers over the current period, with working date 6 March 2024 (day 45357).

#include <QDir>
#include <QFile>
#include <QString>

#include "dao/engine.h"
#include "database/current_period.h"
#include "database/open_protocol.h"
#include "database/openers.h"
#include "database/password_state.h"
#include "platform/headless_prompter.h"
#include "schema/layout_upgrades.h"
#include "site_library.h"

namespace si::bench {

struct ServerFiles {
  explicit ServerFiles(const QString& folder)
      : library(folder, engine),
        passwords(
            database::PasswordState::FromPieces(platform::PasswordPieces::Build(), QStringLiteral("pw"))),
        protocol(engine, library, prompter, passwords, folder, library.SiteCode()),
        siteCode(library.SiteCode()),
        openers(protocol, period) {
    // As the server is wired: each table a request writes is kept at the current layout.
    schema::SetLayoutUpgrades(openers.layouts());
  }

  dao::Engine engine;
  SiteLibrary library;
  database::PasswordState passwords;
  platform::HeadlessPrompter prompter;
  database::OpenProtocol protocol;
  database::CurrentPeriod period;
  double workingDate = 45357;
  QString siteCode;
  database::FileOpeners openers;
};

// Copies a server's SvrSumSI and history file of 2024 (site "BEN") into another program folder, over
// any copies there; taken while the server is idle.
inline void CopyServerFiles(const QString& fromFolder, const QString& toFolder) {
  QDir().mkpath(QDir(toFolder).filePath(QStringLiteral("SvrSI")));
  for (const QString& file : {QStringLiteral("SvrSumSI.BEN"), QStringLiteral("SvTrnSI2024.BEN")}) {
    const QString name = QStringLiteral("SvrSI/") + file;
    QFile::remove(QDir(toFolder).filePath(name));
    QFile::copy(QDir(fromFolder).filePath(name), QDir(toFolder).filePath(name));
  }
}

}  // namespace si::bench
