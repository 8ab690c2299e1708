/*
 * Runs the application on Qt's event loop and turns timers, spawned calls and background jobs into
 * callbacks that run inside App::update, so deferred effects are flushed after them. Each task is
 * a shared core: the Task handle or the detached set owns it, while the queues and the timer table
 * hold weak references, so dropping the handle ends the task. A Qt timer event reaches its core
 * through the dispatcher; with the manual executor run_due() picks the next core instead. Teardown
 * is ordered: windows, pool jobs, posted calls and timers go before the dispatcher, and the
 * QApplication goes last.
 */
#include "ui/app.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileOpenEvent>
#include <QObject>
#include <QThreadPool>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <deque>
#include <exception>
#include <string>
#include <unordered_set>

#include "base/clock.h"
#include "base/log.h"
#include "ui/window.h"

namespace ui {

namespace detail {

// The state behind a Task handle.
struct TaskCore {
  App* app = nullptr;
  // Returns whether a repeating task goes on (false: it ends, as when its entity is gone).
  std::function<bool()> fn;
  // Set instead of fn for a background task; takes the job's type-erased result.
  std::function<void(std::shared_ptr<void>)> deliver;
  base::Instant deadline;
  base::Nanos interval = 0;
  bool repeat = false;
  bool finished = false;
  // 0 while no Qt timer is running for this core.
  int timer_id = 0;
  bool armed = false;  // on the manual executor
};

}  // namespace detail

namespace {

App* g_app = nullptr;
// QApplication keeps references to argc and argv, so both need static storage that outlives it.
int g_argc = 1;
char g_arg0[] = "pennet";
char* g_argv[] = {g_arg0, nullptr};

// Turns a delay in ms into whole nanoseconds, rounded up: 1.5 gives 1,500,000. Values below 1, NaN
// and both infinities give 1 ms, so an infinite delay is the shortest one, not the longest. Larger
// values stop at INT_MAX ms, the most a Qt timer takes.
base::Nanos clamp_delay(double ms) {
  if (!std::isfinite(ms) || ms < App::kMinDelayMs) ms = App::kMinDelayMs;
  ms = std::min(ms, double(INT_MAX));
  return base::Nanos(std::ceil(ms * 1e6));
}

}  // namespace

// Receives Qt timer events and queued calls for the App.
class Dispatcher final : public QObject {
 public:
  explicit Dispatcher(App::Impl& impl) : impl_(impl) {}
  void timerEvent(QTimerEvent* event) override;

 private:
  App::Impl& impl_;
};

// Watches the application's events for files handed over by the system and, on macOS, for an activation
// with no window shown.
class PlatformEvents final : public QObject {
 public:
  explicit PlatformEvents(App::Impl& impl) : impl_(impl) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  App::Impl& impl_;
};

struct App::Impl {
  App& app;
  // Null when a Qt application already existed; that one is used but not destroyed here.
  std::unique_ptr<QApplication> qapp;
  std::unique_ptr<Dispatcher> dispatcher;
  std::unordered_map<int, std::weak_ptr<detail::TaskCore>> timers;
  // Owns the cores whose handles were detached; finish() removes them, otherwise they last as long
  // as the App.
  std::unordered_set<std::shared_ptr<detail::TaskCore>> detached;
  // A closed window stays here after it has left windows_, until the queued call from
  // remove_window() destroys it.
  std::vector<std::unique_ptr<Window>> owned_windows;
  const base::Clock* clock = &base::system_clock();
  // The manual executor: timers and spawned tasks wait for run_due() instead of Qt.
  bool manual = false;
  std::vector<std::weak_ptr<detail::TaskCore>> manual_timers;
  std::deque<std::weak_ptr<detail::TaskCore>> manual_spawned;
  bool quit_observers_ran = false;
  std::unique_ptr<PlatformEvents> platform_events;
  // URLs handed over before anyone listened, and the listeners.
  std::vector<std::string> held_urls;
  std::function<void(std::vector<std::string>)> open_urls;
  std::function<void()> reopen;

  explicit Impl(App& a) : app(a) {}

  void deliver_urls(std::vector<std::string> urls) {
    if (!open_urls) {
      held_urls.insert(held_urls.end(), urls.begin(), urls.end());
      return;
    }
    // The handler is copied because it may call on_open_urls() and replace the stored one while it
    // runs.
    auto handler = open_urls;
    app.update([&](App&) { handler(std::move(urls)); });
  }

  // Arms a one-shot Qt timer for the time left until the core's deadline, rounded up to whole ms.
  void arm(const std::shared_ptr<detail::TaskCore>& core) {
    if (manual) {
      core->armed = true;
      manual_timers.push_back(core);
      return;
    }
    base::Nanos left = core->deadline.saturating_since(clock->now());
    // Rounding up keeps the timer from waking before the deadline: 1.5 ms left gives 2, and
    // nothing left gives 0, which is raised to 1.
    int64_t ms = std::clamp<int64_t>((left + base::kMillisecond - 1) / base::kMillisecond, 1, INT_MAX);
    core->timer_id = dispatcher->startTimer(std::chrono::milliseconds(ms), Qt::PreciseTimer);
    timers[core->timer_id] = core;
  }

  // Can be called on a core that is not armed. In manual mode it only clears the flag; the stale
  // list entry is removed by the next run_due().
  void disarm(detail::TaskCore& core) {
    core.armed = false;
    if (core.timer_id == 0) return;
    dispatcher->killTimer(core.timer_id);
    timers.erase(core.timer_id);
    core.timer_id = 0;
  }

  // May release the last owning reference of a detached core, so callers hold a shared_ptr of
  // their own.
  void finish(const std::shared_ptr<detail::TaskCore>& core) {
    core->finished = true;
    detached.erase(core);
  }

  void fire(int id) {
    auto it = timers.find(id);
    if (it == timers.end()) {
      dispatcher->killTimer(id);
      return;
    }
    // The lock fails when the Task handle was dropped: its Qt timer still ticks once and is killed
    // here.
    auto core = it->second.lock();
    if (!core || core->finished) {
      dispatcher->killTimer(id);
      timers.erase(it);
      return;
    }
    // Qt timers repeat until killed, so this is what makes them one-shot. It also erases the table
    // entry, so the iterator must not be used afterwards.
    disarm(*core);
    if (clock->now() < core->deadline) {  // woken early: wait for the rest
      arm(core);
      return;
    }
    run(core);
  }

  // Runs a due timer's callback; a repeating one waits its period again from when the callback returned.
  void run(const std::shared_ptr<detail::TaskCore>& core) {
    // The callback runs from a local, because cancel() called inside it clears core->fn and would
    // otherwise destroy the function while it runs.
    auto fn = std::move(core->fn);
    core->fn = nullptr;
    // A one-shot task already counts as finished while its callback runs.
    if (!core->repeat) finish(core);
    bool more = app.update([&](App&) { return fn(); });
    // Checked after the callback, which may have cancelled its own task; a cancelled one must not
    // be armed again.
    if (!core->repeat || core->finished) return;
    if (!more) {
      finish(core);
      return;
    }
    // Armed again only once the callback has returned: an event loop run inside it must not fire it again.
    if (!core->fn) core->fn = std::move(fn);
    // Counted from now, not from the old deadline: with a period of 100 ms, a run at 100 that
    // takes 250 ms is followed by one at 450.
    core->deadline = clock->now().saturating_add(core->interval);
    arm(core);
  }

  void run_spawned(const std::shared_ptr<detail::TaskCore>& core) {
    auto f = std::move(core->fn);
    finish(core);
    app.update([&](App&) { f(); });
  }

  void run_quit_observers() {
    if (quit_observers_ran) return;
    // Set before the observers run, so an observer that calls quit() does not start them again,
    // and the aboutToQuit signal that follows quit() finds them done.
    quit_observers_ran = true;
    app.update([](App& a) { a.quit_observers_.call(a); });
  }
};

void Dispatcher::timerEvent(QTimerEvent* event) { impl_.fire(event->timerId()); }

bool PlatformEvents::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application object sees the events of other objects too; only those sent to
  // the application itself matter here.
  if (watched != QCoreApplication::instance()) return false;
  if (event->type() == QEvent::FileOpen) {
    auto* open = static_cast<QFileOpenEvent*>(event);
    // Encoded as it came, so the receiver decodes percent signs once.
    impl_.deliver_urls({open->url().toString(QUrl::FullyEncoded).toStdString()});
    return true;
  }
#ifdef __APPLE__
  if (event->type() == QEvent::ApplicationActivate && impl_.reopen) {
    bool shown = false;
    for (Window* w : impl_.app.windows()) shown = shown || w->qt_window()->isVisible();
    if (!shown) {
      auto reopen = impl_.reopen;
      impl_.app.update([&](App&) { reopen(); });
    }
  }
#endif
  return false;
}

// ---- Task

void Task::cancel() {
  // The handle is emptied first, so it reads as finished from here on. A background job already on
  // the pool is not stopped; only its delivery is suppressed. After detach() the handle is empty
  // and cancel() no longer reaches the task.
  auto core = std::move(core_);
  core_.reset();
  if (!core || core->finished) return;
  core->finished = true;
  if (App* app = App::try_get()) app->impl().disarm(*core);
  // Frees whatever the callbacks captured now, even if something else still holds the core.
  core->fn = nullptr;
  core->deliver = nullptr;
}

// An empty handle counts as finished, whether it was never given a task, was cancelled or was
// detached.
bool Task::finished() const { return !core_ || core_->finished; }

void Task::detach() {
  auto core = std::move(core_);
  core_.reset();
  if (!core || core->finished) return;
  if (App* app = App::try_get()) app->impl().detached.insert(core);
}

// ---- App

App::App() : impl_(std::make_unique<Impl>(*this)) {
  assert(g_app == nullptr && "one App at a time");
  if (QCoreApplication::instance() == nullptr) impl_->qapp = std::make_unique<QApplication>(g_argc, g_argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  impl_->dispatcher = std::make_unique<Dispatcher>(*impl_);
  // Qt may leave the event loop without quit() (a platform quit request): the observers run then too.
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, impl_->dispatcher.get(),
                   [this] { impl_->run_quit_observers(); });
  impl_->platform_events = std::make_unique<PlatformEvents>(*impl_);
  QCoreApplication::instance()->installEventFilter(impl_->platform_events.get());
  g_app = this;
}

App::~App() {
  // Walks a copy, because remove_window() erases from windows_.
  for (Window* w : std::vector<Window*>(windows_)) w->close();
  impl_->owned_windows.clear();
  // Background jobs may still post their results: let them end while the dispatcher exists, then drop
  // what they posted.
  QThreadPool::globalInstance()->waitForDone();
  // This also drops the queued window removals, whose windows were destroyed above.
  QCoreApplication::removePostedEvents(impl_->dispatcher.get());
  for (auto& [id, weak] : impl_->timers) impl_->dispatcher->killTimer(id);
  impl_->timers.clear();
  impl_->detached.clear();
  // Effects still waiting are discarded without being run.
  effects_.clear();
  globals_.clear();
  if (auto* q = QCoreApplication::instance()) q->removeEventFilter(impl_->platform_events.get());
  impl_->platform_events.reset();
  impl_->dispatcher.reset();
  // Task handles that outlive the App see null from try_get() and leave the dispatcher alone.
  g_app = nullptr;
  impl_->qapp.reset();
}

App& App::get() {
  if (g_app == nullptr) {
    std::fputs("ui::App::get: no App\n", stderr);
    std::abort();
  }
  return *g_app;
}

App* App::try_get() { return g_app; }

void App::missing_global(const char* name) {
  std::fprintf(stderr, "ui::App: no global of type %s\n", name);
  std::abort();
}

int App::run() {
  // Lets the quit observers run again for each new run of the loop.
  impl_->quit_observers_ran = false;
  return QApplication::exec();
}

void App::quit() {
  impl_->run_quit_observers();
  QCoreApplication::quit();
}

void App::use_manual_executor(const base::Clock& clock) {
  // Only the address is kept, so the clock must outlive its use by the App.
  impl_->clock = &clock;
  impl_->manual = true;
}

const base::Clock& App::clock() const { return *impl_->clock; }

// Takes one task per turn of the loop and looks at spawned tasks first, so what a timer spawns
// runs before the next timer. The clock is read again each turn, so a callback that advances it
// can make more timers due. A repeating timer gets a deadline at least 1 ms ahead, so it does not
// run twice at the same clock time.
size_t App::run_due() {
  size_t ran = 0;
  for (;;) {
    if (!impl_->manual_spawned.empty()) {
      auto core = impl_->manual_spawned.front().lock();
      impl_->manual_spawned.pop_front();
      if (core && !core->finished) {
        impl_->run_spawned(core);
        ++ran;
      }
      continue;
    }
    auto& list = impl_->manual_timers;
    // Drops entries whose task was released, finished or disarmed, so every lock below succeeds.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const auto& w) {
                                auto c = w.lock();
                                return !c || c->finished || !c->armed;
                              }),
               list.end());
    std::shared_ptr<detail::TaskCore> next;
    size_t at = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      auto c = list[i].lock();
      // The strict comparison keeps the entry armed first when two deadlines are equal.
      if (!next || c->deadline < next->deadline) next = c, at = i;
    }
    if (!next || impl_->clock->now() < next->deadline) return ran;
    // Removed before it runs, since a repeating task adds itself to the list again through arm().
    list.erase(list.begin() + long(at));
    next->armed = false;
    impl_->run(next);
    ++ran;
  }
}

// Spawned tasks are not counted, nor is a timer whose callback is running, as it is disarmed until
// that returns.
size_t App::pending_timers() const {
  size_t n = 0;
  for (const auto& w : impl_->manual_timers)
    if (auto c = w.lock(); c && !c->finished && c->armed) ++n;
  for (const auto& [id, w] : impl_->timers)
    if (auto c = w.lock(); c && !c->finished) ++n;
  return n;
}

Subscription App::on_quit(std::function<void(App&)> fn) { return quit_observers_.add(std::move(fn)); }

void App::run_for(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(ms - t.elapsed()));
  QCoreApplication::processEvents();
}

// Events are processed once before the first check, even when ms is 0. The predicate is called at
// least twice, so it should be cheap and give a stable answer.
bool App::run_until(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  QCoreApplication::processEvents();
  while (!done() && t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, std::max(1, int(ms - t.elapsed())));
  }
  return done();
}

bool App::finish_background(int ms) {
  // Waits for the whole global pool, including jobs that did not come from the App.
  const bool done = QThreadPool::globalInstance()->waitForDone(ms);
  // The jobs handed their results to this thread as queued calls.
  QCoreApplication::processEvents();
  return done;
}

void App::defer(std::function<void(App&)> effect) {
  effects_.push_back(std::move(effect));
  // Outside any update the effect runs before defer() returns.
  if (depth_ == 0) flush_effects();
}

void App::flush_effects() {
  // Holding the depth above 0 keeps updates made by an effect from starting a nested flush. What
  // they push joins the end of this queue: if the first of three effects defers a fourth, it runs
  // after the third.
  ++depth_;
  while (!effects_.empty()) {
    auto effect = std::move(effects_.front());
    effects_.pop_front();
    effect(*this);
  }
  --depth_;
}

void App::notify(EntityId id) { notify_hooks_.call(id); }

void App::adopt_window(std::unique_ptr<Window> w) {
  windows_.push_back(w.get());
  impl_->owned_windows.push_back(std::move(w));
}

// Works in three steps: the window leaves the list at once, the closed observers run as an effect,
// and the object is destroyed on a later turn. The queued call only compares the pointer and does
// not follow it.
void App::remove_window(Window* w) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), w), windows_.end());
  defer([](App& app) { app.window_closed_.call(app); });
  QMetaObject::invokeMethod(
      impl_->dispatcher.get(),
      [this, w] {
        auto& owned = impl_->owned_windows;
        owned.erase(std::remove_if(owned.begin(), owned.end(), [w](const auto& p) { return p.get() == w; }),
                    owned.end());
      },
      Qt::QueuedConnection);
}

bool App::close_requested(Window& w) {
  if (!close_request_) return false;
  // A copy runs, so a handler that replaces itself is not destroyed while it runs.
  auto handler = close_request_;
  return update([&](App&) { return handler(w); });
}

void App::bind_keys(std::vector<KeyBinding> bindings) {
  keymap_.add(std::move(bindings));
  refresh_windows();
}

bool App::dispatch_app_action(const Action& action) {
  auto it = action_listeners_.find(action.type());
  // The entry can remain with an empty list once its subscriptions are gone, which counts as no
  // listener.
  if (it == action_listeners_.end() || it->second.empty()) return false;
  update([&](App&) { it->second.call(action); });
  return true;
}

Window* App::window(uint64_t id) const {
  for (Window* w : windows_)
    if (w->id() == id && !w->closed()) return w;
  return nullptr;
}

Window* App::active_window() const {
  QWidget* active = QApplication::activeWindow();
  if (!active) return nullptr;
  for (Window* w : windows_)
    if (!w->closed() && w->qt_window() == active) return w;
  return nullptr;
}

void App::set_menus(std::vector<Menu> menus) {
  menus_ = std::move(menus);
  for (Window* w : windows_)
    if (!w->closed()) w->install_menus(menus_);
}

// Linux has no application-wide hiding; macOS does it through the platform.
void App::hide() {}
void App::hide_others() {}
void App::show_all() {}

void App::on_open_urls(std::function<void(std::vector<std::string>)> handler) {
  impl_->open_urls = std::move(handler);
  // The held URLs are taken out before delivery, so a handler that sets another one does not cause
  // them to be delivered twice. The new handler runs before this call returns.
  if (impl_->open_urls && !impl_->held_urls.empty()) impl_->deliver_urls(std::exchange(impl_->held_urls, {}));
}

void App::on_reopen(std::function<void()> handler) { impl_->reopen = std::move(handler); }

void App::refresh_windows() {
  for (Window* w : windows_) w->request_frame();
}

Task App::spawn(std::function<void()> fn) {
  return spawn_while([fn = std::move(fn)] {
    fn();
    return true;
  });
}

Task App::spawn_while(std::function<bool()> fn) {
  auto core = std::make_shared<detail::TaskCore>();
  core->app = this;
  core->fn = std::move(fn);
  std::weak_ptr<detail::TaskCore> weak = core;
  if (impl_->manual) {
    // Only a weak reference is queued; the returned Task is the sole owner, so dropping it before
    // its turn cancels the call.
    impl_->manual_spawned.push_back(weak);
    return Task(std::move(core));
  }
  QMetaObject::invokeMethod(
      impl_->dispatcher.get(),
      [this, weak] {
        auto c = weak.lock();
        if (!c || c->finished) return;
        impl_->run_spawned(c);
      },
      Qt::QueuedConnection);
  return Task(std::move(core));
}

Task App::after(double ms, std::function<void()> fn) {
  return timer(ms, false, [fn = std::move(fn)] {
    fn();
    return true;
  });
}

Task App::every(double ms, std::function<void()> fn) {
  return timer(ms, true, [fn = std::move(fn)] {
    fn();
    return true;
  });
}

Task App::timer(double ms, bool repeat, std::function<bool()> fn) {
  auto core = std::make_shared<detail::TaskCore>();
  core->app = this;
  core->fn = std::move(fn);
  core->repeat = repeat;
  core->interval = clamp_delay(ms);
  core->deadline = impl_->clock->now().saturating_add(core->interval);
  // The core must have its deadline by now, as arm() derives the Qt delay from it.
  impl_->arm(core);
  return Task(std::move(core));
}

Task App::background_erased(std::function<std::shared_ptr<void>()> job,
                            std::function<void(std::shared_ptr<void>)> deliver) {
  // The core carries no fn, and the pool job holds it weakly. Dropping the Task therefore does not
  // stop the job, which still runs to its end; the result is discarded when the queued call finds
  // the core gone or finished.
  auto core = std::make_shared<detail::TaskCore>();
  core->app = this;
  core->deliver = std::move(deliver);
  std::weak_ptr<detail::TaskCore> weak = core;
  // The App waits for the pool before the dispatcher goes, so the pointer outlives every job.
  QObject* target = impl_->dispatcher.get();
  QThreadPool::globalInstance()->start([job = std::move(job), weak, target, this] {
    std::shared_ptr<void> result;
    std::string failure;
    // An exception must not leave a pool thread, so its text is carried to the UI thread and
    // logged there.
    try {
      result = job();
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown exception";
    }
    QMetaObject::invokeMethod(
        target,
        [weak, result, failure, this] {
          auto c = weak.lock();
          if (!c || c->finished) return;
          // Taken out of the core first, so it can run after the task is marked finished.
          auto d = std::move(c->deliver);
          impl_->finish(c);
          // A failed job delivers nothing, but its task ends.
          if (!failure.empty()) {
            base::log::get("ui")->error("background job failed: {}", failure);
            return;
          }
          update([&](App&) { d(result); });
        },
        Qt::QueuedConnection);
  });
  return Task(std::move(core));
}

}  // namespace ui
