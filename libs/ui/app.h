// The process-wide application object: event loop, globals by type, deferred effects, quit observers,
// the window list, timers and the background executor.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "ui/callbacks.h"
#include "ui/focus.h"
#include "ui/keymap.h"
#include "ui/menu.h"
#include "ui/task.h"

namespace ui {

class Window;
template <class T>
class Entity;
template <class T>
class Context;

using EntityId = uint64_t;

// The process-wide application: event loop, globals, entities, windows, keymap, timers and executors.
class App {
 public:
  // Creates the Qt application when none exists yet. Exactly one App lives at a time.
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The live App; calling it without one is a fault of the program.
  static App& get();
  static App* try_get();

  // Runs the event loop until quit(); returns its exit code.
  int run();
  // Runs the quit observers (each completes at once), then leaves the event loop.
  void quit();
  Subscription on_quit(std::function<void(App&)> fn);
  // Processes pending events for at most `ms` milliseconds of waiting; for tests and the bench mode.
  void run_for(int ms);
  // Processes events until `done()` holds or `ms` milliseconds passed; returns done().
  bool run_until(const std::function<bool()>& done, int ms);
  // Waits at most `ms` milliseconds until no background job runs, then hands their results over; for tests
  // that must know a result has come and gone. False when a job still runs.
  bool finish_background(int ms);

  // ---- Globals by type
  template <class G>
  void set_global(G value);
  template <class G>
  G& global();
  template <class G>
  G* try_global();
  template <class G>
  bool has_global() const {
    return globals_.count(std::type_index(typeid(G))) != 0;
  }
  // The global, made with its default constructor when it does not exist yet.
  template <class G>
  G& default_global();
  // Runs fn(global, app) inside an update; the global's observers run when the update ends.
  template <class G, class F>
  decltype(auto) update_global(F&& fn);
  template <class G>
  Subscription observe_global(std::function<void(App&)> fn);

  // ---- Updates and effects
  // Runs fn(app). Effects deferred while it runs are run in push order after the outermost update returns.
  template <class F>
  decltype(auto) update(F&& fn);
  void defer(std::function<void(App&)> effect);
  bool updating() const { return depth_ > 0; }

  // ---- Entities
  template <class T, class F>
  Entity<T> make(F&& build);  // build(Context<T>&) -> T
  template <class T>
  Entity<T> make_value(T value);
  // Asks every window whose last frame rendered the entity for a new frame.
  void notify(EntityId id);
  // Called with every notified entity id; windows listen here.
  Subscription on_notify(std::function<void(EntityId)> fn) { return notify_hooks_.add(std::move(fn)); }
  EntityId next_entity_id() { return ++last_entity_id_; }

  // ---- Windows, in the order they were opened
  const std::vector<Window*>& windows() const { return windows_; }
  // The open window with this id, if it is still open.
  Window* window(uint64_t id) const;
  // The window the platform has made active, if it is one of ours.
  Window* active_window() const;
  // Asks every window for a new frame.
  void refresh_windows();
  // Runs after a window closed and left the list. Closing the last window does not end the event loop by
  // itself: the shell decides (and quits through quit(), so the quit observers run).
  Subscription on_window_closed(std::function<void(App&)> fn) { return window_closed_.add(std::move(fn)); }
  // Asked, inside an update, before a window closes at the window manager's request (its close button):
  // a handler that answers true has taken the close over, and the window stays unless it closes it. One
  // handler; setting another replaces it.
  void on_close_request(std::function<bool(Window&)> handler) { close_request_ = std::move(handler); }
  // Whether the handler took over the close of `w`; false without a handler.
  bool close_requested(Window& w);

  // ---- Menus and the shell
  // Gives every window, and each one opened later, a menu bar with these menus. An item's action is
  // dispatched in the window whose menu was used; its shortcut shows the action's first key binding.
  void set_menus(std::vector<Menu> menus);
  const std::vector<Menu>& menus() const { return menus_; }
  // Hiding and showing applications: the platform's own operations (they do nothing on Linux).
  void hide();
  void hide_others();
  void show_all();
  // Files handed over by the system (an open-file event) as URLs, in arrival order. URLs that came before
  // a handler was set are held and handed to the first one.
  void on_open_urls(std::function<void(std::vector<std::string>)> handler);
  // The application was activated with no window shown (the dock icon clicked; macOS only).
  void on_reopen(std::function<void()> handler);

  // ---- Focus, keys and actions
  // A new focus handle, unique in the process.
  FocusHandle focus_handle() { return FocusHandle(++last_focus_id_); }
  const Keymap& keymap() const { return keymap_; }
  // Appends the bindings to the keymap and asks every window for a frame.
  void bind_keys(std::vector<KeyBinding> bindings);
  // The last resort for an action no element handled, in any window.
  template <class A>
  Subscription on_action(std::function<void(const A&, App&)> fn) {
    return action_listeners_[std::type_index(typeid(A))].add([fn = std::move(fn)](const Action& a) {
      if (const A* v = a.as<A>()) fn(*v, App::get());
    });
  }
  // Runs the App's listeners of the action; returns whether there was one.
  bool dispatch_app_action(const Action& action);

  // ---- Tasks (all run on the UI thread inside an update)
  // Runs fn soon, on a later turn of the event loop.
  Task spawn(std::function<void()> fn);
  // Runs fn once, never before `ms` milliseconds from now. A delay of 0, below the minimum or not finite is
  // clamped to the minimum of 1 ms, so a timer never turns into a busy loop.
  Task after(double ms, std::function<void()> fn);
  // Runs fn every `ms` milliseconds (clamped as for after()): the first run after one period, each later
  // one a whole period after the previous callback returned.
  Task every(double ms, std::function<void()> fn);
  // As spawn() and every(), for a callback that answers whether the task goes on: a repeating task ends
  // the first time it answers false (its entity is gone), detached or not.
  Task spawn_while(std::function<bool()> fn);
  Task every_while(double ms, std::function<bool()> fn) { return timer(ms, true, std::move(fn)); }
  Task after_while(double ms, std::function<bool()> fn) { return timer(ms, false, std::move(fn)); }

  // ---- Time
  // The clock timers measure deadlines on (the system clock unless told otherwise).
  const base::Clock& clock() const;
  // For tests: timers use `clock` and, like spawned tasks, run only inside run_due(), never by themselves.
  // Call before any task is made.
  void use_manual_executor(const base::Clock& clock);
  // Runs spawned tasks, then every timer due on the clock, earliest deadline first, until none is due;
  // returns how many ran.
  size_t run_due();
  // Timers armed and not finished (repeating tasks included).
  size_t pending_timers() const;
  // Runs job on the thread pool; its result is handed to deliver on the UI thread, unless the Task was
  // dropped or cancelled first.
  template <class R>
  Task background(std::function<R()> job, std::function<void(R)> deliver);

  static constexpr double kMinDelayMs = 1.0;

  // Internal: the Qt side of the App.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  friend class Window;
  // Type-erased holder of one global.
  struct GlobalBox {
    virtual ~GlobalBox() = default;
  };
  // The holder of a global of type G.
  template <class G>
  struct GlobalOf final : GlobalBox {
    explicit GlobalOf(G v) : value(std::move(v)) {}
    G value;
  };

  Task timer(double ms, bool repeat, std::function<bool()> fn);
  Task background_erased(std::function<std::shared_ptr<void>()> job,
                         std::function<void(std::shared_ptr<void>)> deliver);
  void flush_effects();
  [[noreturn]] static void missing_global(const char* name);
  // The App owns every window; a closed one is destroyed on a later turn of the event loop, outside the
  // Qt event handler that closed it.
  void adopt_window(std::unique_ptr<Window> w);
  void remove_window(Window* w);

  std::unique_ptr<Impl> impl_;
  std::unordered_map<std::type_index, std::unique_ptr<GlobalBox>> globals_;
  std::unordered_map<std::type_index, CallbackList<App&>> global_observers_;
  std::deque<std::function<void(App&)>> effects_;
  int depth_ = 0;
  CallbackList<App&> quit_observers_;
  CallbackList<EntityId> notify_hooks_;
  CallbackList<App&> window_closed_;
  std::function<bool(Window&)> close_request_;
  std::vector<Window*> windows_;
  EntityId last_entity_id_ = 0;
  FocusId last_focus_id_ = 0;
  Keymap keymap_;
  std::unordered_map<std::type_index, CallbackList<const Action&>> action_listeners_;
  std::vector<Menu> menus_;
};

// ---- Template members

template <class G>
void App::set_global(G value) {
  auto key = std::type_index(typeid(G));
  globals_[key] = std::make_unique<GlobalOf<G>>(std::move(value));
  if (global_observers_.count(key)) {
    defer([key](App& app) {
      auto it = app.global_observers_.find(key);
      if (it != app.global_observers_.end()) it->second.call(app);
    });
    if (depth_ == 0) flush_effects();
  }
}

template <class G>
G* App::try_global() {
  auto it = globals_.find(std::type_index(typeid(G)));
  if (it == globals_.end()) return nullptr;
  return &static_cast<GlobalOf<G>*>(it->second.get())->value;
}

template <class G>
G& App::global() {
  if (G* g = try_global<G>()) return *g;
  missing_global(typeid(G).name());
}

template <class G>
G& App::default_global() {
  if (G* g = try_global<G>()) return *g;
  auto key = std::type_index(typeid(G));
  auto box = std::make_unique<GlobalOf<G>>(G{});
  G* g = &box->value;
  globals_[key] = std::move(box);
  return *g;
}

template <class G, class F>
decltype(auto) App::update_global(F&& fn) {
  return update([&](App& app) -> decltype(auto) {
    auto key = std::type_index(typeid(G));
    app.defer([key](App& a) {
      auto it = a.global_observers_.find(key);
      if (it != a.global_observers_.end()) it->second.call(a);
    });
    return fn(app.global<G>(), app);
  });
}

template <class G>
Subscription App::observe_global(std::function<void(App&)> fn) {
  return global_observers_[std::type_index(typeid(G))].add(std::move(fn));
}

template <class F>
decltype(auto) App::update(F&& fn) {
  // Counts nested updates; the outermost one flushes the deferred effects when it ends.
  struct Depth {
    App& app;
    explicit Depth(App& a) : app(a) { ++app.depth_; }
    ~Depth() {
      if (--app.depth_ == 0) app.flush_effects();
    }
  } depth(*this);
  return fn(*this);
}

template <class R>
Task App::background(std::function<R()> job, std::function<void(R)> deliver) {
  return background_erased(
      [job = std::move(job)]() -> std::shared_ptr<void> { return std::make_shared<R>(job()); },
      [deliver = std::move(deliver)](std::shared_ptr<void> r) { deliver(std::move(*static_cast<R*>(r.get()))); });
}

}  // namespace ui

#include "ui/entity.h"
