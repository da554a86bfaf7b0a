// End to end: the built si-server under a low limit of open files (soft and hard, set in the child
// before it runs, no connection cap) is sent more idle connections than the limit allows. It must not
// spin, must say once in its log what happened, must post an invoice on a connection opened before,
// and must accept connections again once the idle ones close.

#include <gtest/gtest.h>


#include <memory>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "invoice_messages_builder.h"
#include "support/server_ports.h"
#include "support/server_process.h"
#include "support/temp_program_folder.h"
#include "support/wire_client.h"
#include "text/day_serial.h"

namespace si::invoice::testing {
namespace {

using namespace std::chrono_literals;

constexpr char kPassword[] = "limit-pw";
constexpr char kSiteCode[] = "LIM";
constexpr char kVersionField[] = "LIM" SI_VERSION_TEXT;
constexpr char kClock[] = "2024-03-05 10:00:00";
constexpr rlim_t kOpenFiles = 128;
constexpr int kIdleConnections = 300;
constexpr int kTransactionPort = 21766;
constexpr int kReportPort = 21761;

// A port offset of this test's own, below the end-to-end tests' (1000 and up), with every port of the
// server below the ephemeral range: from this process's id on, the first whose ports are free.
int PortOffset() {
  static const int offset = test::FreeServerPortOffset(100, 90);  // offsets 100 to 990
  return offset;
}

quint16 Port(int base) {
  return static_cast<quint16>(base + PortOffset());
}

// Plain sockets connected to a port, never written to: the kernel completes them whether or not the
// server accepts.
class IdleConnections {
 public:
  IdleConnections(quint16 port, int count) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        break;
      }
      fds_.push_back(fd);
    }
  }
  ~IdleConnections() { closeAll(); }
  int size() const { return static_cast<int>(fds_.size()); }
  void closeAll() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }

 private:
  std::vector<int> fds_;
};

std::unique_ptr<test::ServerProcess> StartLimited(const QString& folder) {
  const QStringList args =
      test::HeadlessServerArguments(folder, QLatin1String(kSiteCode), QStringLiteral("LIMIT"), PortOffset(),
                                    QLatin1String(kClock), QLatin1String(kPassword));
  return std::make_unique<test::ServerProcess>(QStringLiteral(SI_SERVER_PATH), args, [] {
    const rlimit limit{kOpenFiles, kOpenFiles};
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
  });
}

// Posts the invoice step by step on the client; the reply of the end step, or what went wrong.
QByteArray Post(test::WireClient& client, const TestInvoice& invoice) {
  std::vector<QByteArray> steps{RequestCommand(), HeaderCommand(invoice)};
  for (int k = 0; k < static_cast<int>(invoice.lines.size()); ++k) steps.push_back(LineCommand(invoice, k));
  steps.push_back(EndCommand());
  QByteArray reply;
  for (const QByteArray& step : steps) {
    client.send(step);
    reply = client.nextReply().value_or(QByteArrayLiteral("(no reply)"));
    if (reply.contains("Error") || reply.contains("(no reply)")) break;
  }
  return reply;
}

TEST(DescriptorLimitTest, AServerOutOfDescriptorsPausesSaysSoOncePostsForItsClientsAndRecovers) {
  test::TempProgramFolder folder;
  ASSERT_TRUE(folder.valid());
  auto server = StartLimited(folder.path());
  ASSERT_TRUE(server->waitForLog(QStringLiteral("start-up completed"))) << server->log().toStdString();
  EXPECT_EQ(server->linesWith(QStringLiteral("limit of open files: %1").arg(kOpenFiles)), 1)
      << server->log().toStdString();

  test::WireClient poster{QByteArray(kVersionField), QByteArray(kPassword)};
  ASSERT_TRUE(poster.connectTo(Port(kTransactionPort)));

  // More idle connections than the descriptors allow; none needs the password.
  IdleConnections idle(Port(kReportPort), kIdleConnections);
  ASSERT_EQ(idle.size(), kIdleConnections);
  const QString limitLine = QStringLiteral("stops accepting connections: Too many open files");
  ASSERT_TRUE(server->waitForLog(limitLine, test::kArrivalBound)) << server->log().toStdString();

  // A client that comes now waits unserved, and the server meanwhile does next to nothing.
  test::WireClient late{QByteArray(kVersionField), QByteArray("wrong")};
  ASSERT_TRUE(late.connectTo(Port(kReportPort)));
  late.send("@@GetARAgingParameter@@");
  const auto cpuBefore = server->cpuTime();
  EXPECT_TRUE(late.expectSilence(1s));
  EXPECT_LT(server->cpuTime() - cpuBefore, 300ms) << "the server spins while it cannot accept";

  // The client connected before posts an invoice.
  TestInvoice invoice = InvoiceWithLines(QStringLiteral("LIM/INV/1"), 5);
  invoice.date = text::DayNumber(QDate(2024, 3, 5));
  EXPECT_EQ(Post(poster, invoice), QByteArray("@@SendingAllInvoice-Completed@@C/SI/0000001"))
      << server->log().toStdString();

  // Once the idle connections leave, the waiting client is served and new ones are accepted.
  idle.closeAll();
  EXPECT_EQ(late.nextFrame(), QByteArray("Invalid Password !")) << server->log().toStdString();
  test::WireClient fresh{QByteArray(kVersionField), QByteArray("wrong")};
  ASSERT_TRUE(fresh.connectTo(Port(kReportPort)));
  fresh.send("@@GetARAgingParameter@@");
  EXPECT_EQ(fresh.nextFrame(), QByteArray("Invalid Password !"));
  EXPECT_TRUE(server->waitForLog(QStringLiteral("connections are accepted again"), test::kArrivalBound));

  EXPECT_EQ(server->linesWith(QStringLiteral("stops accepting connections")), 1)
      << server->log().toStdString();
  // A posting short of descriptors must not blame a missing history file (the first installation's
  // index pass may say its summary file is not there yet).
  EXPECT_EQ(server->linesWith(QStringLiteral("Could not find file")) -
                server->linesWith(QStringLiteral("no index pass over SvrSumSI")),
            0)
      << server->log().toStdString();
  EXPECT_EQ(server->stop(), 0) << server->log().toStdString();
}

}  // namespace
}  // namespace si::invoice::testing
