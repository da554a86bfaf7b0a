#pragma once

#include <QString>

#include <coroutine>
#include <deque>

#include "net/scheduler.h"

// The one lock of the operations that close the listeners and the databases for a while and open them
// again: the support-file move, backup and restore, the import window. Each takes it before it closes
// anything and keeps it until the listeners listen again, so a second such operation waits for the
// first (in the order they asked) and nobody reopens listeners that another holder has closed.
//
//   ListenerClosingLock::Hold hold = co_await lock.acquire(QStringLiteral("backup"));
//   listenerSet.CloseAllConnectionAndFiles();  // requests of accepted clients now wait (ListenerSet)
//   ...                                        // the work, files closed
//   listenerSet.OpenAllConnections();          // the waiting requests go on
//   // the hold ends with its scope or hold.release(); the next waiter resumes from the scheduler
//
// The wait is as long as the holder's work; a holder must not wait for the lock again.
namespace si::net {

class ListenerClosingLock {
 public:
  explicit ListenerClosingLock(Scheduler& scheduler) : scheduler_(scheduler) {}
  ListenerClosingLock(const ListenerClosingLock&) = delete;
  ListenerClosingLock& operator=(const ListenerClosingLock&) = delete;

  // The lock while it is held; moved, not copied. Ending it hands the lock to the next waiter.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept : lock_(other.lock_) { other.lock_ = nullptr; }
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() { release(); }
    void release();
    // Ends the hold without letting the lock go: no waiter gets it while the process runs.
    void keepForGood() { lock_ = nullptr; }
    bool holds() const { return lock_ != nullptr; }

   private:
    friend class ListenerClosingLock;
    explicit Hold(ListenerClosingLock* lock) : lock_(lock) {}
    ListenerClosingLock* lock_ = nullptr;
  };

  class Acquire {
   public:
    bool await_ready();
    void await_suspend(std::coroutine_handle<> waiter);
    Hold await_resume() { return Hold(&lock_); }

   private:
    friend class ListenerClosingLock;
    Acquire(ListenerClosingLock& lock, QString holder) : lock_(lock), holder_(std::move(holder)) {}
    ListenerClosingLock& lock_;
    QString holder_;
  };

  // co_await it for the Hold; holder names the operation for the log.
  [[nodiscard]] Acquire acquire(QString holder) { return Acquire(*this, std::move(holder)); }
  bool held() const { return held_; }
  // The operation holding the lock; empty while free.
  const QString& holder() const { return holder_; }
  int waiting() const { return static_cast<int>(waiting_.size()); }

 private:
  struct Waiter {
    std::coroutine_handle<> handle;
    QString holder;
  };
  void release();

  Scheduler& scheduler_;
  bool held_ = false;
  QString holder_;
  std::deque<Waiter> waiting_;
};

}  // namespace si::net
