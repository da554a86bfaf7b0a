#pragma once

#include <QByteArray>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "net/reassembler.h"
#include "support/event_pump.h"

namespace si::test {

// A client of the server's sockets on 127.0.0.1, for loopback tests. It frames requests
// (LengthField, VersionField, password, command), reads replies frame by frame with its own parser,
// and can acknowledge, stay silent, cut a frame across writes or send several frames in one write.
// Every wait runs the event loop (the server lives on the same thread) and is bounded.
class WireClient {
 public:
  WireClient(QByteArray versionField, QByteArray password);
  ~WireClient();

  bool connectTo(quint16 port, std::chrono::milliseconds limit = kArrivalBound);
  bool isConnected() const;
  void close();

  // VersionField and password, each blank-padded to 20, then the command.
  QByteArray requestBody(QByteArrayView command) const;
  // The frame of a request; of a bare body.
  QByteArray requestFrame(QByteArrayView command) const;

  void send(QByteArrayView command);   // one request, one write
  void sendBody(QByteArrayView body);  // one frame of this body, one write
  void sendRaw(QByteArrayView bytes);  // the bytes as they are, one write
  // One request handed to the kernel at once, without running the event loop: the requests of several
  // clients queued so reach the server together, in one round of its loop.
  void queue(QByteArrayView command);
  // The bytes in pieces cut at the given offsets, each written and flushed on its own. With an arrival
  // probe set, each piece is also waited for on the server side before the next is written.
  void sendRaw(QByteArrayView bytes, const std::vector<qsizetype>& cuts);
  // Bytes the server has read so far (FamilyService::bytesRead), to keep pieces apart.
  void setArrivalProbe(std::function<qint64()> bytesRead) { arrivalProbe_ = std::move(bytesRead); }

  // The body of the next frame, or nullopt when none came within limit (or the server closed).
  std::optional<QByteArray> nextFrame(std::chrono::milliseconds limit = kArrivalBound);
  // The reply text of the next frame: its body without the 20-character VersionField.
  std::optional<QByteArray> nextReply(std::chrono::milliseconds limit = kArrivalBound);
  // true when no frame arrives within d (a bound, not a sleep: it returns at the first frame).
  bool expectSilence(std::chrono::milliseconds d = std::chrono::milliseconds(100));
  int framesReady() const { return static_cast<int>(frames_.size()); }

  // Sends the acknowledgement token followed by the value.
  void ack(QByteArrayView token, QByteArrayView value = {});

  // Stops taking bytes off the socket (the server's writes then queue); resume() takes them again.
  void stopReading();
  void resume();
  // true once the server has closed the connection.
  bool closedByServer() const { return closedByServer_; }
  // Waits for the server to close the connection.
  bool waitClosed(std::chrono::milliseconds limit = kArrivalBound);

 private:
  void readAvailable();
  void flush();

  QByteArray version_;
  QByteArray password_;
  std::unique_ptr<QTcpSocket> socket_;
  net::Reassembler reader_;
  std::vector<QByteArray> frames_;
  std::function<qint64()> arrivalProbe_;
  bool reading_ = true;
  bool closedByServer_ = false;
};

}  // namespace si::test
