/*
 * Acts as a server client over loopback TCP. Requests are built from VersionField and password,
 * each padded or cut to 20 bytes, followed by the command, framed and written to the socket.
 * Incoming bytes pass through a Reassembler into a queue of frame bodies that nextFrame() pops.
 * Every wait goes through PumpUntil, so the server's slots run on this thread while the client
 * waits.
 */
#include "support/wire_client.h"

#include <QHostAddress>

#include "net/frame.h"
#include "support/event_pump.h"

namespace si::test {

WireClient::WireClient(QByteArray versionField, QByteArray password)
    : version_(std::move(versionField)),
      password_(std::move(password)),
      socket_(std::make_unique<QTcpSocket>()) {
  QObject::connect(socket_.get(), &QTcpSocket::readyRead, socket_.get(), [this] { readAvailable(); });
  QObject::connect(socket_.get(), &QTcpSocket::disconnected, socket_.get(),
                   [this] { closedByServer_ = true; });
}

WireClient::~WireClient() {
  close();
}

bool WireClient::connectTo(quint16 port, std::chrono::milliseconds limit) {
  socket_->connectToHost(QHostAddress::LocalHost, port);
  return PumpUntil([this] { return socket_->state() == QAbstractSocket::ConnectedState; }, limit);
}

bool WireClient::isConnected() const {
  return socket_->state() == QAbstractSocket::ConnectedState;
}

void WireClient::close() {
  if (!socket_) return;
  // Dropping the connections before abort() keeps its signals from reaching lambdas that capture
  // this while the client is being destroyed.
  QObject::disconnect(socket_.get(), nullptr, nullptr, nullptr);
  socket_->abort();
}

QByteArray WireClient::requestBody(QByteArrayView command) const {
  // leftJustified with truncate both pads and cuts: "SISERVER 1.0.0" gains six blanks, and a
  // 25-byte field loses its last five bytes.
  return version_.leftJustified(20, ' ', true) + password_.leftJustified(20, ' ', true) +
         command.toByteArray();
}

QByteArray WireClient::requestFrame(QByteArrayView command) const {
  return net::FrameMessage(requestBody(command));
}

void WireClient::send(QByteArrayView command) {
  sendRaw(requestFrame(command));
}

void WireClient::queue(QByteArrayView command) {
  const QByteArray frame = requestFrame(command);
  socket_->write(frame.data(), frame.size());
  socket_->flush();
}

void WireClient::sendBody(QByteArrayView body) {
  sendRaw(net::FrameMessage(body));
}

void WireClient::sendRaw(QByteArrayView bytes) {
  socket_->write(bytes.data(), bytes.size());
  flush();
}

void WireClient::sendRaw(QByteArrayView bytes, const std::vector<qsizetype>& cuts) {
  qsizetype from = 0;
  // The total size is added as a last cut so the tail is sent. Clamping turns cuts out of order or
  // out of range into empty pieces that are skipped. For example, size 10 with cuts {4, 2, 15}
  // sends [0,4) and [4,10).
  std::vector<qsizetype> ends = cuts;
  ends.push_back(bytes.size());
  for (qsizetype end : ends) {
    end = std::clamp(end, from, bytes.size());
    if (end == from) continue;
    const qint64 before = arrivalProbe_ ? arrivalProbe_() : 0;
    sendRaw(bytes.sliced(from, end - from));
    if (arrivalProbe_) {
      // The count is read before writing, so reaching before plus the piece length means the
      // server has taken this whole piece.
      const qint64 expected = before + (end - from);
      PumpUntil([&] { return arrivalProbe_() >= expected; });
    }
    from = end;
  }
}

void WireClient::flush() {
  // Also returns when the connection drops, since queued bytes would then never leave.
  PumpUntil([this] { return socket_->bytesToWrite() == 0 || !isConnected(); });
}

void WireClient::readAvailable() {
  // While stopped, bytes stay in the socket; resume() reads them.
  if (!reading_) return;
  for (QByteArray& body : reader_.push(socket_->readAll())) frames_.push_back(std::move(body));
}

std::optional<QByteArray> WireClient::nextFrame(std::chrono::milliseconds limit) {
  // A server close ends the wait early, but frames already queued are still handed out first.
  PumpUntil([this] { return !frames_.empty() || closedByServer_; }, limit);
  if (frames_.empty()) return std::nullopt;
  QByteArray body = std::move(frames_.front());
  frames_.erase(frames_.begin());
  return body;
}

std::optional<QByteArray> WireClient::nextReply(std::chrono::milliseconds limit) {
  auto body = nextFrame(limit);
  if (!body) return std::nullopt;
  // A body shorter than 20 bytes gives an empty reply.
  return body->mid(20);
}

bool WireClient::expectSilence(std::chrono::milliseconds d) {
  return !PumpUntil([this] { return !frames_.empty(); }, d);
}

void WireClient::ack(QByteArrayView token, QByteArrayView value) {
  send(token.toByteArray() + value.toByteArray());
}

void WireClient::stopReading() {
  reading_ = false;
  // A 1-byte read buffer stops Qt taking more off the kernel, so the server's writes back up. Size
  // 0 restores the unlimited buffer.
  socket_->setReadBufferSize(1);
}

void WireClient::resume() {
  reading_ = true;
  socket_->setReadBufferSize(0);
  // Bytes buffered while stopped may bring no new readyRead, so they are read here.
  readAvailable();
}

bool WireClient::waitClosed(std::chrono::milliseconds limit) {
  return PumpUntil([this] { return closedByServer_; }, limit);
}

}  // namespace si::test
