#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>

#include "net/reassembler.h"
#include "support/event_pump.h"

namespace si::test {

// A sibling server a test scripts: it accepts a connection, reads a frame, answers, stays silent or
// closes, step by step as the events arrive. Stands in for the server master, the call-cycle server
// (its customer look-up and its AR-direct intake), the inventory server and the GL server.
class FakeSiblingServer {
 public:
  enum class Role { ServerMaster, CallCycle, Inventory, CallCycleARDirect, GL };
  // The production port of each role (before any port offset).
  static quint16 DefaultPort(Role role);

  FakeSiblingServer(Role role, QByteArray versionField);
  ~FakeSiblingServer();

  // Listens on 127.0.0.1 (port 0: any free port); the port, or 0 when it cannot listen.
  quint16 listen(quint16 port = 0);
  Role role() const { return role_; }

  // Script steps, run in order.
  FakeSiblingServer& accept();                    // wait for a (new) client
  FakeSiblingServer& readFrame();                 // wait for the next frame from it
  FakeSiblingServer& reply(QByteArray text);      // VersionField + text, framed
  FakeSiblingServer& replyBare(QByteArray body);  // a frame of the body alone (a refusal)
  FakeSiblingServer& replyRaw(QByteArray bytes);  // bytes as they are
  FakeSiblingServer& closeClient();               // close the client's connection
  // Answers the last frame read with what answer() returns (VersionField added).
  FakeSiblingServer& answer(std::function<QByteArray(const QByteArray& body)> compose);

  bool scriptDone() const { return steps_.empty(); }
  // Runs the event loop until the script is done (bounded).
  bool waitDone(std::chrono::milliseconds limit = kArrivalBound);
  const QList<QByteArray>& framesReceived() const { return frames_; }
  int accepted() const { return accepted_; }

 private:
  struct Step {
    enum class Kind { Accept, Read, Send, Close, Answer } kind;
    QByteArray bytes;
    std::function<QByteArray(const QByteArray&)> compose;
  };
  void run();
  void onNewConnection();
  void onReadyRead();

  Role role_;
  QByteArray version_;
  QTcpServer server_;
  QTcpSocket* client_ = nullptr;
  std::deque<QTcpSocket*> waiting_;
  net::Reassembler reader_;
  std::deque<QByteArray> unread_;
  QList<QByteArray> frames_;
  std::deque<Step> steps_;
  int accepted_ = 0;
  bool running_ = false;
};

}  // namespace si::test
