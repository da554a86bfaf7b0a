// End to end: the built si-server, installed headless on a temporary program folder, is killed with
// SIGKILL while clients post invoices over its transaction socket, and started again on the same folder.
// After every kill each invoice must be whole in the logs, the cost records and the AR card or absent from
// all three, each one whose completion arrived present under its number, and the logged numbers must run
// from 1 without gap or repeat. At the end every invoice sent again is answered with its logged number.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "crash_harness.h"
#include "support/temp_program_folder.h"
#include "text/day_serial.h"

namespace si::invoice::testing {
namespace {

constexpr int kLines = 5;
constexpr int kClients = 4;
constexpr int kPerClient = 8;
constexpr int kConfirmedBeforeKill = 6;  // per start
constexpr int kMaxKills = 3;

TEST(IntakeCrashTest, AKilledServerLeavesEveryInvoiceWholeOrAbsent) {
  test::TempProgramFolder folder;
  ASSERT_TRUE(folder.valid());
  const double day = text::DayNumber(QDate(2024, 3, 5));  // the clock's: inside the cost records' 240 days
  std::vector<TestInvoice> sent;
  std::vector<std::vector<TestInvoice>> byClient(kClients);
  for (int c = 0; c < kClients; ++c) {
    for (int i = 0; i < kPerClient; ++i) {
      TestInvoice invoice = InvoiceWithLines(QStringLiteral("C%1/INV/%2").arg(c).arg(i), kLines);
      invoice.date = day;
      sent.push_back(invoice);
      byClient[c].push_back(invoice);
    }
  }
  const QString journal = HistoryJournal(folder.path());
  std::map<QString, QByteArray> confirmed;
  std::vector<QString> faults;
  // Every client sends the invoices of its own list that pass the filter, in order.
  const auto startPosters = [&](const std::function<bool(const TestInvoice&)>& wanted) {
    CrashClients posters;
    for (const auto& invoices : byClient) {
      std::deque<TestInvoice> queue;
      std::copy_if(invoices.begin(), invoices.end(), std::back_inserter(queue), wanted);
      posters.push_back(std::make_unique<Poster>(std::move(queue)));
    }
    return posters;
  };
  const auto journalHasContent = [&] { return FileSize(journal) > 0; };

  // Killed inside a posting once a few more invoices are confirmed; killed again after the next start
  // when the kill came too late to cut a posting short. Each start sends what is not confirmed yet.
  int kills = 0;
  int cutPostings = 0;
  while (kills < kMaxKills && cutPostings == 0) {
    ServerProcess server(folder.path(), /*install=*/kills == 0);
    ASSERT_TRUE(server.waitServing()) << server.log().toStdString();
    CrashClients posters = startPosters([&](const TestInvoice& i) { return confirmed.count(i.number) == 0; });
    const std::size_t before = confirmed.size();
    const auto armed = [&] { return confirmed.size() >= before + kConfirmedBeforeKill; };
    const bool killed = Drive(posters, confirmed, server, armed, journalHasContent);
    CollectFaults(posters, faults);
    ASSERT_TRUE(killed) << "the clients finished before a posting to kill; confirmed " << confirmed.size()
                        << "\n"
                        << server.log().toStdString();
    ++kills;
    if (FileSize(journal) > 0) ++cutPostings;  // the journal kept what the kill cut short

    QTemporaryDir copy;
    ASSERT_TRUE(CopyFolder(folder.path(), copy.path()));
    const StoreContents store = ReadStore(copy.path());
    ExpectWholeOrAbsent(store, sent, confirmed, "after kill " + std::to_string(kills));
    ExpectNumbersFromOne(store.confirmNumbers, "after kill " + std::to_string(kills));
  }
  EXPECT_GE(cutPostings, 1) << "no kill in " << kills << " came inside a posting";

  // Everything sent again: the posted invoices are answered with their numbers, the others posted.
  std::map<QString, QByteArray> last;
  {
    ServerProcess server(folder.path(), /*install=*/false);
    ASSERT_TRUE(server.waitServing()) << server.log().toStdString();
    CrashClients posters = startPosters([](const TestInvoice&) { return true; });
    const auto never = [] { return false; };
    EXPECT_FALSE(Drive(posters, last, server, never, never));
    CollectFaults(posters, faults);
    EXPECT_EQ(server.stop(), 0) << server.log().toStdString();
  }
  EXPECT_EQ(last.size(), sent.size());
  for (const auto& [number, reply] : confirmed) EXPECT_EQ(last[number], reply) << number.toStdString();
  const StoreContents store = ReadStore(folder.path());
  ExpectWholeOrAbsent(store, sent, last, "after the last start");
  ExpectNumbersFromOne(store.confirmNumbers, "after the last start");
  EXPECT_EQ(store.invoices.size(), sent.size());
  EXPECT_TRUE(faults.empty()) << faults.front().toStdString() << " (" << faults.size() << " in all)";
}

}  // namespace
}  // namespace si::invoice::testing
