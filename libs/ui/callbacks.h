// RAII subscriptions and the callback lists they remove themselves from.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace ui {

// Keeps a registered callback alive; dropping it removes the callback. A default one holds nothing.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> drop) : drop_(std::move(drop)) {}
  Subscription(Subscription&& other) noexcept : drop_(std::exchange(other.drop_, nullptr)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      reset();
      drop_ = std::exchange(other.drop_, nullptr);
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { reset(); }

  // Ends the subscription now.
  void reset() {
    if (auto drop = std::exchange(drop_, nullptr)) drop();
  }
  // Keeps the callback for as long as its owner lives.
  void detach() { drop_ = nullptr; }

 private:
  std::function<void()> drop_;
};

// A list of callbacks in registration order. Calling it works on a snapshot, so callbacks may add or
// remove callbacks (a removed one that has not run yet is skipped). The subscriptions it hands out stay
// safe to drop after the list itself is gone.
template <class... Args>
class CallbackList {
 public:
  using Fn = std::function<void(Args...)>;

  Subscription add(Fn fn) {
    uint64_t id = state_->next++;
    state_->fns.emplace(id, std::make_shared<Fn>(std::move(fn)));
    std::weak_ptr<State> weak = state_;
    return Subscription([weak, id] {
      if (auto state = weak.lock()) state->fns.erase(id);
    });
  }

  void call(Args... args) const {
    std::vector<uint64_t> ids;
    ids.reserve(state_->fns.size());
    for (const auto& [id, fn] : state_->fns) ids.push_back(id);
    auto keep = state_;
    for (uint64_t id : ids) {
      auto it = keep->fns.find(id);
      if (it == keep->fns.end()) continue;
      auto fn = it->second;  // the callback may remove itself while it runs
      (*fn)(args...);
    }
  }

  bool empty() const { return state_->fns.empty(); }

 private:
  // The callbacks by registration number, shared with the subscriptions that remove them.
  struct State {
    uint64_t next = 0;
    std::map<uint64_t, std::shared_ptr<Fn>> fns;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ui
