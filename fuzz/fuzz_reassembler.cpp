// Feeds arbitrary byte streams, cut at arbitrary points, to the frame reassembler and the request
// checks, and checks what must hold whatever the bytes are.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/frame.h"
#include "net/reassembler.h"
#include "net/request_checks.h"

using si::net::CheckRequest;
using si::net::CheckResult;
using si::net::EmptyBody;
using si::net::kLengthFieldWidth;
using si::net::kMaxInboundBody;
using si::net::Reassembler;
using si::net::RequestIdentity;

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<QByteArray> Feed(Reassembler& r, QByteArrayView stream, const std::vector<qsizetype>& cuts) {
  std::vector<QByteArray> bodies;
  qsizetype from = 0;
  for (qsizetype cut : cuts) {
    for (QByteArray& b : r.push(stream.sliced(from, cut - from))) bodies.push_back(std::move(b));
    // Never more than one partial frame is held.
    Require(r.buffered() < kLengthFieldWidth + kMaxInboundBody);
    from = cut;
  }
  for (QByteArray& b : r.push(stream.sliced(from))) bodies.push_back(std::move(b));
  return bodies;
}

void Check(const QByteArray& body) {
  Require(body.size() <= kMaxInboundBody);
  static const QByteArray version = QByteArray("SISERVER 1.0.0").leftJustified(20, ' ');
  const RequestIdentity id{version, "Pass-5x"};
  for (EmptyBody mode : {EmptyBody::Refused, EmptyBody::Silent}) {
    const CheckResult r = CheckRequest(body, id, mode);
    if (r.kind == CheckResult::Kind::Command) {
      Require(body.size() >= 20);
      Require(r.command == body.mid(40));
    } else {
      Require(r.command.isEmpty());
    }
    if (r.kind == CheckResult::Kind::Ignored) Require(body.isEmpty() && mode == EmptyBody::Silent);
  }
  // A body framed again comes back whole.
  Reassembler again;
  const auto back = again.push(si::net::FrameMessage(body));
  Require(back.size() == 1 && back[0] == body && again.buffered() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: number of cuts; then two bytes per cut; the rest is the stream.
  const size_t cutCount = data[0] % 16;
  size_t offset = 1;
  std::vector<size_t> rawCuts;
  for (size_t i = 0; i < cutCount && offset + 1 < size; ++i, offset += 2) {
    rawCuts.push_back(static_cast<size_t>(data[offset]) << 8 | data[offset + 1]);
  }
  if (offset > size) offset = size;
  const QByteArrayView stream(reinterpret_cast<const char*>(data + offset),
                              static_cast<qsizetype>(size - offset));
  std::vector<qsizetype> cuts;
  for (size_t c : rawCuts)
    cuts.push_back(stream.isEmpty() ? 0 : static_cast<qsizetype>(c % (stream.size() + 1)));
  std::sort(cuts.begin(), cuts.end());

  Reassembler pieces;
  const auto cutBodies = Feed(pieces, stream, cuts);
  Reassembler whole;
  const auto wholeBodies = Feed(whole, stream, {});
  for (const QByteArray& b : cutBodies) Check(b);

  // Without a protocol error, how the bytes were cut changes nothing.
  if (pieces.protocolErrors() == 0 && whole.protocolErrors() == 0) {
    Require(cutBodies == wholeBodies);
    Require(pieces.buffered() == whole.buffered());
  }
  return 0;
}
