// The store plug-in's timers on the UI thread.
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "shell/plugins/store.hpp"

namespace quillora::shell {

namespace {

// A QTimer owned by the application object, so that it goes with it when the event loop has ended.
class UiOneShot final : public OneShotTimer {
 public:
  explicit UiOneShot(std::function<void()> fire) : fire_(std::move(fire)) {}
  ~UiOneShot() override { delete timer_.data(); }
  void start(std::chrono::milliseconds delay) override {
    if (!timer_) {
      if (!QCoreApplication::instance()) return;
      auto* timer = new QTimer(QCoreApplication::instance());
      timer->setSingleShot(true);
      QObject::connect(timer, &QTimer::timeout, fire_);
      timer_ = timer;
    }
    timer_->start(delay);
  }
  void stop() override {
    if (timer_) timer_->stop();
  }

 private:
  std::function<void()> fire_;
  QPointer<QTimer> timer_;
};

}  // namespace

OneShotTimers ui_thread_timers() {
  return [](std::function<void()> fire) { return std::make_unique<UiOneShot>(std::move(fire)); };
}

}  // namespace quillora::shell
