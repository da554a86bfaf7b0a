/*
 * Runs one outgoing TCP connection as a chain of coroutine waits. Each public call suspends on a
 * Wait whose predicate reads the phase, the send state or the frame queue; the socket's handlers
 * change those and call wake(), which resumes the caller through the scheduler once the predicate
 * holds or the limit timer fired. As waiting_ holds a single handle, only one wait is pending at a
 * time. Requests leave through sendWithResend under the send watchdog; arrivals are cut into
 * frames by the reassembler, queued in frames_, and taken by nextReply.
 */
#include "net/outgoing_link.h"

#include <QAbstractSocket>
#include <QObject>
#include <QTcpSocket>

#include "net/frame.h"
#include "net/log.h"
#include "net/request_checks.h"
#include "platform/prompter.h"

namespace si::net {

using std::chrono::milliseconds;

// Suspends the calling operation until ready() holds, the link ends, or the limit runs out.
class OutgoingLink::Wait {
 public:
  Wait(OutgoingLink& link, std::function<bool()> ready, milliseconds limit)
      : link_(link), ready_(std::move(ready)), limit_(limit) {}

  // A predicate already true skips the suspension, and seenSendState_ is taken here as wake()
  // would take it, so the caller reads it the same way either way.
  bool await_ready() {
    link_.timedOut_ = false;
    if (!ready_()) return false;
    link_.seenSendState_ = link_.sendState_;
    return true;
  }
  void await_suspend(std::coroutine_handle<> handle) {
    link_.waiting_ = handle;
    link_.ready_ = ready_;
    // The 1 ms floor lets a limit already spent, such as a zero stallLeft(), still end the wait
    // through the limit timer.
    link_.limit_->start(std::max(limit_, milliseconds(1)));
  }
  void await_resume() { link_.limit_->stop(); }

 private:
  OutgoingLink& link_;
  std::function<bool()> ready_;
  milliseconds limit_;
};

OutgoingLink::OutgoingLink(const NetEnv& env, QByteArray password)
    : env_(env), password_(std::move(password)), context_(std::make_unique<QObject>()) {
  // Every send predicate accepts a nonzero SendState, so the watchdog's 10 releases the sender for
  // another pass.
  watchdog_ = env_.timers.make([this] {
    sendState_ = 10;
    wake();
  });
  // timedOut_ makes wake() release the waiter whatever its predicate says.
  limit_ = env_.timers.make([this] {
    limit_->stop();
    timedOut_ = true;
    wake();
  });
}

OutgoingLink::~OutgoingLink() {
  dropSocket();
}

QByteArray OutgoingLink::requestFrame(QByteArrayView command) const {
  return FrameMessage(env_.identity.versionField.leftJustified(kVersionFieldWidth, ' ', true) +
                      password_.leftJustified(kPasswordFieldWidth, ' ', true) + command.toByteArray());
}

OutgoingLink::Wait OutgoingLink::waitFor(std::function<bool()> ready, milliseconds limit) {
  return Wait(*this, std::move(ready), limit);
}

void OutgoingLink::wake() {
  if (!waiting_) return;
  // An event that leaves the predicate false, such as an arrival that completes no frame, keeps
  // the waiter suspended.
  if (!timedOut_ && !(ready_ && ready_())) return;
  // What the wait saw stands: a timer firing before the resumption runs (the watchdog after a
  // completed send) must not change it.
  watchdog_->stop();
  limit_->stop();
  seenSendState_ = sendState_;
  // Cleared before resuming, so a later wake() finds no waiter and cannot resume the same handle
  // twice.
  const std::coroutine_handle<> handle = std::exchange(waiting_, {});
  ready_ = nullptr;
  env_.scheduler.resume(handle);
}

void OutgoingLink::dropSocket() {
  watchdog_->stop();
  if (!socket_) return;
  // Handlers are cut off first, so the abort below cannot reach onClosed or onError and overwrite
  // the phase the caller sets next.
  QObject::disconnect(socket_, nullptr, context_.get(), nullptr);
  socket_->abort();
  socket_->deleteLater();
  socket_ = nullptr;
}

bool OutgoingLink::isConnected() const {
  return phase_ == Phase::Connected && socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

void OutgoingLink::close() {
  dropSocket();
  frames_.clear();
  // A failure stays Failed, so a waiter released below sees Failed rather than Closed.
  if (phase_ != Phase::Failed) phase_ = Phase::Closed;
  wake();
}

QCoro::Task<LinkEvent> OutgoingLink::connectAndSend(Endpoint endpoint, QByteArray command,
                                                    milliseconds connectLimit) {
  // Frames, the partial frame, the error text and the send state of an earlier connection are all
  // reset before this one starts.
  dropSocket();
  frames_.clear();
  reassembler_ = Reassembler();
  errorText_.clear();
  sendState_ = 0;
  const QString address = endpoint.address.trimmed();
  if (address.isEmpty()) {
    phase_ = Phase::Failed;
    errorText_ = QStringLiteral("No address to connect to");
    co_return LinkEvent::NoAddress;
  }
  socket_ = new QTcpSocket();
  QObject* ctx = context_.get();
  // Every handler hangs on context_, which is what lets dropSocket disconnect them all in one
  // call.
  QObject::connect(socket_, &QTcpSocket::connected, ctx, [this] { onConnected(); });
  QObject::connect(socket_, &QTcpSocket::bytesWritten, ctx, [this] { onBytesWritten(); });
  QObject::connect(socket_, &QTcpSocket::readyRead, ctx, [this] { onReadyRead(); });
  QObject::connect(socket_, &QTcpSocket::disconnected, ctx, [this] { onClosed(); });
  QObject::connect(socket_, &QTcpSocket::errorOccurred, ctx, [this](QAbstractSocket::SocketError error) {
    onError(error, socket_ ? socket_->errorString() : QString());
  });
  phase_ = Phase::Connecting;
  socket_->connectToHost(address, endpoint.port);
  co_await waitFor([this] { return phase_ != Phase::Connecting; }, connectLimit);
  // Still Connecting after the wait means the limit ran out; dropping the socket keeps a late
  // connect from changing the phase.
  if (phase_ == Phase::Connecting) {
    dropSocket();
    phase_ = Phase::Failed;
    errorText_ = QStringLiteral("No connection within the time limit");
    co_return LinkEvent::TimedOut;
  }
  if (phase_ != Phase::Connected) co_return phase_ == Phase::Failed ? LinkEvent::Failed : LinkEvent::Closed;
  co_return co_await sendWithResend(requestFrame(command));
}

QCoro::Task<LinkEvent> OutgoingLink::send(QByteArray command) {
  // A frame that came after the last awaited reply (a late or doubled answer) is not this request's.
  frames_.clear();
  co_return co_await sendWithResend(requestFrame(command));
}

milliseconds OutgoingLink::stallLeft() const {
  return env_.timings.stallLimit -
         std::chrono::duration_cast<milliseconds>(env_.timers.now() - lastProgress_);
}

QCoro::Task<LinkEvent> OutgoingLink::sendWithResend(QByteArray frame) {
  lastProgress_ = env_.timers.now();
  // The first pass writes; each later pass follows a release by the watchdog or the limit without
  // the bytes having left.
  for (bool resend = false;; resend = true) {
    if (phase_ != Phase::Connected) co_return phase_ == Phase::Failed ? LinkEvent::Failed : LinkEvent::Closed;
    sendState_ = 0;
    if (!write(frame, resend)) {
      close();
      co_return LinkEvent::Closed;
    }
    watchdog_->start(env_.timings.linkSendPeriod);
    // With the defaults the watchdog releases this wait every 1701 ms; a frame still queued is not
    // written again, and once 300000 ms pass with no bytes leaving, stallLeft() reaches zero and
    // the link closes TimedOut.
    co_await waitFor([this] { return sendState_ != 0 || phase_ != Phase::Connected; }, stallLeft());
    watchdog_->stop();
    if (phase_ == Phase::Failed) co_return LinkEvent::Failed;
    if (phase_ != Phase::Connected) co_return LinkEvent::Closed;
    // A socket error also sets 1, but it has already returned Failed above, so 1 here means the
    // write queue emptied.
    if (seenSendState_ == 1) co_return LinkEvent::Sent;
    // The bound runs from the last bytes that left, not from this pass: a copy that stays queued
    // wakes the loop every watchdog period without making progress.
    if (stallLeft() <= milliseconds(0)) {
      close();
      co_return LinkEvent::TimedOut;
    }
  }
}

QCoro::Task<LinkEvent> OutgoingLink::sendReply(QByteArray text) {
  co_return co_await sendBare(env_.identity.versionField + text);
}

// One write and one wait, with no watchdog: only the write queue emptying, the phase changing or
// the stall limit ends it.
QCoro::Task<LinkEvent> OutgoingLink::sendBare(QByteArray body) {
  if (phase_ != Phase::Connected) co_return LinkEvent::Closed;
  sendState_ = 0;
  if (!write(FrameMessage(body), false)) {
    close();
    co_return LinkEvent::Closed;
  }
  co_await waitFor([this] { return sendState_ != 0 || phase_ != Phase::Connected; }, env_.timings.stallLimit);
  if (phase_ == Phase::Failed) co_return LinkEvent::Failed;
  if (phase_ != Phase::Connected) co_return LinkEvent::Closed;
  // Anything but 1 here means the stall limit ran out with bytes still queued.
  co_return seenSendState_ == 1 ? LinkEvent::Sent : LinkEvent::TimedOut;
}

QCoro::Task<LinkReply> OutgoingLink::nextReply(milliseconds limit) {
  // A single deadline for the whole call, so skipped frames and empty wakes do not lengthen the
  // limit.
  const auto deadline = env_.timers.now() + limit;
  for (;;) {
    if (frames_.empty()) {
      // Frames already queued are handed out before a close or failure is reported, since onClosed
      // drains the socket first.
      if (phase_ == Phase::Failed) co_return LinkReply{LinkReply::Kind::Failed, {}};
      if (phase_ != Phase::Connected) co_return LinkReply{LinkReply::Kind::Closed, {}};
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - env_.timers.now());
      if (left <= milliseconds(0)) co_return LinkReply{LinkReply::Kind::TimedOut, {}};
      co_await waitFor([this] { return !frames_.empty() || phase_ != Phase::Connected; }, left);
      if (frames_.empty()) {
        if (timedOut_) co_return LinkReply{LinkReply::Kind::TimedOut, {}};
        // No frame and no timeout means the phase changed; the next pass returns Closed or Failed.
        continue;
      }
    }
    QByteArray body = std::move(frames_.front());
    frames_.pop_front();
    // A rejection closes the link and shows the peer's own text as an information prompt.
    if (body == kWrongVersion || body == kInvalidPassword) {
      close();
      platform::Prompt prompt;
      prompt.text = QString::fromLatin1(body);
      prompt.icon = platform::Icon::Information;
      env_.prompter.notify(prompt);
      co_return LinkReply{LinkReply::Kind::Rejected, body};
    }
    // Compared without blank padding and case, so "v1  " and "V1" count as the same version.
    if (TrimBlanks(body.left(kVersionFieldWidth)).toByteArray().toUpper() !=
        TrimBlanks(env_.identity.versionField).toByteArray().toUpper()) {
      qCInfo(lcNet) << "outgoing link: reply of another version";
      (void)co_await sendBare(kWrongVersion.toByteArray());
      continue;
    }
    co_return LinkReply{LinkReply::Kind::Text, body.mid(kVersionFieldWidth)};
  }
}

bool OutgoingLink::write(const QByteArray& frame, bool resend) {
  if (!socket_) return false;
  // A copy still queued would be joined to the new one; peers cannot split joined frames.
  if (resend && socket_->bytesToWrite() > 0) return true;
  return socket_->write(frame) >= 0;
}

void OutgoingLink::onConnected() {
  phase_ = Phase::Connected;
  wake();
}

void OutgoingLink::onBytesWritten() {
  // Every written chunk counts as progress toward the stall limit, even while more bytes stay
  // queued.
  lastProgress_ = env_.timers.now();
  if (socket_ && socket_->bytesToWrite() == 0) {
    sendState_ = 1;
    wake();
  }
}

void OutgoingLink::onReadyRead() {
  if (!socket_) return;
  for (QByteArray& body : reassembler_.push(socket_->readAll())) frames_.push_back(std::move(body));
  wake();
}

void OutgoingLink::onClosed() {
  // After close() or an error the event is ignored, so Failed is never turned into Closed.
  if (phase_ == Phase::Closed || phase_ == Phase::Failed) return;
  if (socket_) {
    // Unread bytes are reassembled before the phase changes, so a reply sent just before the peer
    // closed still reaches nextReply.
    for (QByteArray& body : reassembler_.push(socket_->readAll())) frames_.push_back(std::move(body));
  }
  phase_ = Phase::Closed;
  sendState_ = 5;
  wake();
}

void OutgoingLink::onError(int error, const QString& description) {
  // The peer closing is treated as a close, not as a failure.
  if (error == QAbstractSocket::RemoteHostClosedError) {
    onClosed();
    return;
  }
  if (phase_ == Phase::Closed || phase_ == Phase::Failed) return;
  qCInfo(lcNet) << "outgoing link error:" << description;
  phase_ = Phase::Failed;
  // SendState 1 releases a send wait; callers tell it from a completed send by the Failed phase.
  sendState_ = 1;
  errorText_ = description;
  wake();
}

}  // namespace si::net
