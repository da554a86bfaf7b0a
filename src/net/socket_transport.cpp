#include "net/socket_transport.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace si::net {

SocketTransport::SocketTransport(QTcpSocket* socket) : socket_(socket) {
  socket_->setParent(nullptr);
  // A full buffer makes the socket stop reading, so a paused connection holds at most this much here.
  socket_->setReadBufferSize(kReadBufferSize);
  QObject::connect(socket_, &QTcpSocket::readyRead, socket_, [this] {
    if (paused_) return;
    const QByteArray bytes = socket_->readAll();
    if (auto h = handlers_.arrived; h && !bytes.isEmpty()) h(bytes);
  });
  QObject::connect(socket_, &QTcpSocket::bytesWritten, socket_, [this](qint64) {
    if (auto h = handlers_.bytesWritten) h(socket_->bytesToWrite());
  });
  QObject::connect(socket_, &QTcpSocket::disconnected, socket_, [this] {
    if (auto h = handlers_.closed) h();
  });
  QObject::connect(socket_, &QTcpSocket::errorOccurred, socket_, [this](QAbstractSocket::SocketError error) {
    // The peer's close arrives as this error and then as disconnected(); the latter is the close.
    if (error == QAbstractSocket::RemoteHostClosedError) return;
    if (auto h = handlers_.failed) h(socket_->errorString());
  });
}

SocketTransport::~SocketTransport() {
  close();
}

void SocketTransport::setHandlers(Handlers handlers) {
  handlers_ = std::move(handlers);
}

qint64 SocketTransport::write(QByteArrayView bytes) {
  if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return -1;
  qint64 sent = 0;
  // With nothing queued the bytes go to the kernel at once: queuing them would cost every reply a
  // round of the event loop for write readiness. What the kernel does not take now is queued behind,
  // and an error is left to the queued write, which reports it as any other.
  if (socket_->bytesToWrite() == 0 && !bytes.isEmpty() && socket_->socketDescriptor() >= 0) {
    const ssize_t n = ::send(static_cast<int>(socket_->socketDescriptor()), bytes.data(),
                             static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == bytes.size()) {
      if (auto h = handlers_.bytesWritten) h(0);
      return n;
    }
    if (n > 0) {
      sent = n;
      bytes = bytes.sliced(n);
    }
  }
  const qint64 queued = socket_->write(bytes.data(), bytes.size());
  return queued < 0 ? -1 : sent + queued;
}

qint64 SocketTransport::bytesToWrite() const {
  return socket_ ? socket_->bytesToWrite() : 0;
}

void SocketTransport::pauseReading() {
  paused_ = true;
}

QByteArray SocketTransport::resumeReading() {
  paused_ = false;
  // Reading what waited also lets the socket read from the kernel again.
  return socket_ ? socket_->readAll() : QByteArray();
}

void SocketTransport::close() {
  handlers_ = {};
  if (!socket_) return;
  QTcpSocket* socket = socket_;
  socket_ = nullptr;
  QObject::disconnect(socket, nullptr, nullptr, nullptr);
  socket->abort();
  socket->deleteLater();
}

QString SocketTransport::peer() const {
  if (!socket_) return {};
  return socket_->peerAddress().toString() + QLatin1Char(':') + QString::number(socket_->peerPort());
}

void SocketTransport::EnableKeepAlive(QTcpSocket& socket, const NetTimings& timings) {
  socket.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  const qintptr fd = socket.socketDescriptor();
  if (fd < 0) return;
  const int idle = timings.keepAliveIdleSeconds;
  const int interval = timings.keepAliveIntervalSeconds;
  const int probes = timings.keepAliveProbes;
  // A failure leaves the system's keep-alive defaults, which still end a dead connection.
  (void)::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  (void)::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  (void)::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

}  // namespace si::net
