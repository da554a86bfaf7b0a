#pragma once

#include <QPointer>
#include <QTcpSocket>

#include "net/net_timings.h"
#include "net/transport.h"

namespace si::net {

class SocketTransport : public Transport {
 public:
  // What the socket buffers at most before it stops reading from the kernel.
  static constexpr qint64 kReadBufferSize = 64 * 1024;

  // Takes the socket over (it is deleted later, never inside one of its own signals).
  explicit SocketTransport(QTcpSocket* socket);
  ~SocketTransport() override;

  void setHandlers(Handlers handlers) override;
  qint64 write(QByteArrayView bytes) override;
  qint64 bytesToWrite() const override;
  void pauseReading() override;
  QByteArray resumeReading() override;
  void close() override;
  QString peer() const override;

  // TCP keep-alive with the idle time, probe interval and probe count of the timings.
  static void EnableKeepAlive(QTcpSocket& socket, const NetTimings& timings);

 private:
  QPointer<QTcpSocket> socket_;
  Handlers handlers_;
  bool paused_ = false;
};

}  // namespace si::net
