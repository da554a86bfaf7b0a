#pragma once

#include <QFile>

#include <memory>
#include <utility>

#include "dao/engine.h"
#include "database/open_protocol.h"
#include "database/password_state.h"
#include "platform/scripted_prompter.h"
#include "platform/system_library.h"
#include "support/temp_program_folder.h"

namespace si::test {

// An engine, the system-library stand-in, a scripted prompter and the open protocol over a temporary
// program folder, with the start-up's password pieces and a login password. The engine options let a
// test inject file-system failures.
struct DatabaseFixture {
  explicit DatabaseFixture(const QString& loginPassword = QStringLiteral("pw"),
                           const QString& siteCode = QStringLiteral("ABC"))
      : DatabaseFixture(dao::EngineOptions{}, loginPassword, siteCode) {}

  explicit DatabaseFixture(dao::EngineOptions engineOptions,
                           const QString& loginPassword = QStringLiteral("pw"),
                           const QString& siteCode = QStringLiteral("ABC"))
      : engine(std::move(engineOptions)),
        library(folder.path(), siteCode, database::MakeFormatProbe(engine)),
        passwords(database::PasswordState::FromPieces(platform::PasswordPieces::Build(), loginPassword)) {
    library.Initialize();
    protocol = std::make_unique<database::OpenProtocol>(engine, library, prompter, passwords, folder.path(),
                                                        library.SiteCode());
  }

  TempProgramFolder folder;
  dao::Engine engine;
  platform::SystemLibrary library;
  platform::ScriptedPrompter prompter;
  database::PasswordState passwords;
  std::unique_ptr<database::OpenProtocol> protocol;
};

}  // namespace si::test
