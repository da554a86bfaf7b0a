#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// The byte stream under a connection: a TCP socket in production, a scripted double in tests (the
// only way to withhold a send-complete).
namespace si::net {

class Transport {
 public:
  struct Handlers {
    std::function<void(QByteArray)> arrived;             // bytes read
    std::function<void(qint64 remaining)> bytesWritten;  // some bytes left; remaining still queued
    std::function<void()> closed;                        // the peer closed
    std::function<void(QString)> failed;                 // a socket error
  };

  virtual ~Transport() = default;
  virtual void setHandlers(Handlers handlers) = 0;
  // Sends or queues the bytes; -1 when the connection is gone. When they all leave at once,
  // bytesWritten(0) runs before this returns.
  virtual qint64 write(QByteArrayView bytes) = 0;
  virtual qint64 bytesToWrite() const = 0;
  // Stops taking bytes off the connection: what arrives waits in a small buffer, then in the kernel,
  // whose window holds the peer back. No arrival is reported until resumeReading().
  virtual void pauseReading() = 0;
  // Takes bytes again; returns what waited meanwhile (the caller takes it as an arrival).
  virtual QByteArray resumeReading() = 0;
  // Ends the connection at once; no handler runs afterwards.
  virtual void close() = 0;
  virtual QString peer() const = 0;
};

}  // namespace si::net
