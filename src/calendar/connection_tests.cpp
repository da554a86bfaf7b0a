/*
 * Runs the setup window's two connection tests as coroutines that share the running_ flag; a
 * request made while one runs returns nullopt at once. pingInfoCenter only opens a TCP connection
 * through ConnectProbe, an awaitable that races the socket's connected and error signals against a
 * single-shot timer. testModule sends a token and password over an OutgoingLink and maps the reply
 * to a short status text. Both shift their ports by portOffset_.
 */
#include "calendar/connection_tests.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <coroutine>
#include <memory>

#include "calendar/log.h"
#include "net/outgoing_link.h"

namespace si::calendar {

namespace {

// Resumes its waiter once the socket connected (true), failed or the limit ran out (false). Copies
// share one probe.
class ConnectProbe {
 public:
  // The lambdas capture the raw State pointer; ~State disconnects them before the socket and timer
  // are destroyed.
  ConnectProbe(const QString& address, quint16 port, std::chrono::milliseconds limit)
      : state_(std::make_shared<State>()) {
    State* state = state_.get();
    state->timer.setSingleShot(true);
    QObject::connect(&state->socket, &QTcpSocket::connected, [state] { state->finish(true); });
    QObject::connect(&state->socket, &QTcpSocket::errorOccurred,
                     [state](QAbstractSocket::SocketError) { state->finish(false); });
    QObject::connect(&state->timer, &QTimer::timeout, [state] { state->finish(false); });
    // The timer starts before connectToHost, so the limit counts from before the attempt begins.
    state->timer.start(limit);
    state->socket.connectToHost(address, port);
  }

  // A result that arrived before co_await, such as an immediate error, skips the suspension.
  bool await_ready() const { return state_->result.has_value(); }
  void await_suspend(std::coroutine_handle<> waiter) { state_->waiter = waiter; }
  bool await_resume() const { return state_->result.value_or(false); }

 private:
  struct State {
    QTcpSocket socket;
    QTimer timer;
    std::optional<bool> result;
    std::coroutine_handle<> waiter;
    ~State() {
      // Disconnecting first means no signal raised by abort reaches a lambda of a State being
      // destroyed.
      socket.disconnect();
      timer.disconnect();
      socket.abort();
    }
    void finish(bool connected) {
      // Only the first of connected, error or timeout counts; later signals are ignored.
      if (result) return;
      result = connected;
      timer.stop();
      if (waiter) {
        const auto resume = std::exchange(waiter, {});
        // Resume from the event loop, not from inside the socket's signal.
        QTimer::singleShot(0, &timer, [resume] { resume.resume(); });
      }
    }
  };
  std::shared_ptr<State> state_;
};

QByteArray Latin1(const QString& text) {
  return text.toLatin1();
}

}  // namespace

ConnectionTests::ConnectionTests(const net::NetEnv& env, int portOffset)
    : env_(env), portOffset_(portOffset) {}

QCoro::Task<std::optional<QString>> ConnectionTests::pingInfoCenter(QString address) {
  if (running_) co_return std::nullopt;
  running_ = true;
  // Done clears running_ on every co_return after this point.
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{running_};
  const QString host = address.trimmed();
  bool connected = false;
  // A blank address reports "Bad TCP/IP" without any attempt.
  if (!host.isEmpty()) {
    connected =
        co_await ConnectProbe(host, static_cast<quint16>(kInfoCenterProbePort + portOffset_), kProbeLimit);
  }
  co_return connected ? QStringLiteral("Good TCP/IP") : QStringLiteral("Bad TCP/IP");
}

QCoro::Task<std::optional<QString>> ConnectionTests::testModule(int module, QString address,
                                                                QString password) {
  // A module outside 0..11 gets nullopt, the same answer as a busy test.
  if (running_ || module < 0 || module >= static_cast<int>(kModuleTestPorts.size())) co_return std::nullopt;
  running_ = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{running_};
  const QString bad = QStringLiteral("Bad ?");
  // The password field carries the row's password as typed; the text after the token, trimmed.
  net::OutgoingLink link(env_, Latin1(password));
  const auto started = env_.timers.now();
  const net::Endpoint endpoint{
      address.trimmed(), static_cast<quint16>(kModuleTestPorts[static_cast<size_t>(module)] + portOffset_)};
  const net::LinkEvent sent = co_await link.connectAndSend(
      endpoint, QByteArrayLiteral("@@TESTTCPIP@@") + Latin1(password.trimmed()), kModuleTestLimit);
  if (sent != net::LinkEvent::Sent) co_return bad;
  // The limit runs until a whole reply has arrived.
  const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(env_.timers.now() - started);
  // The time spent connecting and sending is deducted from the reply's limit. If sending took 2500
  // ms of the 6000 ms, the reply gets 3500 ms. The 1 ms floor keeps a spent limit from becoming
  // zero or negative.
  const net::LinkReply reply =
      co_await link.nextReply(std::max(kModuleTestLimit - used, std::chrono::milliseconds(1)));
  link.close();
  // Any Text reply other than "@@OK@@" reads as a password problem. A Rejected reply counts as one
  // only with the exact text "Invalid Password !". Every other kind is "Bad ?".
  switch (reply.kind) {
    case net::LinkReply::Kind::Text:
      co_return reply.text == "@@OK@@" ? QStringLiteral("Good") : QStringLiteral("PWD ?");
    case net::LinkReply::Kind::Rejected:
      co_return reply.text == "Invalid Password !" ? QStringLiteral("PWD ?") : bad;
    default:
      co_return bad;
  }
}

}  // namespace si::calendar
