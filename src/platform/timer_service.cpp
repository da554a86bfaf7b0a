#include "platform/timer_service.h"

#include <QTimer>

namespace si::platform {

namespace {

class QtTimer final : public Timer {
 public:
  explicit QtTimer(std::function<void()> onTimeout)
      : timer_(new QTimer), firing_(std::make_shared<bool>(false)) {
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setSingleShot(false);
    // The handler may destroy this Timer; the QTimer, and this function with it, then lives on until
    // control is back in the event loop.
    QObject::connect(timer_, &QTimer::timeout, [firing = firing_, onTimeout = std::move(onTimeout)] {
      *firing = true;
      onTimeout();
      *firing = false;
    });
  }

  ~QtTimer() override {
    timer_->stop();
    // Destroyed from its own timeout: the QTimer is still emitting.
    if (*firing_) {
      timer_->deleteLater();
    } else {
      delete timer_;
    }
  }

  void start(std::chrono::milliseconds period) override { timer_->start(period); }
  void stop() override { timer_->stop(); }
  bool isActive() const override { return timer_->isActive(); }

 private:
  QTimer* timer_;
  std::shared_ptr<bool> firing_;
};

}  // namespace

std::unique_ptr<Timer> QtTimerService::make(std::function<void()> onTimeout) {
  return std::make_unique<QtTimer>(std::move(onTimeout));
}

std::chrono::steady_clock::time_point QtTimerService::now() const {
  return std::chrono::steady_clock::now();
}

}  // namespace si::platform
