#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>

#include "net/net_env.h"
#include "net/reassembler.h"

class QObject;
class QTcpSocket;

// A client connection of this server to a sibling server (the server master, the call-cycle server,
// the inventory server): requests go out as request frames (VersionField, the password in 20
// characters, the command text), replies come back frame by frame. Every wait ends: on the event it
// waits for, on the connection's close or error, or at its time limit.
namespace si::net {

struct Endpoint {
  QString address;
  quint16 port = 0;
};

enum class LinkEvent {
  Sent,       // the request has left completely
  Closed,     // the peer closed the connection, or close() was called
  Failed,     // a socket error (refused, unreachable, reset ...)
  TimedOut,   // the wait's limit ran out
  NoAddress,  // the address is empty: nothing to connect to
};

struct LinkReply {
  enum class Kind {
    Text,      // a reply frame of this server's version: text is the reply after the VersionField
    Rejected,  // the peer's "Wrong Version !" or "Invalid Password !": the link is closed, the text shown
    Closed,
    Failed,
    TimedOut,
  };
  Kind kind = Kind::TimedOut;
  QByteArray text;
};

class OutgoingLink {
 public:
  // password: what the requests carry in their password field (blank-padded to 20).
  OutgoingLink(const NetEnv& env, QByteArray password);
  ~OutgoingLink();
  OutgoingLink(const OutgoingLink&) = delete;
  OutgoingLink& operator=(const OutgoingLink&) = delete;

  // Closes any earlier connection, connects, and once connected sends the request: under the send
  // watchdog (the link send period) it goes out again while it has not left, but never on top of an
  // unwritten copy. connectLimit bounds the making of the connection; a request whose bytes stop
  // leaving for the stall limit closes the link (TimedOut).
  QCoro::Task<LinkEvent> connectAndSend(Endpoint endpoint, QByteArray command,
                                        std::chrono::milliseconds connectLimit);
  // A request on the open connection, with the same resend. Frames not yet taken are dropped first.
  QCoro::Task<LinkEvent> send(QByteArray command);
  // A reply frame on the open connection: VersionField + text, no password (an acknowledgement).
  QCoro::Task<LinkEvent> sendReply(QByteArray text);
  // The next reply frame. A frame of another version is answered "Wrong Version !" and skipped.
  QCoro::Task<LinkReply> nextReply(std::chrono::milliseconds limit);

  // The password of the requests from now on.
  void setPassword(QByteArray password) { password_ = std::move(password); }

  bool isConnected() const;
  // Ends the connection; a waiting operation sees Closed. Nothing is written to the state values.
  void close();

  // SendState as the link's events write it: 0 sending, 1 sent (or socket error), 5 closed by the
  // peer, 10 the send watchdog fired.
  qint16 sendState() const { return sendState_; }
  QString errorText() const { return errorText_; }

  QByteArray requestFrame(QByteArrayView command) const;

 private:
  enum class Phase { Idle, Connecting, Connected, Closed, Failed };
  class Wait;

  Wait waitFor(std::function<bool()> ready, std::chrono::milliseconds limit);
  QCoro::Task<LinkEvent> sendWithResend(QByteArray frame);
  // What is left of the stall limit since our bytes last left.
  std::chrono::milliseconds stallLeft() const;
  QCoro::Task<LinkEvent> sendBare(QByteArray body);
  void dropSocket();
  void onConnected();
  void onBytesWritten();
  void onReadyRead();
  void onClosed();
  void onError(int error, const QString& description);
  bool write(const QByteArray& frame, bool resend);
  void wake();

  const NetEnv& env_;
  QByteArray password_;
  std::unique_ptr<QObject> context_;
  QTcpSocket* socket_ = nullptr;
  Phase phase_ = Phase::Idle;
  Reassembler reassembler_;
  std::deque<QByteArray> frames_;
  qint16 sendState_ = 0;
  qint16 seenSendState_ = 0;  // SendState as the last wait saw it when it was released
  QString errorText_;
  std::unique_ptr<platform::Timer> watchdog_;
  std::unique_ptr<platform::Timer> limit_;
  bool timedOut_ = false;
  std::chrono::steady_clock::time_point lastProgress_;
  std::coroutine_handle<> waiting_;
  std::function<bool()> ready_;
};

}  // namespace si::net
