#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "net/command_dispatcher.h"
#include "net/net_env.h"
#include "net/reassembler.h"
#include "net/slot_table.h"
#include "net/transport.h"
#include "platform/timer_service.h"

namespace si::net {

class FamilyService;

// How a wait is bounded besides its watchdog.
enum class WaitBound {
  StallLimit,  // ends with OperationStalled after the stall limit without progress
  Caller,      // the caller's own limit bounds it (a reply with a retry limit)
};

// One suspended wait on a connection: resumed when its probe yields, or when the connection ends.
struct WaitNode {
  enum class Outcome { Pending, Latched, Gone, Stalled };
  std::function<bool()> probe;  // true when the awaited value is there (the probe keeps it)
  std::coroutine_handle<> handle;
  Outcome outcome = Outcome::Pending;
  WaitBound bound = WaitBound::StallLimit;
};

enum class EndReason { PeerClosed, Failed, ServerClosed, Stalled };

// The most a connection has had waiting (tests and the log read it).
struct ConnectionLoad {
  int mostQueuedRequests = 0;       // behind the running request
  qint64 mostUnreadReplyBytes = 0;  // written, not yet taken by the client
  int mostHeldFrames = 0;           // read, held back from the queue at a bound
  qint64 mostHeldFrameBytes = 0;
  qint64 mostWaitingBytes = 0;      // queued requests' commands and held frames together
  int holds = 0;                    // times reading stopped at a bound
};

// One accepted client: its transport, reassembler, watchdog, waits and request queue. Operations
// share ownership; the slot table names the live holder of the slot by its generation.
//
// What waits on a connection is bounded: once the requests queued behind the running one or the reply
// bytes the client has not taken reach their bound, frames that would join the queue are held back,
// and at the byte bound no queued request starts; both go on, in order, when below their bounds again.
// Reading goes on meanwhile, and frames that never wait (acknowledgements) run at once, so a running
// stream still sees them; only when the frames held back reach their own count, or their bytes and
// those of the queued requests together reach the held bytes' bound, is the socket not read (the
// kernel's window then holds the client back). Held longer than the stall limit without progress,
// the connection ends. While the family holds its requests (files closed) the connection waits the
// same way, without the stall limit, and goes on when the family lets it.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(FamilyService& family, qint16 slot, quint64 generation, std::unique_ptr<Transport> transport);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  FamilyService& family() const { return family_; }
  const NetEnv& env() const;
  qint16 slot() const { return slot_; }
  quint64 generation() const { return generation_; }
  bool live() const;
  SlotState& state() const;  // unchecked; callers go through ConnRef
  QString peer() const;

  // The watchdog: while armed it fires every period and writes the family's values.
  void armWatchdog(std::chrono::milliseconds period);
  void disarmWatchdog();
  bool watchdogActive() const;

  // Writes one frame. A resend while the previous copy is still queued writes nothing (peers cannot
  // split joined frames). Throws ConnectionGone when the socket is gone.
  void sendFrame(const QByteArray& frame, bool resend);
  qint64 bytesToWrite() const;

  void addWait(WaitNode* node);
  void removeWait(WaitNode* node);
  // Runs the probes of the pending waits; each that yields is latched and resumed, and the watchdog
  // stops, so a later firing cannot overwrite what was seen.
  void runProbes();
  int pendingWaits() const { return static_cast<int>(waits_.size()); }

  void enqueue(Request request);
  int queuedRequests() const { return static_cast<int>(queue_.size()); }
  // Whether a request of this connection runs, waits in the queue, or is held back ahead of the frame
  // being handled.
  bool hasRequests() const { return running_ || !queue_.empty() || heldAhead_ > 0; }
  qint64 unreadReplyBytes() const { return bytesToWrite(); }
  bool readingHeld() const { return held_; }
  // After the family's hold: starts the next queued request and reads on.
  void goOn();
  const ConnectionLoad& load() const { return load_; }

  // Counts a refusal sent with this text; true for the first of its kind on the connection (the one
  // the log shows; the count goes to the log when the connection ends).
  bool countRefusal(QByteArrayView text);

  // The look-up link paired with a report slot closes with the stream's end, error or the close.
  void setPairedLinkCloser(std::function<void()> closer) { pairedLinkCloser_ = std::move(closer); }
  void closePairedLink();

  // The close path: values written, slot freed, watchdog stopped, every wait woken with
  // ConnectionGone (OperationStalled when stalled). Idempotent.
  void end(EndReason reason);
  bool ended() const { return ended_; }

  Reassembler& reassembler() { return reassembler_; }
  void noteProgress();

 private:
  friend class FamilyService;
  void attach();
  void onArrived(QByteArray bytes);
  void absorb(const QByteArray& bytes);
  // Hands the frames read so far to the family while no bound is reached; at a bound runs those that
  // never wait and holds the rest back, stops reading when those reach their bound and reads again
  // once below it.
  void takeFrames();
  void runImmediateFrames();
  QByteArray popFrame();
  // No further request may join the queue.
  bool atBound() const;
  bool heldAtBound() const;
  bool repliesAtBound() const;
  // Reading is held for the client's own sake (a bound), not by the family's hold.
  bool stallBounded() const;
  void logEnd(int unanswered) const;
  void onBytesWritten(qint64 remaining);
  void onStallTimer();
  void armStallTimer();
  void startNext();

  FamilyService& family_;
  qint16 slot_;
  quint64 generation_;
  std::unique_ptr<Transport> transport_;
  Reassembler reassembler_;
  std::unique_ptr<platform::Timer> watchdog_;
  std::unique_ptr<platform::Timer> stallTimer_;
  std::vector<WaitNode*> waits_;
  std::deque<Request> queue_;
  qint64 queuedBytes_ = 0;         // what the queued requests keep of their commands
  std::deque<QByteArray> unread_;  // frames read, not yet handed to the family
  qint64 unreadBytes_ = 0;
  size_t sorted_ = 0;              // frames at the front of unread_ known to wait for the queue
  size_t heldAhead_ = 0;           // frames held ahead of the one run out of turn
  bool held_ = false;              // reading stopped at a bound
  bool checkedFrameSeen_ = false;  // a frame, or the leading fields of one begun, passed the checks:
                                   // past the first frame's allowance
  bool taking_ = false;
  ConnectionLoad load_;
  std::vector<std::pair<QByteArray, int>> refusals_;  // refusal text, times sent
  QString peer_;
  bool running_ = false;
  bool ended_ = false;
  bool resending_ = false;
  std::chrono::steady_clock::time_point lastProgress_;
  std::function<void()> pairedLinkCloser_;
};

}  // namespace si::net
