/*
 * Implements the fake transport's calls over a shared Control that the test drives: writes are
 * recorded and counted as queued, and the Control's methods fire the handlers the connection set.
 */
#include "support/fake_transport.h"

#include <utility>

namespace si::test {

qint64 FakeTransport::write(QByteArrayView bytes) {
  // A write that fails or comes after close is not recorded.
  if (control_->closed || control_->writeFails) return -1;
  control_->writes.append(bytes.toByteArray());
  if (control_->queueWrites) control_->queued += bytes.size();
  return bytes.size();
}

QByteArray FakeTransport::resumeReading() {
  control_->readingPaused = false;
  // Held bytes go back to the caller rather than to the arrived handler, and the buffer is left
  // empty.
  return std::exchange(control_->held, {});
}

void FakeTransport::close() {
  control_->closed = true;
  // With the handlers cleared, later arrivals, progress, closes and failures reach nothing.
  control_->handlers = {};
}

void FakeTransport::Control::arrive(const QByteArray& bytes) {
  if (readingPaused) {
    held += bytes;
    return;
  }
  if (auto h = handlers.arrived) h(bytes);
}

void FakeTransport::Control::completeSend() {
  progress(0);
}

void FakeTransport::Control::progress(qint64 remaining) {
  // The queue is set before the handler runs, so bytesToWrite() inside the handler already shows
  // the remaining count.
  queued = remaining;
  if (auto h = handlers.bytesWritten) h(remaining);
}

void FakeTransport::Control::peerClose() {
  if (auto h = handlers.closed) h();
}

void FakeTransport::Control::fail(const QString& error) {
  if (auto h = handlers.failed) h(error);
}

}  // namespace si::test
