#include "ui/app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "base/clock.h"
#include "base/hang_guard.h"

namespace ui {
namespace {

using Steady = std::chrono::steady_clock;

class AppTest : public ::testing::Test {
 protected:
  App app;
};

TEST_F(AppTest, DroppedOrReplacedTimersNeverFire) {
  std::vector<std::string> fired;
  {
    Task dropped = app.after(2, [&] { fired.push_back("dropped"); });
  }
  Task cancelled = app.after(2, [&] { fired.push_back("cancelled"); });
  cancelled.cancel();
  Task replaced = app.after(2, [&] { fired.push_back("first"); });
  replaced = app.after(4, [&] { fired.push_back("second"); });
  Task spawned = app.spawn([&] { fired.push_back("spawned-dropped"); });
  spawned = Task();
  ASSERT_TRUE(app.run_until([&] { return replaced.finished(); }, base::kHangGuardMs));
  app.run_for(10);
  EXPECT_EQ(fired, std::vector<std::string>{"second"});
  EXPECT_TRUE(Task().finished());
}

// A timer woken a fraction of a millisecond early must wait for the rest: a blink timer that fires early
// finds nothing to flip and never schedules the next one.
TEST_F(AppTest, OneShotNeverFiresBeforeItsDeadline) {
  const double delays[] = {0.3, 1.0, 1.5, 2.0, 2.7, 3.2, 5.0};
  int runs = 0;
  for (int round = 0; round < 8; ++round) {
    for (double ms : delays) {
      auto start = Steady::now();
      Steady::time_point fired_at{};
      Task t = app.after(ms, [&] { fired_at = Steady::now(); });
      ASSERT_TRUE(app.run_until([&] { return t.finished(); }, base::kHangGuardMs));
      double waited = std::chrono::duration<double, std::milli>(fired_at - start).count();
      EXPECT_GE(waited, std::max(ms, App::kMinDelayMs)) << "delay " << ms;
      ++runs;
    }
  }
  EXPECT_EQ(runs, 56);
}

// Zero, negative and non-finite delays are clamped to the minimum, so a repeating timer cannot spin: its
// k-th firing comes no earlier than k minimum delays after it started.
TEST_F(AppTest, DegenerateDelaysAreClampedToTheMinimum) {
  for (double ms : {0.0, -5.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    std::vector<Steady::time_point> at;
    auto start = Steady::now();
    Task t = app.every(ms, [&] { at.push_back(Steady::now()); });
    ASSERT_TRUE(app.run_until([&] { return at.size() >= 4; }, base::kHangGuardMs)) << ms;
    t = Task();
    for (size_t k = 0; k < at.size(); ++k) {
      double since = std::chrono::duration<double, std::milli>(at[k] - start).count();
      EXPECT_GE(since, App::kMinDelayMs * double(k + 1)) << "delay " << ms << " firing " << k;
    }
  }
}

TEST_F(AppTest, RepeatingTimerStopsWhenCancelledFromItsOwnCallback) {
  int count = 0;
  Task t;
  t = app.every(1, [&] {
    if (++count == 3) t.cancel();
  });
  ASSERT_TRUE(app.run_until([&] { return t.finished(); }, base::kHangGuardMs));
  app.run_for(10);
  EXPECT_EQ(count, 3);
}

// A callback may run the event loop (a modal wait, a test stepping the loop): its timer must not fire
// again inside it, and it keeps its rhythm once the callback returns.
TEST_F(AppTest, RepeatingTimerIsNotReenteredByAnEventLoopInItsCallback) {
  int count = 0, depth = 0, deepest = 0;
  Task t = app.every(2, [&] {
    ++count;
    deepest = std::max(deepest, ++depth);
    if (count == 1) app.run_for(20);
    --depth;
  });
  ASSERT_TRUE(app.run_until([&] { return count >= 3; }, base::kHangGuardMs));
  EXPECT_EQ(deepest, 1);
}

TEST_F(AppTest, DetachedTimerRunsWithoutItsHandle) {
  bool fired = false;
  app.after(1, [&] { fired = true; }).detach();
  EXPECT_TRUE(app.run_until([&] { return fired; }, base::kHangGuardMs));
}

// Effects deferred inside nested updates (and by effects themselves) run after the outermost update
// returns, in the order they were pushed.
TEST_F(AppTest, DeferredEffectsRunAfterTheOutermostUpdateInPushOrder) {
  std::vector<std::string> log;
  app.update([&](App& a) {
    a.defer([&](App& b) {
      log.push_back("first");
      b.defer([&](App&) { log.push_back("pushed by first"); });
    });
    a.update([&](App& b) {
      b.defer([&](App&) { log.push_back("inner"); });
      log.push_back("inner body");
    });
    a.defer([&](App&) { log.push_back("last"); });
    log.push_back("outer body");
  });
  EXPECT_EQ(log, (std::vector<std::string>{"inner body", "outer body", "first", "inner", "last", "pushed by first"}));
}

struct Theme {
  int version = 0;
};
struct Missing {};

TEST_F(AppTest, GlobalsByTypeAndTheirObservers) {
  EXPECT_EQ(app.try_global<Missing>(), nullptr);
  EXPECT_EQ(app.default_global<Theme>().version, 0);
  app.set_global(Theme{1});
  EXPECT_EQ(app.global<Theme>().version, 1);

  std::vector<int> seen;
  Subscription sub = app.observe_global<Theme>([&](App& a) { seen.push_back(a.global<Theme>().version); });
  int returned = app.update_global<Theme>([](Theme& t, App&) { return ++t.version; });
  EXPECT_EQ(returned, 2);
  EXPECT_EQ(seen, std::vector<int>{2});
  app.set_global(Theme{7});
  EXPECT_EQ(seen, (std::vector<int>{2, 7}));
  sub.reset();
  app.update_global<Theme>([](Theme& t, App&) { t.version = 9; });
  EXPECT_EQ(seen, (std::vector<int>{2, 7}));
}

TEST_F(AppTest, QuitObserversRunOnceAtQuit) {
  int calls = 0;
  Subscription sub = app.on_quit([&](App&) { ++calls; });
  Subscription gone = app.on_quit([&](App&) { calls += 100; });
  gone.reset();
  app.quit();
  EXPECT_EQ(calls, 1);
}

struct Counter {
  int value = 0;
  std::vector<int>* released = nullptr;
};
struct Bumped {
  int by;
};

TEST_F(AppTest, WeakHandlesFailAfterReleaseAndReleaseObserversRunOnce) {
  std::vector<int> released;
  WeakEntity<Counter> weak;
  Subscription keep;
  {
    Entity<Counter> e = app.make<Counter>([&](Context<Counter>& cx) {
      keep = cx.on_release([](Counter& c, App&) { c.released->push_back(c.value); });
      return Counter{5, &released};
    });
    Entity<Counter> second = e;
    weak = e.downgrade();
    EXPECT_EQ(weak.id(), e.id());
    e = Entity<Counter>();
    ASSERT_TRUE(weak.upgrade().has_value());
    second.update([](Counter& c, Context<Counter>&) { c.value = 6; });
    EXPECT_TRUE(released.empty());
  }
  EXPECT_FALSE(weak.upgrade().has_value());
  EXPECT_FALSE(weak.update([](Counter&, Context<Counter>&) {}));
  EXPECT_EQ(released, std::vector<int>{6});
}

TEST_F(AppTest, EventsReachSubscribersAfterTheUpdateAndStopWithTheSubscription) {
  Entity<Counter> emitter = app.make_value(Counter{});
  std::vector<int> got;
  Entity<Counter> listener = app.make<Counter>([&](Context<Counter>&) { return Counter{}; });
  Subscription sub = listener.update([&](Counter&, Context<Counter>& cx) {
    return cx.subscribe<Bumped>(emitter, [&](Counter& c, Context<Counter>&, const Bumped& b) {
      c.value += b.by;
      got.push_back(b.by);
    });
  });
  emitter.update([&](Counter&, Context<Counter>& cx) {
    cx.emit(Bumped{3});
    EXPECT_TRUE(got.empty());  // delivered when the update ends
  });
  EXPECT_EQ(got, std::vector<int>{3});
  EXPECT_EQ(listener.read().value, 3);
  sub.reset();
  emitter.update([](Counter&, Context<Counter>& cx) { cx.emit(Bumped{4}); });
  EXPECT_EQ(got, std::vector<int>{3});
}

TEST_F(AppTest, NotifyReachesTheHooksWithTheEntityId) {
  Entity<Counter> e = app.make_value(Counter{});
  std::vector<EntityId> ids;
  Subscription sub = app.on_notify([&](EntityId id) { ids.push_back(id); });
  e.update([](Counter&, Context<Counter>& cx) { cx.notify(); });
  e.notify();
  EXPECT_EQ(ids, (std::vector<EntityId>{e.id(), e.id()}));
}

TEST_F(AppTest, BackgroundResultIsAppliedOnTheUiThread) {
  Entity<Counter> e = app.make_value(Counter{});
  auto ui_thread = std::this_thread::get_id();
  std::thread::id job_thread, apply_thread;
  Task t = e.update([&](Counter&, Context<Counter>& cx) {
    return cx.background<int>(
        [&] {
          job_thread = std::this_thread::get_id();
          return 41;
        },
        [&](Counter& c, Context<Counter>&, int r) {
          apply_thread = std::this_thread::get_id();
          c.value = r + 1;
        });
  });
  ASSERT_TRUE(app.run_until([&] { return t.finished(); }, base::kHangGuardMs));
  EXPECT_EQ(e.read().value, 42);
  EXPECT_NE(job_thread, ui_thread);
  EXPECT_EQ(apply_thread, ui_thread);
}

TEST_F(AppTest, BackgroundResultIsDroppedWhenTheEntityIsGoneOrTheTaskDropped) {
  std::atomic<int> jobs{0};
  bool applied = false;
  {
    Entity<Counter> e = app.make_value(Counter{});
    e.update([&](Counter&, Context<Counter>& cx) {
      cx.background<int>([&] { return ++jobs; }, [&](Counter&, Context<Counter>&, int) { applied = true; }).detach();
    });
  }
  Task dropped = app.background<int>([&] { return ++jobs; }, [&](int) { applied = true; });
  dropped = Task();
  ASSERT_TRUE(app.finish_background(base::kHangGuardMs));
  EXPECT_EQ(jobs, 2);
  EXPECT_FALSE(applied);
}

// The App's timers read its clock; with the manual executor they run only when the test says so.
class ManualTimersTest : public ::testing::Test {
 protected:
  void SetUp() override { app.use_manual_executor(clock); }
  void advance_ms(int64_t ms) {
    clock.advance(ms * base::kMillisecond);
    app.run_due();
  }
  base::FakeClock clock;
  App app;
};

TEST_F(ManualTimersTest, OneShotFiresAtItsDeadlineOnTheAppsClock) {
  std::vector<std::string> fired;
  Task a = app.after(100, [&] { fired.push_back("a"); });
  Task b = app.after(50, [&] { fired.push_back("b"); });
  Task c = app.spawn([&] { fired.push_back("spawned"); });
  app.run_for(20);  // the real clock and the event loop move nothing
  EXPECT_TRUE(fired.empty());
  app.run_due();
  EXPECT_EQ(fired, std::vector<std::string>{"spawned"});
  advance_ms(99);
  EXPECT_EQ(fired, (std::vector<std::string>{"spawned", "b"}));
  advance_ms(1);
  EXPECT_EQ(fired, (std::vector<std::string>{"spawned", "b", "a"}));
  EXPECT_TRUE(a.finished());
}

// A repeating timer waits its whole period after its callback returns: a callback that takes longer
// than the period is not followed at once by the next run.
TEST_F(ManualTimersTest, RepeatingTimerWaitsThePeriodAfterItsCallbackReturns) {
  std::vector<int64_t> runs;  // ms since the start, at each run
  const base::Instant start = clock.now();
  Task t = app.every(100, [&] {
    runs.push_back(clock.now().saturating_since(start) / base::kMillisecond);
    if (runs.size() == 1) clock.advance(250 * base::kMillisecond);  // a long callback
  });
  advance_ms(100);
  EXPECT_EQ(runs, std::vector<int64_t>{100});
  advance_ms(99);
  EXPECT_EQ(runs, std::vector<int64_t>{100});
  advance_ms(1);
  EXPECT_EQ(runs, (std::vector<int64_t>{100, 450}));
  advance_ms(100);
  EXPECT_EQ(runs, (std::vector<int64_t>{100, 450, 550}));
}

TEST_F(ManualTimersTest, DetachedRepeatingTaskEndsWhenItsEntityIsReleased) {
  int ticks = 0;
  std::weak_ptr<int> probe;
  {
    Entity<Counter> e = app.make_value(Counter{});
    e.update(
        [&](Counter&, Context<Counter>& cx) { cx.every(10, [&](Counter&, Context<Counter>&) { ++ticks; }).detach(); });
    advance_ms(10);
    EXPECT_EQ(ticks, 1);
  }
  EXPECT_EQ(app.pending_timers(), 1u);
  advance_ms(10);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(app.pending_timers(), 0u) << "the task ended instead of ticking for the App's life";
}

TEST_F(AppTest, BackgroundJobThatThrowsFinishesItsTask) {
  bool delivered = false;
  Task t = app.background<int>([]() -> int { throw std::runtime_error("disk gone"); }, [&](int) { delivered = true; });
  EXPECT_TRUE(app.run_until([&] { return t.finished(); }, base::kHangGuardMs));
  EXPECT_FALSE(delivered);
}

// Quit observers run however the event loop is left: through quit(), or by Qt quitting the application
// (a platform quit, the last window on some platforms), and only once.
TEST_F(AppTest, QuitObserversRunWhenQtLeavesTheEventLoop) {
  int calls = 0;
  Subscription sub = app.on_quit([&](App&) { ++calls; });
  Task t = app.spawn([] { QCoreApplication::quit(); });
  app.run();
  EXPECT_EQ(calls, 1);
  Task again = app.spawn([&] { app.quit(); });
  app.run();
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace ui
