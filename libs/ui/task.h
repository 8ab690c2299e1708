// Cancellable foreground tasks and timers.
#pragma once

#include <memory>

namespace ui {

namespace detail {
struct TaskCore;
}

// A handle to a foreground task, a timer or the delivery of a background result. Dropping the handle
// cancels the task; a default-made Task is already finished. `detach()` hands the task to the App, which
// keeps it until it finishes (a repeating timer: for the App's life).
class Task {
 public:
  Task() = default;
  explicit Task(std::shared_ptr<detail::TaskCore> core) : core_(std::move(core)) {}
  Task(Task&& other) noexcept = default;
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      cancel();
      core_ = std::move(other.core_);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { cancel(); }

  // Stops the task: a pending timer never fires, a background result is dropped.
  void cancel();
  // Done, cancelled, or never started.
  bool finished() const;
  void detach();

 private:
  std::shared_ptr<detail::TaskCore> core_;
};

}  // namespace ui
