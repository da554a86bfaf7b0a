/*
 * Tests the listener's connection limits with real loopback sockets: raw non-blocking clients, a
 * per-listener cap taken from the environment's limits, and a low RLIMIT_NOFILE that makes accept
 * fail. RawClients opens and closes client descriptors without running the server. OpenDescriptors
 * and CanOpen measure the process's descriptors through /proc/self/fd and /dev/null.
 * LowOpenFileLimit lowers the soft limit for one test and restores it in its destructor. The last
 * test reads the backlog and the caps from a settings store.
 */
#include <gtest/gtest.h>

#include <QDir>

#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/connection_limits.h"
#include "net_fixture.h"
#include "platform/settings_store.h"
#include "support/event_pump.h"
#include "support/temp_program_folder.h"
#include "support/warning_log.h"

namespace si::net::testing {
namespace {

// Loopback sockets connecting without waiting; the kernel completes them whether or not the server
// has accepted yet.
class RawClients {
 public:
  RawClients(quint16 port, int count) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      // A failing socket() stops the loop, so size() can fall short of count; the tests assert it.
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
      fds_.push_back(fd);
    }
  }
  // closeFirst(size()) closes every descriptor still held.
  ~RawClients() { closeFirst(size()); }
  int size() const { return static_cast<int>(fds_.size()); }

  // Waits (bounded, without running the server) until every connect has completed; how many did.
  int connected(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::vector<pollfd> waiting;
    // POLLOUT marks a finished connect, whether it succeeded or failed.
    for (int fd : fds_) waiting.push_back({fd, POLLOUT, 0});
    int done = 0;
    while (!waiting.empty() && std::chrono::steady_clock::now() < deadline) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      // The +1 keeps the timeout at 1 ms or more when under a millisecond is left. A timeout or a
      // poll error skips the pass, and the deadline check ends the loop.
      if (::poll(waiting.data(), waiting.size(), static_cast<int>(left.count()) + 1) <= 0) continue;
      std::vector<pollfd> still;
      for (const pollfd& p : waiting) {
        int error = 0;
        socklen_t length = sizeof error;
        // Sockets without POLLOUT are polled again. One with POLLOUT counts only when SO_ERROR is
        // zero; a failed connect is dropped without counting.
        if (!(p.revents & POLLOUT)) {
          still.push_back({p.fd, POLLOUT, 0});
        } else if (::getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
          ++done;
        }
      }
      waiting = std::move(still);
    }
    return done;
  }

  // Closes the oldest descriptors first; asking for more than are held stops once the list is
  // empty.
  void closeFirst(int n) {
    for (int i = 0; i < n && !fds_.empty(); ++i) {
      ::close(fds_.front());
      fds_.erase(fds_.begin());
    }
  }

 private:
  std::vector<int> fds_;
};

// QDir::System is needed to list entries that are neither plain files nor directories, such as
// links to sockets.
int OpenDescriptors() {
  return static_cast<int>(
      QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

// Whether n more descriptors could be opened now.
bool CanOpen(int n) {
  // Each descriptor opened here is closed before returning, so the check leaves the process's
  // count unchanged.
  std::vector<int> fds;
  for (int i = 0; i < n; ++i) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;
    fds.push_back(fd);
  }
  const bool all = static_cast<int>(fds.size()) == n;
  for (int fd : fds) ::close(fd);
  return all;
}

class ListenerLimitsTest : public NetTest {
 protected:
  ListenerLimitsTest() { track(family.service); }
  quint16 listen() {
    EXPECT_TRUE(family.service.listen(0, QHostAddress::LocalHost));
    return family.service.port();
  }
  FamilyFixture family{h, ReportRules()};
};

TEST_F(ListenerLimitsTest, HundredsOfConnectionsAtOnceAllCompleteBeforeTheServerAccepts) {
  RawClients clients(listen(), 300);
  ASSERT_EQ(clients.size(), 300);
  // The server has not run yet: only the listen backlog holds them.
  EXPECT_EQ(clients.connected(test::kArrivalBound), 300);
  EXPECT_TRUE(h.pumpUntil([&] { return family.service.clientCount() == 300; }));
}

TEST_F(ListenerLimitsTest, PastTheCapANewConnectionIsClosedAtOnceAndLogged) {
  // A cap of two connections for the listener named "report".
  h.env.limits.maxConnections = {{QStringLiteral("report"), 2}};
  test::WarningLog log;
  const quint16 port = listen();
  auto a = h.client(port);
  auto b = h.client(port);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(h.pumpUntil([&] { return family.service.clientCount() == 2; }));
  std::vector<std::unique_ptr<test::WireClient>> refused;
  for (int i = 0; i < 3; ++i) {
    refused.push_back(std::make_unique<test::WireClient>(QByteArray(test::NetHarness::kVersion),
                                                         QByteArray(test::NetHarness::kPassword)));
    ASSERT_TRUE(refused.back()->connectTo(port));
    // Each connection past the cap is closed by the server without any reply.
    EXPECT_TRUE(refused.back()->waitClosed()) << i;
  }
  EXPECT_EQ(family.service.clientCount(), 2);
  // Three refusals give one warning line, not three.
  EXPECT_EQ(log.lines().filter(QStringLiteral("connections, the most allowed")).size(), 1)
      << log.lines().join('\n').toStdString();

  a->close();
  ASSERT_TRUE(h.pumpUntil([&] { return family.service.clientCount() == 1; }));
  auto c = h.client(port);
  ASSERT_TRUE(h.pumpUntil([&] { return family.service.clientCount() == 2; }));
  // Once a slot frees and a new connection is accepted, one line reports how many were closed at
  // the cap: here 3.
  EXPECT_TRUE(log.holds({QStringLiteral("report accepts connections again; 3 were closed at the cap")}))
      << log.lines().join('\n').toStdString();
}

// The process's limit of open files set low for the test, and restored.
class LowOpenFileLimit {
 public:
  // The soft limit becomes the descriptors open now plus free; with 20 open and free 60 it is 80.
  // The hard limit is kept, so the destructor can raise the soft limit back.
  explicit LowOpenFileLimit(int free) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    const rlimit low{static_cast<rlim_t>(OpenDescriptors() + free), saved_.rlim_max};
    ok_ = ::setrlimit(RLIMIT_NOFILE, &low) == 0;
  }
  ~LowOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  bool ok() const { return ok_; }

 private:
  rlimit saved_{};
  bool ok_ = false;
};

TEST_F(ListenerLimitsTest, ShortOfDescriptorsTheListenerPausesKeepsTheReserveFreeAndResumesWhenClientsLeave) {
  test::WarningLog log;
  const quint16 port = listen();
  // listen() runs before the limit is lowered, so the listening socket is already among the
  // counted descriptors.
  LowOpenFileLimit limit(60);
  ASSERT_TRUE(limit.ok());
  // The 30 client descriptors plus one per accepted connection on the server side go past the 60
  // free, so the listener has to pause before all are accepted.
  RawClients clients(port, 30);  // 30 here, and one each on the server's side once accepted
  ASSERT_EQ(clients.size(), 30);
  ASSERT_TRUE(h.pumpUntil([&] { return family.service.acceptPaused(); }));
  h.settle();
  const int accepted = family.service.clientCount();
  EXPECT_LT(accepted, 30);
  // kPostingDescriptors more opens must still succeed while the listener is paused.
  EXPECT_TRUE(CanOpen(kPostingDescriptors)) << "the reserve was taken";
  EXPECT_EQ(log.lines().filter(QStringLiteral("stops accepting connections: Too many open files")).size(), 1)
      << log.lines().join('\n').toStdString();

  // Nothing changes while no client leaves: the listener looks again now and then, and accepts none.
  for (int i = 0; i < 10; ++i) h.advance(h.env.timings.acceptRetryMost);
  EXPECT_EQ(family.service.clientCount(), accepted);
  EXPECT_TRUE(family.service.acceptPaused());

  // Clients that leave make room: the waiting ones are accepted.
  clients.closeFirst(accepted);
  ASSERT_TRUE(h.pumpUntil([&] { return family.service.clientCount() == 0; }));
  h.advance(h.env.timings.acceptRetryMost);
  EXPECT_TRUE(h.pumpUntil([&] { return family.service.clientCount() == 30 - accepted; }));
  EXPECT_FALSE(family.service.acceptPaused());
  // The whole test logs only one stop warning.
  EXPECT_EQ(log.lines().filter(QStringLiteral("stops accepting connections")).size(), 1);
}

TEST(ConnectionLimitsTest, SettingsNameTheBacklogAndTheCapsPerListener) {
  test::TempProgramFolder folder;
  platform::SettingsStore settings(folder.path());
  // With nothing written, the backlog reads 0 and there are no caps.
  EXPECT_EQ(ReadConnectionLimits(settings).listenBacklog, 0);
  EXPECT_TRUE(ReadConnectionLimits(settings).maxConnections.empty());

  const QString root = QStringLiteral("Server");
  ASSERT_TRUE(settings.writeString(root, QString(), QStringLiteral("ListenBacklog"), QStringLiteral("512")));
  // " 40 " is read as 40, while "0" and "x" both give 0. Key suffixes map to listener names, so
  // "ServerMaster" becomes "server master".
  ASSERT_TRUE(
      settings.writeString(root, QString(), QStringLiteral("MaxConnectionsReport"), QStringLiteral(" 40 ")));
  ASSERT_TRUE(
      settings.writeString(root, QString(), QStringLiteral("MaxConnectionsInvoice"), QStringLiteral("0")));
  ASSERT_TRUE(settings.writeString(root, QString(), QStringLiteral("MaxConnectionsTransaction"),
                                   QStringLiteral("x")));
  ASSERT_TRUE(settings.writeString(root, QString(), QStringLiteral("MaxConnectionsServerMaster"),
                                   QStringLiteral("3")));
  const ConnectionLimits limits = ReadConnectionLimits(settings);
  EXPECT_EQ(ListenBacklog(limits), 512);
  EXPECT_EQ(limits.maxConnectionsOf(QStringLiteral("report")), 40);
  EXPECT_EQ(limits.maxConnectionsOf(QStringLiteral("invoice")), 0);
  EXPECT_EQ(limits.maxConnectionsOf(QStringLiteral("transaction")), 0);
  EXPECT_EQ(limits.maxConnectionsOf(QStringLiteral("server master")), 3);
  // An empty limits value yields a backlog above 50.
  EXPECT_GT(ListenBacklog({}), 50);  // the system's maximum, not Qt's 50
}

}  // namespace
}  // namespace si::net::testing
