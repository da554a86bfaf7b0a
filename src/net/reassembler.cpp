#include "net/reassembler.h"

namespace si::net {

namespace {

bool IsOneWholeFrame(QByteArrayView arrival) {
  if (arrival.size() < kLengthFieldWidth) return false;
  const auto n = AnnouncedLength(arrival.first(kLengthFieldWidth));
  return n && arrival.size() == kLengthFieldWidth + *n;
}

}  // namespace

std::vector<QByteArray> Reassembler::push(QByteArrayView arrival) {
  std::vector<QByteArray> bodies;
  if (arrival.isEmpty()) return bodies;
  if (skipping_) {
    if (!IsOneWholeFrame(arrival)) return bodies;
    skipping_ = false;
    bodies.emplace_back(arrival.sliced(kLengthFieldWidth).toByteArray());
    return bodies;
  }
  buffer_.append(arrival);
  for (;;) {
    const qsizetype available = buffer_.size() - consumed_;
    if (available < kLengthFieldWidth) break;
    const QByteArrayView rest = QByteArrayView(buffer_).sliced(consumed_);
    const auto n = AnnouncedLength(rest.first(kLengthFieldWidth));
    if (!n) {
      buffer_.clear();
      consumed_ = 0;
      skipping_ = true;
      ++protocolErrors_;
      return bodies;
    }
    if (available < kLengthFieldWidth + *n) break;
    bodies.emplace_back(rest.sliced(kLengthFieldWidth, *n).toByteArray());
    consumed_ += kLengthFieldWidth + *n;
  }
  // Keep only the unfinished rest, so the buffer never holds more than one partial frame.
  if (consumed_ == buffer_.size()) {
    buffer_.clear();
    consumed_ = 0;
  } else if (consumed_ > 0) {
    // A copy of its own: the rest does not keep the room of the frames taken.
    buffer_ = buffer_.sliced(consumed_);
    consumed_ = 0;
  }
  return bodies;
}

QByteArrayView Reassembler::unfinishedBody() const {
  // Between arrivals the buffer starts with the unfinished frame.
  if (buffer_.size() <= kLengthFieldWidth) return {};
  return QByteArrayView(buffer_).sliced(kLengthFieldWidth);
}

}  // namespace si::net
