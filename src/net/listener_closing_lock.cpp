#include "net/listener_closing_lock.h"

#include "net/log.h"

namespace si::net {

ListenerClosingLock::Hold& ListenerClosingLock::Hold::operator=(Hold&& other) noexcept {
  if (this != &other) {
    release();
    lock_ = other.lock_;
    other.lock_ = nullptr;
  }
  return *this;
}

void ListenerClosingLock::Hold::release() {
  if (!lock_) return;
  ListenerClosingLock* lock = lock_;
  lock_ = nullptr;
  lock->release();
}

bool ListenerClosingLock::Acquire::await_ready() {
  if (lock_.held_) return false;
  lock_.held_ = true;
  lock_.holder_ = holder_;
  return true;
}

void ListenerClosingLock::Acquire::await_suspend(std::coroutine_handle<> waiter) {
  qCInfo(lcNet).noquote() << holder_ << "waits until" << lock_.holder_ << "has opened the listeners again";
  lock_.waiting_.push_back({waiter, std::move(holder_)});
}

void ListenerClosingLock::release() {
  if (waiting_.empty()) {
    held_ = false;
    holder_.clear();
    return;
  }
  // The lock passes straight to the next waiter (it stays held), which resumes from the scheduler,
  // not inside the operation that ends here.
  Waiter next = std::move(waiting_.front());
  waiting_.pop_front();
  holder_ = std::move(next.holder);
  scheduler_.resume(next.handle);
}

}  // namespace si::net
