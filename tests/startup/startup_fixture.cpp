/*
 * Builds the start-up test fixture on a database fixture with site code ABC. The constructor makes
 * a fixed clock, a settings store in the temporary folder, file openers and a station identity,
 * then builds a StartupContext from them, so every field it takes is ready first.
 */
#include "startup_fixture.h"

#include "dao/workspace.h"

namespace si::test {

// Records each request, then hands out the oldest scripted answer; with none left it counts the
// call in unexpected_ and answers cancelled.
QCoro::Task<startup::PasswordEntry> ScriptedPasswordAsker::ask(startup::PasswordRequest request) {
  requests_.push_back(request);
  if (answers_.empty()) {
    ++unexpected_;
    co_return startup::PasswordEntry{QString(), true};
  }
  const startup::PasswordEntry entry = answers_.front();
  answers_.pop_front();
  co_return entry;
}

StartupFixture::StartupFixture(const QString& computerName)
    : DatabaseFixture(QString(), QStringLiteral("ABC")),
      clock([] { return QDateTime(QDate(2026, 3, 11), QTime(9, 0)); }),
      registry(folder.path()) {
  openers = std::make_unique<database::FileOpeners>(*protocol, period);
  identity.ComputerName = computerName;
  identity.SiteCode = library.SiteCode();
  identity.VersionField = QStringLiteral("ABC1.0.0").leftJustified(20);
  ctx = std::make_unique<startup::StartupContext>(
      startup::StartupContext{prompter, registry, clock, *protocol, *openers, period, closing, workingDate,
                              moduleMap, settings, identity, flags});
}

QStringList StartupFixture::promptTexts() const {
  QStringList texts;
  for (const platform::Prompt& prompt : prompter.shown()) texts << prompt.text;
  return texts;
}

dao::Result<dao::Database> StartupFixture::openShared(const QString& relative, const QString& login) {
  const QString path = folder.file(relative + QStringLiteral(".ABC"));
  (void)protocol->BeginDataFileGuard(path, database::FileMode::Shared);
  // The password puts the login on both sides of the mid-file password.
  const QString password = login + passwords.midFilePassword + login;
  return engine.defaultWorkspace().openDatabase(path, dao::OpenMode::Shared, password);
}

}  // namespace si::test
