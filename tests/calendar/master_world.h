#pragma once

#include <QDateTime>

#include <memory>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "calendar/calendar_fixture.h"
#include "calendar/computer_setup.h"
#include "calendar/server_master.h"
#include "net/module_map.h"
#include "platform/business_clock.h"
#include "support/net_harness.h"
#include "support/wire_client.h"

namespace si::calendar::testing {

using namespace std::chrono_literals;

// The installation the server-master tests run on: MainSI with a computer setup (password the
// harness's, location "Depot North", its own info-center at 127.0.0.1), a connection map, two
// registered work-stations and a calendar for early 2025 whose week 11 (6 to 12 March) is the second,
// closing week of period month 3. The business clock stands at 12 March 2025 06:00 until a test moves it.
class MasterWorld {
 public:
  MasterWorld();
  ~MasterWorld();

  // Loads the server master (listening on a free port).
  void load();
  // A client presenting the harness's version and password.
  std::unique_ptr<test::WireClient> client();

  // Rows written into MainSI.
  void writeSetup();
  void writeConnectionMap(const std::vector<std::pair<QString, QString>>& rows);
  void writeRegistrations(const std::vector<std::pair<QString, QString>>& rows);
  void writeCalendar();

  test::NetHarness h;
  CalendarFiles files;
  QDateTime realNow{QDate(2025, 3, 12), QTime(6, 0)};
  platform::BusinessClock clock{[this] { return realNow; }};
  ComputerSetupSettings settings;
  net::ModuleMap moduleMap;
  QDate workingDate;
  database::CurrentPeriod period;
  MasterContext ctx;
  std::unique_ptr<ServerMaster> master;
  dao::Database mainSI;

  static const std::vector<std::pair<QString, QString>>& DefaultMap();
};

// Starts `task` through the harness's scheduler and keeps its result.
template <class T>
std::shared_ptr<std::optional<T>> Start(test::NetHarness& h, std::function<QCoro::Task<T>()> make) {
  auto result = std::make_shared<std::optional<T>>();
  net::OpInfo info;
  info.what = QStringLiteral("test");
  net::spawn(
      h.scheduler, h.registry,
      [make = std::move(make), result]() -> QCoro::Task<> { *result = co_await make(); }, std::move(info));
  return result;
}

QString Pad(const QString& s, int width);

}  // namespace si::calendar::testing
