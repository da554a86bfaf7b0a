/*
 * Runs one accepted client from attach() to end(). Transport callbacks feed onArrived, which
 * absorbs bytes through the reassembler into unread_. takeFrames hands those frames to the family;
 * at a bound it runs only the immediate ones and pauses reading. Requests the family enqueues run
 * one at a time: startNext spawns each with a fresh ConnRef, and its end calls startNext and
 * takeFrames again. Waits in waits_ are resumed by runProbes or by end(). attach() must run before
 * the timers, notify_ or transport handlers are used.
 */
#include "net/connection.h"

#include <algorithm>

#include "net/errors.h"
#include "net/family_service.h"
#include "net/log.h"
#include "net/request_checks.h"

namespace si::net {

Connection::Connection(FamilyService& family, qint16 slot, quint64 generation,
                       std::unique_ptr<Transport> transport)
    : family_(family), slot_(slot), generation_(generation), transport_(std::move(transport)) {}

// The handlers capture this, so they are cleared before the close, leaving no callback that could
// reach the destroyed connection.
Connection::~Connection() {
  if (transport_) {
    transport_->setHandlers({});
    transport_->close();
  }
}

const NetEnv& Connection::env() const {
  return family_.env();
}

bool Connection::live() const {
  // Reads as not live as soon as the slot table no longer names this generation for the slot, even
  // before end() has run.
  return !ended_ && family_.slots().isLive(slot_, generation_);
}

SlotState& Connection::state() const {
  return family_.slots().state(slot_);
}

QString Connection::peer() const {
  return peer_;
}

void Connection::attach() {
  peer_ = transport_->peer();
  lastProgress_ = env().timers.now();
  watchdog_ = env().timers.make([this] {
    if (!live()) return;
    family_.rules().onWatchdog(state());
    state().changed();
  });
  stallTimer_ = env().timers.make([this] { onStallTimer(); });
  state().notify_ = [this] { runProbes(); };
  transport_->setHandlers({
      [this](QByteArray bytes) { onArrived(std::move(bytes)); },
      [this](qint64 remaining) { onBytesWritten(remaining); },
      [this] { end(EndReason::PeerClosed); },
      [this](QString error) {
        qCInfo(lcNet) << family_.rules().name << "slot" << slot_ << "socket error:" << error;
        end(EndReason::Failed);
      },
  });
}

void Connection::armWatchdog(std::chrono::milliseconds period) {
  if (watchdog_) watchdog_->start(period);
}

void Connection::disarmWatchdog() {
  if (watchdog_) watchdog_->stop();
}

bool Connection::watchdogActive() const {
  return watchdog_ && watchdog_->isActive();
}

void Connection::sendFrame(const QByteArray& frame, bool resend) {
  if (!live()) throw ConnectionGone();
  if (resend && transport_->bytesToWrite() > 0) return;
  // Remembered so that onBytesWritten counts only writes that are not resends as progress against
  // the stall limit.
  resending_ = resend;
  if (transport_->write(frame) < 0) throw ConnectionGone();
  const qint64 unread = transport_->bytesToWrite();
  load_.mostUnreadReplyBytes = std::max(load_.mostUnreadReplyBytes, unread);
  state().BytesRemaining = static_cast<qint32>(std::min<qint64>(unread, INT32_MAX));
}

qint64 Connection::bytesToWrite() const {
  return transport_ ? transport_->bytesToWrite() : 0;
}

void Connection::addWait(WaitNode* node) {
  waits_.push_back(node);
  if (node->bound == WaitBound::StallLimit) armStallTimer();
}

void Connection::removeWait(WaitNode* node) {
  waits_.erase(std::remove(waits_.begin(), waits_.end(), node), waits_.end());
}

void Connection::runProbes() {
  // A resumed coroutine can add or remove waits, so the loop walks a copy and skips any node that
  // is no longer registered.
  const auto snapshot = waits_;
  for (WaitNode* node : snapshot) {
    if (std::find(waits_.begin(), waits_.end(), node) == waits_.end()) continue;
    if (!node->probe()) continue;
    node->outcome = WaitNode::Outcome::Latched;
    removeWait(node);
    disarmWatchdog();
    env().scheduler.resume(node->handle);
  }
}

void Connection::enqueue(Request request) {
  // After end() requests are dropped. The peaks are taken after startNext, so a request that
  // starts at once is not counted as queued.
  if (ended_) return;
  queuedBytes_ += request.bytes;
  queue_.push_back(std::move(request));
  if (!running_) startNext();
  load_.mostQueuedRequests = std::max(load_.mostQueuedRequests, queuedRequests());
  load_.mostWaitingBytes = std::max(load_.mostWaitingBytes, queuedBytes_ + unreadBytes_);
}

bool Connection::countRefusal(QByteArrayView text) {
  for (auto& [kind, count] : refusals_) {
    if (kind == text) {
      ++count;
      return false;
    }
  }
  refusals_.emplace_back(text.toByteArray(), 1);
  return true;
}

void Connection::startNext() {
  // Cleared first so an early return leaves the connection idle, and enqueue, goOn or
  // onBytesWritten can start the next request later.
  running_ = false;
  // A request waits while the client has not taken the replies before it.
  if (ended_ || queue_.empty() || repliesAtBound() || family_.requestsHeld()) return;
  running_ = true;
  Request request = std::move(queue_.front());
  queue_.pop_front();
  queuedBytes_ -= request.bytes;
  // self rides in the lambdas and keeps the connection alive until the operation and its end
  // handlers finish, even after end().
  auto self = shared_from_this();
  const QString what = family_.rules().name + QStringLiteral(" slot ") + QString::number(slot_) +
                       QStringLiteral(": ") + request.what;
  OpInfo info;
  info.what = what;
  info.onError = [self, what](std::exception_ptr error) { self->family_.runErrorPath(*self, error, what); };
  // When the operation finishes, the next queued request may start, and frames held behind the
  // running one may now be handed on.
  info.onEnd = [self] {
    self->running_ = false;
    self->startNext();
    self->takeFrames();
  };
  spawn(
      env().scheduler, env().registry, [self, run = std::move(request.run)]() { return run(ConnRef(self)); },
      std::move(info));
}

void Connection::closePairedLink() {
  if (pairedLinkCloser_) pairedLinkCloser_();
}

void Connection::noteProgress() {
  lastProgress_ = env().timers.now();
  if (stallTimer_ && stallTimer_->isActive()) armStallTimer();
}

void Connection::armStallTimer() {
  const bool bounded = stallBounded();
  if (!bounded || !stallTimer_) {
    if (stallTimer_) stallTimer_->stop();
    return;
  }
  const auto limit = env().timings.stallLimit;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(env().timers.now() - lastProgress_);
  // Fires after what remains of the limit, but never sooner than 1 ms. With a 30 s limit and 12 s
  // since progress it fires in 18 s; with 31 s it fires in 1 ms.
  stallTimer_->start(std::max(limit - elapsed, std::chrono::milliseconds(1)));
}

bool Connection::stallBounded() const {
  return (held_ && !family_.requestsHeld()) ||
         std::any_of(waits_.begin(), waits_.end(),
                     [](const WaitNode* n) { return n->bound == WaitBound::StallLimit; });
}

void Connection::onStallTimer() {
  stallTimer_->stop();
  const bool bounded = stallBounded();
  if (!bounded) return;
  // Progress since the timer started moves the deadline. A firing before the full limit has passed
  // since the latest progress re-arms for the rest instead of ending.
  if (env().timers.now() - lastProgress_ < env().timings.stallLimit) {
    armStallTimer();
    return;
  }
  qCWarning(lcNet) << family_.rules().name << "slot" << slot_ << "made no progress within the stall limit";
  end(EndReason::Stalled);
}

void Connection::onArrived(QByteArray bytes) {
  if (ended_) return;
  const auto self = shared_from_this();  // the arrival may end the connection
  absorb(bytes);
  takeFrames();
}

void Connection::absorb(const QByteArray& bytes) {
  family_.noteBytesRead(bytes.size());
  family_.slots().grow(slot_);
  noteProgress();
  for (QByteArray& body : reassembler_.push(bytes)) {
    if (!checkedFrameSeen_) checkedFrameSeen_ = family_.passesChecks(body);
    unreadBytes_ += body.size();
    unread_.push_back(std::move(body));
  }
  // The version and the password lead the body: a frame whose leading fields pass may grow to the
  // largest frame before it is whole.
  const QByteArrayView begun = reassembler_.unfinishedBody();
  if (!checkedFrameSeen_ && begun.size() >= kCommandStart) {
    checkedFrameSeen_ = family_.passesChecks(begun.first(kCommandStart));
  }
  // May end this connection.
  env().unfinished->hold(*this, reassembler_.buffered(), checkedFrameSeen_, env().limits, env().timers.now());
}

bool Connection::repliesAtBound() const {
  return bytesToWrite() >= env().timings.maxUnreadReplyBytes;
}

bool Connection::atBound() const {
  return queuedRequests() >= env().timings.maxQueuedRequests || repliesAtBound() || family_.requestsHeld();
}

// Held frames count against the same number as queued requests, and their bytes count together
// with the queued commands. With a limit of 8, the eighth held frame stops reading.
bool Connection::heldAtBound() const {
  return static_cast<qsizetype>(unread_.size()) >= env().timings.maxQueuedRequests ||
         unreadBytes_ + queuedBytes_ >= env().timings.maxHeldRequestBytes;
}

void Connection::goOn() {
  if (ended_) return;
  if (!running_) startNext();
  takeFrames();
  armStallTimer();
}

void Connection::takeFrames() {
  // A frame's handling can write, and a write can report bytes sent at once: the loop below sees it.
  if (taking_) return;
  const auto self = shared_from_this();  // a frame may end the connection
  taking_ = true;
  while (!ended_) {
    if (!unread_.empty() && !atBound()) {
      family_.onFrame(*this, popFrame());
      continue;
    }
    runImmediateFrames();
    if (ended_) break;
    if (heldAtBound()) {
      if (!held_) {
        held_ = true;
        ++load_.holds;
        transport_->pauseReading();
        armStallTimer();
      }
      break;
    }
    if (!held_) break;
    held_ = false;
    armStallTimer();
    // Bytes the transport kept while paused come back here. Absorbing them can add frames, so the
    // loop runs again.
    const QByteArray waited = transport_->resumeReading();
    if (!waited.isEmpty()) absorb(waited);
  }
  taking_ = false;
}

QByteArray Connection::popFrame() {
  QByteArray body = std::move(unread_.front());
  unread_.pop_front();
  unreadBytes_ -= body.size();
  if (sorted_ > 0) --sorted_;
  return body;
}

void Connection::runImmediateFrames() {
  // sorted_ marks the front frames already found to wait. Say unread_ holds A and B, which wait,
  // then an acknowledgement C. A and B are passed over, so sorted_ becomes 2. C is then taken out
  // and handled with heldAhead_ at 2.
  while (!ended_ && sorted_ < unread_.size()) {
    const auto at = unread_.begin() + static_cast<std::ptrdiff_t>(sorted_);
    if (!family_.runsAtOnce(*at)) {
      ++sorted_;
      continue;
    }
    const QByteArray body = std::move(*at);
    unread_.erase(at);
    unreadBytes_ -= body.size();
    heldAhead_ = sorted_;
    family_.onFrame(*this, body);
    heldAhead_ = 0;
  }
  load_.mostHeldFrames = std::max(load_.mostHeldFrames, static_cast<int>(unread_.size()));
  load_.mostHeldFrameBytes = std::max(load_.mostHeldFrameBytes, unreadBytes_);
  load_.mostWaitingBytes = std::max(load_.mostWaitingBytes, queuedBytes_ + unreadBytes_);
}

void Connection::onBytesWritten(qint64 remaining) {
  if (!live()) return;
  SlotState& s = state();
  s.BytesRemaining = static_cast<qint32>(std::min<qint64>(remaining, INT32_MAX));
  if (!resending_) noteProgress();
  if (remaining == 0) s.SendState = 1;
  s.changed();
  // Fewer pending bytes may lift the reply bound, so a queued request may start and held frames
  // may move on.
  if (!running_) startNext();
  if (held_ || !unread_.empty()) takeFrames();
}

void Connection::end(EndReason reason) {
  if (ended_) return;
  // self keeps the connection alive until end() returns, whatever the calls below release.
  auto self = shared_from_this();
  // Taken before ended_ is set, since live() tests ended_. The state is written and the slot
  // released only if this generation still held it.
  const bool wasLive = live();
  ended_ = true;
  if (wasLive) {
    SlotState& s = state();
    WriteClosedValues(s);
    s.notify_ = nullptr;
    family_.slots().release(slot_);
  }
  disarmWatchdog();
  if (stallTimer_) stallTimer_->stop();
  env().unfinished->release(*this);
  closePairedLink();
  // A latched wait keeps its outcome; only pending ones become Gone or Stalled, and every wait is
  // resumed.
  auto waits = std::move(waits_);
  waits_.clear();
  for (WaitNode* node : waits) {
    if (node->outcome == WaitNode::Outcome::Pending) {
      node->outcome = reason == EndReason::Stalled ? WaitNode::Outcome::Stalled : WaitNode::Outcome::Gone;
    }
    env().scheduler.resume(node->handle);
  }
  // Logged before the queues are cleared, so the unanswered count includes queued requests and
  // frames never handed on.
  logEnd(queuedRequests() + static_cast<int>(unread_.size()));
  queue_.clear();
  queuedBytes_ = 0;
  unread_.clear();
  unreadBytes_ = 0;
  sorted_ = 0;
  transport_->setHandlers({});
  transport_->close();
  family_.onEnded(*this, reason);
}

void Connection::logEnd(int unanswered) const {
  const QString who = QStringLiteral("%1 slot %2 (%3):").arg(family_.rules().name).arg(slot_).arg(peer_);
  for (const auto& [text, count] : refusals_) {
    qCWarning(lcNet).noquote() << who << "requests refused with"
                               << QString::fromLatin1(text) + QLatin1Char(':') << count;
  }
  if (unanswered > 0) qCWarning(lcNet).noquote() << who << unanswered << "requests not answered at the end";
}

}  // namespace si::net
