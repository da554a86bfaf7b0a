// Loopback load client for the connection core. One run measures, over the same loopback:
//  - a report stream: one request, then N records, each acknowledged by the client before the next;
//  - a plain echo: N request-reply round trips against a bare frame echo on the same event loop.
// It prints records per second and the ratio of the stream's time per record to the echo's time per
// round trip (the goal: within 2). Usage: net_bench [records] (default 10000).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <memory>
#include <thread>

#include "net/family_service.h"
#include "net/frame.h"
#include "net/reassembler.h"
#include "net/report_dispatch.h"
#include "net/report_stream.h"
#include "net_world.h"

using namespace si;

namespace {

using bench::ReportRequestFrame;

QByteArray RecordText(int i) {
  return "@@ARReportSummary@@" + QByteArray::number(i).leftJustified(20, ' ') + QByteArray(120, 'r');
}

// Blocking reads on the client thread.
struct BlockingReader {
  QTcpSocket& socket;
  net::Reassembler reassembler;
  std::vector<QByteArray> ready;
  QByteArray next() {
    while (ready.empty()) {
      if (!socket.waitForReadyRead(10000)) return {};
      for (QByteArray& b : reassembler.push(socket.readAll())) ready.push_back(std::move(b));
    }
    QByteArray b = std::move(ready.front());
    ready.erase(ready.begin());
    return b;
  }
};

double RunStream(quint16 port, int records) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) return -1;
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  BlockingReader reader{socket, {}, {}};
  QElapsedTimer clock;
  clock.start();
  socket.write(ReportRequestFrame("@@GetAll-ARReportSummary@@" + QByteArray::number(records)));
  for (int i = 1; i <= records; ++i) {
    const QByteArray body = reader.next();
    if (body.mid(20) != RecordText(i)) return -1;
    socket.write(ReportRequestFrame("@@ARReportSummary-Accepted@@ " + QByteArray::number(i)));
    socket.flush();
  }
  if (reader.next().mid(20) != "@@EOF-ARReportSummary@@") return -1;
  return clock.nsecsElapsed() / 1e9;
}

double RunEcho(quint16 port, int roundTrips) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) return -1;
  socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  BlockingReader reader{socket, {}, {}};
  QElapsedTimer clock;
  clock.start();
  for (int i = 1; i <= roundTrips; ++i) {
    socket.write(ReportRequestFrame("@@Echo@@" + RecordText(i)));
    socket.flush();
    if (reader.next().isEmpty()) return -1;
  }
  return clock.nsecsElapsed() / 1e9;
}

// A bare echo on the server's event loop: each whole frame goes straight back.
class EchoServer {
 public:
  EchoServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto reassembler = std::make_shared<net::Reassembler>();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, reassembler] {
          for (const QByteArray& body : reassembler->push(s->readAll())) s->write(net::FrameMessage(body));
        });
      }
    });
  }
  quint16 port() const { return server_.serverPort(); }

 private:
  QTcpServer server_;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int records = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;

  platform::HeadlessPrompter prompter;
  bench::NetWorld world(prompter);
  net::ListenerSet listeners;
  // The two rows this load needs, as the report socket's table has them: the request and its records'
  // acknowledgement.
  static const std::vector<net::ReportRow> rows = {
      {27, "@@ARReportSummary-Accepted@@", net::TokenCompare::Prefix, net::ReportPrep::AckSummary, nullptr, nullptr,
       false},
      {28, "@@GetAll-ARReportSummary@@", net::TokenCompare::Prefix, net::ReportPrep::RestTrimmed,
       "SendARReportSummary", nullptr, false}};
  net::ReportDispatcher dispatcher(rows, world.identity, listeners);
  dispatcher.connectOperation("SendARReportSummary", [](net::ReportRequest r) -> QCoro::Task<> {
    net::ReportStream stream(r.conn, {net::AckField::Report, net::StreamRules::Delivered::CountIsAckNumber});
    const int n = r.argument.toInt();
    for (int i = 1; i <= n; ++i) {
      if (!co_await stream.record(RecordText(i))) co_return;
    }
    co_await stream.end("@@EOF-ARReportSummary@@");
  });
  net::FamilyService service(world.env, net::ReportRules(), dispatcher);
  if (!service.listen(0, QHostAddress::LocalHost)) return 1;
  EchoServer echo;

  double streamSeconds = -1;
  double echoSeconds = -1;
  std::thread client([&] {
    // Warm up both paths, then measure.
    RunStream(service.port(), 200);
    RunEcho(echo.port(), 200);
    streamSeconds = RunStream(service.port(), records);
    echoSeconds = RunEcho(echo.port(), records);
    QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
  });
  app.exec();
  client.join();
  service.closeAll();
  world.scheduler.drain();

  if (streamSeconds <= 0 || echoSeconds <= 0) {
    std::fprintf(stderr, "net_bench: a run failed\n");
    return 1;
  }
  std::printf("records: %d\n", records);
  std::printf("stream: %.3f s, %.0f records/s, %.1f us/record\n", streamSeconds, records / streamSeconds,
              1e6 * streamSeconds / records);
  std::printf("echo:   %.3f s, %.0f round trips/s, %.1f us/round trip\n", echoSeconds, records / echoSeconds,
              1e6 * echoSeconds / records);
  std::printf("ratio (stream per record / echo per round trip): %.2f\n", streamSeconds / echoSeconds);
  return 0;
}
