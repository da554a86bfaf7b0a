/*
 * Runs a test's script of server steps against a local TCP listener. Each script call queues a
 * step and calls run(), which takes steps from the front until one has to wait. The new-connection
 * and ready-read handlers call run() again when a client or bytes arrive. Connections wait in
 * waiting_ until an Accept step takes one. Incoming bytes are reassembled into frames held in
 * unread_ until a Read step moves one into frames_.
 */
#include "support/fake_sibling_server.h"

#include <QHostAddress>

#include "net/frame.h"
#include "support/event_pump.h"

namespace si::test {

quint16 FakeSiblingServer::DefaultPort(Role role) {
  switch (role) {
    case Role::ServerMaster:
      return 21768;
    case Role::CallCycle:
      return 21741;
    case Role::Inventory:
      return 21701;
    case Role::CallCycleARDirect:
      return 21746;
    case Role::GL:
      return 21886;
  }
  // Reached only for a Role value outside the listed ones.
  return 0;
}

FakeSiblingServer::FakeSiblingServer(Role role, QByteArray versionField)
    : role_(role), version_(versionField.leftJustified(20, ' ', true)) {
  QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { onNewConnection(); });
}

FakeSiblingServer::~FakeSiblingServer() {
  server_.close();
  // Deletes the sockets never accepted and the current client, which accept detached from the
  // server.
  for (QTcpSocket* s : waiting_) delete s;
  delete client_;
}

quint16 FakeSiblingServer::listen(quint16 port) {
  return server_.listen(QHostAddress::LocalHost, port) ? server_.serverPort() : 0;
}

FakeSiblingServer& FakeSiblingServer::accept() {
  steps_.push_back({Step::Kind::Accept, {}, {}});
  run();
  return *this;
}

FakeSiblingServer& FakeSiblingServer::readFrame() {
  steps_.push_back({Step::Kind::Read, {}, {}});
  run();
  return *this;
}

FakeSiblingServer& FakeSiblingServer::reply(QByteArray text) {
  return replyRaw(net::FrameMessage(version_ + text));
}

FakeSiblingServer& FakeSiblingServer::replyBare(QByteArray body) {
  return replyRaw(net::FrameMessage(body));
}

FakeSiblingServer& FakeSiblingServer::replyRaw(QByteArray bytes) {
  steps_.push_back({Step::Kind::Send, std::move(bytes), {}});
  run();
  return *this;
}

FakeSiblingServer& FakeSiblingServer::closeClient() {
  steps_.push_back({Step::Kind::Close, {}, {}});
  run();
  return *this;
}

FakeSiblingServer& FakeSiblingServer::answer(std::function<QByteArray(const QByteArray&)> compose) {
  steps_.push_back({Step::Kind::Answer, {}, std::move(compose)});
  run();
  return *this;
}

bool FakeSiblingServer::waitDone(std::chrono::milliseconds limit) {
  return PumpUntil([this] { return scriptDone(); }, limit);
}

void FakeSiblingServer::onNewConnection() {
  while (QTcpSocket* s = server_.nextPendingConnection()) waiting_.push_back(s);
  run();
}

void FakeSiblingServer::onReadyRead() {
  if (!client_) return;
  // A partial frame stays in the reassembler until the rest of it arrives.
  for (QByteArray& body : reader_.push(client_->readAll())) unread_.push_back(std::move(body));
  run();
}

void FakeSiblingServer::run() {
  // A nested call, e.g. from a signal raised during a write, returns at once, so only the outer
  // loop consumes steps.
  if (running_) return;
  running_ = true;
  while (!steps_.empty()) {
    Step& step = steps_.front();
    bool done = true;
    switch (step.kind) {
      case Step::Kind::Accept:
        if (waiting_.empty()) {
          done = false;
          break;
        }
        // A new Accept drops the previous client and resets the reassembler and unread frames, so
        // nothing of the old connection reaches a later Read.
        delete client_;
        client_ = waiting_.front();
        waiting_.pop_front();
        client_->setParent(nullptr);
        reader_ = net::Reassembler();
        unread_.clear();
        ++accepted_;
        QObject::connect(client_, &QTcpSocket::readyRead, client_, [this] { onReadyRead(); });
        // Bytes that arrived before the readyRead connection was made may raise no further signal,
        // so they are read now.
        if (client_->bytesAvailable() > 0) {
          for (QByteArray& body : reader_.push(client_->readAll())) unread_.push_back(std::move(body));
        }
        break;
      case Step::Kind::Read:
        if (unread_.empty()) {
          done = false;
          break;
        }
        frames_.append(unread_.front());
        unread_.pop_front();
        break;
      case Step::Kind::Send:
        // Send, Answer and Close are consumed even with no client, and Answer writes nothing when
        // no frame has been read yet.
        if (client_) client_->write(step.bytes);
        break;
      case Step::Kind::Answer:
        if (client_ && !frames_.isEmpty())
          client_->write(net::FrameMessage(version_ + step.compose(frames_.back())));
        break;
      case Step::Kind::Close:
        if (client_) client_->disconnectFromHost();
        break;
    }
    // A waiting step stays at the front, so later steps never run ahead of it.
    if (!done) break;
    steps_.pop_front();
  }
  running_ = false;
}

}  // namespace si::test
