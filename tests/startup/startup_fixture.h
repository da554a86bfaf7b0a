#pragma once

#include <QDate>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "database/layouts/closing_status.h"
#include "database/openers.h"
#include "net/module_map.h"
#include "platform/business_clock.h"
#include "platform/settings_store.h"
#include "startup/password_dialog.h"
#include "startup/process_values.h"
#include "startup/startup_context.h"
#include "support/database_fixture.h"
#include "support/event_pump.h"

namespace si::test {

// Answers the password dialog from a script, in order; a dialog with no answer left is counted and
// cancelled.
class ScriptedPasswordAsker : public startup::PasswordAsker {
 public:
  void type(const QString& password) { answers_.push_back({password, false}); }
  void cancel() { answers_.push_back({QString(), true}); }
  QCoro::Task<startup::PasswordEntry> ask(startup::PasswordRequest request) override;

  const std::vector<startup::PasswordRequest>& requests() const { return requests_; }
  int unexpected() const { return unexpected_; }
  int pending() const { return static_cast<int>(answers_.size()); }

 private:
  std::deque<startup::PasswordEntry> answers_;
  std::vector<startup::PasswordRequest> requests_;
  int unexpected_ = 0;
};

// The process values of the start-up over a temporary program folder, as the server keeps them.
struct StartupFixture : DatabaseFixture {
  explicit StartupFixture(const QString& computerName = QStringLiteral("STATION"));

  // The text of every prompt shown so far.
  QStringList promptTexts() const;
  // Opens a shared file of the program folder (relative path, SiteCode added) with a login password.
  dao::Result<dao::Database> openShared(const QString& relative, const QString& login);

  platform::BusinessClock clock;
  platform::SettingsStore registry;
  database::CurrentPeriod period;
  std::unique_ptr<database::FileOpeners> openers;
  database::ClosingStatus closing;
  QDate workingDate;
  net::ModuleMap moduleMap;
  startup::ServerSettings settings;
  startup::StationIdentity identity;
  startup::StartupFlags flags;
  ScriptedPasswordAsker asker;
  std::unique_ptr<startup::StartupContext> ctx;
};

// Runs a task to its end, processing events meanwhile (bounded); nullopt when it did not end in time.
template <class T>
std::optional<T> RunTask(QCoro::Task<T> task) {
  auto result = std::make_shared<std::optional<T>>();
  auto root = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
    *out = co_await std::move(inner);
  };
  auto running = root(std::move(task), result);
  PumpUntil([&] { return result->has_value(); });
  return *result;
}

inline bool RunTask(QCoro::Task<void> task) {
  auto done = std::make_shared<bool>(false);
  auto root = [](QCoro::Task<void> inner, std::shared_ptr<bool> out) -> QCoro::Task<> {
    co_await std::move(inner);
    *out = true;
  };
  auto running = root(std::move(task), done);
  PumpUntil([&] { return *done; });
  return *done;
}

}  // namespace si::test
