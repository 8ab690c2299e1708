// Entities: shared objects owned by the App, changed on the UI thread inside update(), with weak
// handles, notifications, typed events and release observers.
#pragma once

#include <cassert>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include "ui/app.h"

namespace ui {

namespace detail {

// An entity's value with its id, release observers and event listeners.
template <class T>
struct Slot {
  EntityId id = 0;
  bool updating = false;
  std::optional<T> value;
  CallbackList<T&, App&> release;
  // Per event type, a CallbackList<const E&>.
  std::unordered_map<std::type_index, std::shared_ptr<void>> listeners;

  template <class E>
  CallbackList<const E&>& listeners_of() {
    auto& p = listeners[std::type_index(typeid(E))];
    if (!p) p = std::make_shared<CallbackList<const E&>>();
    return *static_cast<CallbackList<const E&>*>(p.get());
  }

  // Release observers run once, when the last strong handle goes, while the value is still there.
  ~Slot() {
    App* app = App::try_get();
    if (value && app && !release.empty()) release.call(*value, *app);
  }
};

}  // namespace detail

template <class T>
class WeakEntity;

// A strong handle: the entity lives while one exists.
template <class T>
class Entity {
 public:
  Entity() = default;

  EntityId id() const { return slot_ ? slot_->id : 0; }
  explicit operator bool() const { return slot_ != nullptr; }
  const T& read() const { return *slot_->value; }
  WeakEntity<T> downgrade() const;

  // Runs fn(value, context) and returns its result. Updating an entity from inside its own update is a
  // fault of the program.
  template <class F>
  decltype(auto) update(F&& fn) const;

  void notify() const { App::get().notify(id()); }

  friend bool operator==(const Entity& a, const Entity& b) { return a.slot_ == b.slot_; }

 private:
  friend class App;
  friend class WeakEntity<T>;
  // Any entity's context may subscribe to this one's events.
  template <class>
  friend class Context;
  explicit Entity(std::shared_ptr<detail::Slot<T>> slot) : slot_(std::move(slot)) {}
  std::shared_ptr<detail::Slot<T>> slot_;
};

// A weak handle: upgrade() fails once the entity is released.
template <class T>
class WeakEntity {
 public:
  WeakEntity() = default;
  std::optional<Entity<T>> upgrade() const {
    if (auto s = slot_.lock()) return Entity<T>(std::move(s));
    return std::nullopt;
  }
  EntityId id() const { return id_; }

  // Updates the entity when it is still alive; returns whether it was.
  template <class F>
  bool update(F&& fn) const {
    auto e = upgrade();
    if (!e) return false;
    e->update(std::forward<F>(fn));
    return true;
  }

 private:
  friend class Entity<T>;
  friend class Context<T>;
  std::weak_ptr<detail::Slot<T>> slot_;
  EntityId id_ = 0;
};

// What an entity's update (or its construction) sees besides its value.
template <class T>
class Context {
 public:
  Context(App& app, std::shared_ptr<detail::Slot<T>> slot) : app_(app), slot_(std::move(slot)) {}

  App& app() const { return app_; }
  EntityId entity_id() const { return slot_->id; }
  Entity<T> entity() const { return Entity<T>(slot_); }
  WeakEntity<T> weak_entity() const { return Entity<T>(slot_).downgrade(); }

  void notify() const { app_.notify(slot_->id); }

  // Delivers the event to this entity's subscribers once the current update ends.
  template <class E>
  void emit(E event) const {
    std::weak_ptr<detail::Slot<T>> weak = slot_;
    app_.defer([weak, event = std::move(event)](App&) {
      if (auto s = weak.lock()) s->template listeners_of<E>().call(event);
    });
  }

  // Calls fn(this value, this context, event) for every E the emitter emits, while this entity lives.
  template <class E, class U>
  Subscription subscribe(const Entity<U>& emitter, std::function<void(T&, Context<T>&, const E&)> fn) const {
    auto self = weak_entity();
    return emitter.slot_->template listeners_of<E>().add([self, fn = std::move(fn)](const E& event) {
      self.update([&](T& value, Context<T>& cx) { fn(value, cx, event); });
    });
  }

  // Runs once when the entity's last strong handle goes, before its value is destroyed.
  Subscription on_release(std::function<void(T&, App&)> fn) const { return slot_->release.add(std::move(fn)); }

  // Runs fn on this entity when the App quits, while the entity lives.
  Subscription on_app_quit(std::function<void(T&, Context<T>&)> fn) const {
    auto self = weak_entity();
    return app_.on_quit([self, fn = std::move(fn)](App&) { self.update(fn); });
  }

  void defer(std::function<void(T&, Context<T>&)> fn) const {
    auto self = weak_entity();
    app_.defer([self, fn = std::move(fn)](App&) { self.update(fn); });
  }

  // Timers and tasks that update this entity through a weak handle and do nothing once it is gone.
  // A repeating one ends once the entity is gone, even when detached.
  Task spawn(std::function<void(T&, Context<T>&)> fn) const { return app_.spawn_while(bind(std::move(fn))); }
  Task after(double ms, std::function<void(T&, Context<T>&)> fn) const {
    return app_.after_while(ms, bind(std::move(fn)));
  }
  Task every(double ms, std::function<void(T&, Context<T>&)> fn) const {
    return app_.every_while(ms, bind(std::move(fn)));
  }
  // Runs job on the thread pool and applies its result to this entity on the UI thread; the result is
  // dropped when the entity is gone by then.
  template <class R>
  Task background(std::function<R()> job, std::function<void(T&, Context<T>&, R)> apply) const {
    auto self = weak_entity();
    return app_.background<R>(std::move(job), [self, apply = std::move(apply)](R r) {
      self.update([&](T& value, Context<T>& cx) { apply(value, cx, std::move(r)); });
    });
  }

 private:
  std::function<bool()> bind(std::function<void(T&, Context<T>&)> fn) const {
    auto self = weak_entity();
    return [self, fn = std::move(fn)] { return self.update(fn); };
  }

  App& app_;
  std::shared_ptr<detail::Slot<T>> slot_;
};

template <class T>
WeakEntity<T> Entity<T>::downgrade() const {
  WeakEntity<T> w;
  w.slot_ = slot_;
  w.id_ = id();
  return w;
}

template <class T>
template <class F>
decltype(auto) Entity<T>::update(F&& fn) const {
  auto slot = slot_;  // keeps the entity alive even if fn drops this handle
  assert(slot && slot->value && "update of an empty entity");
  assert(!slot->updating && "re-entrant update of an entity");
  return App::get().update([&](App& app) -> decltype(auto) {
    // Marks the slot as updating while the update runs.
    struct Flag {
      bool& f;
      explicit Flag(bool& b) : f(b) { f = true; }
      ~Flag() { f = false; }
    } flag(slot->updating);
    Context<T> cx(app, slot);
    return fn(*slot->value, cx);
  });
}

template <class T, class F>
Entity<T> App::make(F&& build) {
  auto slot = std::make_shared<detail::Slot<T>>();
  slot->id = next_entity_id();
  update([&](App& app) {
    Context<T> cx(app, slot);
    slot->value.emplace(build(cx));
  });
  return Entity<T>(std::move(slot));
}

template <class T>
Entity<T> App::make_value(T value) {
  return make<T>([&](Context<T>&) { return std::move(value); });
}

}  // namespace ui
