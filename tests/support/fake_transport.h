#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

#include "net/transport.h"

namespace si::test {

// A transport whose events the test fires: arrivals, send-complete, send progress, the peer's close
// and errors. It is the only way to withhold a send-complete. Written bytes stay queued until the
// test completes them.
class FakeTransport : public net::Transport {
 public:
  // The test's handle; it outlives the transport the connection owns.
  struct Control {
    QList<QByteArray> writes;  // every write, in order
    qint64 queued = 0;         // bytes written and not yet completed
    bool closed = false;
    bool writeFails = false;  // write() answers -1
    // false: written bytes leave at once but no send-complete is reported (a lost event).
    bool queueWrites = true;
    bool readingPaused = false;
    QByteArray held;  // arrivals while reading is paused, as the kernel would keep them
    Handlers handlers;

    // Bytes from the peer: reported at once, or held while reading is paused.
    void arrive(const QByteArray& bytes);
    // All queued bytes leave: send progress with 0 remaining (the send-complete).
    void completeSend();
    // Part of the queue leaves; remaining stays queued.
    void progress(qint64 remaining);
    void peerClose();
    void fail(const QString& error = QStringLiteral("network error"));
  };

  FakeTransport() : control_(std::make_shared<Control>()) {}
  std::shared_ptr<Control> control() const { return control_; }

  void setHandlers(Handlers handlers) override { control_->handlers = std::move(handlers); }
  qint64 write(QByteArrayView bytes) override;
  qint64 bytesToWrite() const override { return control_->queued; }
  void pauseReading() override { control_->readingPaused = true; }
  QByteArray resumeReading() override;
  void close() override;
  QString peer() const override { return QStringLiteral("fake"); }

 private:
  std::shared_ptr<Control> control_;
};

}  // namespace si::test
