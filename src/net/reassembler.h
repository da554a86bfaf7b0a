#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

#include "net/frame.h"

namespace si::net {

// Puts the frames of one connection together, whatever way the bytes arrive: several frames in one
// arrival all come out in order, a partial frame waits for the rest. An announcement beyond
// kMaxInboundBody (or one that is no whole number) is a protocol error: the buffer is dropped and
// arrivals are skipped until one that is by itself exactly one whole frame.
class Reassembler {
 public:
  // Bodies of the frames this arrival completes, in order.
  std::vector<QByteArray> push(QByteArrayView arrival);

  // Bytes of the frame not yet whole.
  qsizetype buffered() const { return buffer_.size(); }
  // What has come of that frame's body.
  QByteArrayView unfinishedBody() const;
  bool skipping() const { return skipping_; }
  int protocolErrors() const { return protocolErrors_; }

 private:
  QByteArray buffer_;
  qsizetype consumed_ = 0;  // bytes of buffer_ already taken as frames
  bool skipping_ = false;
  int protocolErrors_ = 0;
};

}  // namespace si::net
