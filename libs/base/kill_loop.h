// Crash tests: a writer runs in a child process that is killed with SIGKILL at random moments, and what it
// leaves on disk is checked after every kill. For tests only (it reports through GoogleTest).
//
// The kills follow the child's own progress, not a clock: the child reports after every step it finishes,
// the parent waits for a report and then kills at a random point within the time a step was seen to take.
// However busy the machine, the kills fall inside the child's work, and the check learns what the child
// had finished for sure.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/hang_guard.h"

namespace base::kill_loop {

// Removes the temporary files (".tmp" followed by letters) a killed writer leaves in `dir`; returns how
// many there were.
inline int sweep_temporaries(const std::string& dir) {
  int found = 0;
  auto entries = fs::list_dir(dir);
  if (!entries) return 0;
  for (const auto& e : *entries) {
    if (e.name.rfind(".tmp", 0) != 0) continue;
    ++found;
    (void)fs::remove_file(fs::join(dir, e.name));
  }
  return found;
}

// The child's side: tells the parent that a step is done, with a value of the writer's choosing (such as
// the version it has just saved).
class Progress {
 public:
  explicit Progress(int fd) : fd_(fd) {}
  void report(uint64_t value = 0) const {
    // One write of fewer than PIPE_BUF bytes: the parent reads it whole or not at all, even after a kill.
    while (::write(fd_, &value, sizeof value) < 0 && errno == EINTR) {}
  }

 private:
  int fd_;
};

// What the parent saw of one killed child.
struct Seen {
  int kill = 0;                  // its number, from 0
  int reports = 0;               // steps it reported done before it died
  std::optional<uint64_t> last;  // the value of its last report
};

struct Counts {
  int kills = 0;
  int interrupted = 0;          // kills that left a temporary file behind: the writer was in the middle of a write
  int reports = 0;              // steps all the children reported done
  int before_first_report = 0;  // kills aimed at the child's start, before its first step was done
};

namespace detail {

using Clock = std::chrono::steady_clock;

// Reads one report from `fd`, waiting until `until`; none when the child ended (or the wait ran out, which
// `timed_out` tells).
inline std::optional<uint64_t> next_report(int fd, Clock::time_point until, bool& timed_out) {
  timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      return std::nullopt;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    uint64_t value = 0;
    const ssize_t n = ::read(fd, &value, sizeof value);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof value)) return std::nullopt;  // end of file: the child is gone
    return value;
  }
}

}  // namespace detail

// Forks `writer` (which never returns and calls `Progress::report` after every step) `kills` times. Each
// child is killed after a randomly chosen number of its reports (none: during its start), at a random
// point within the time that part of its work was last seen to take. After each kill `check` runs with
// what the child reported, then the temporary files of `dirs` are swept. Stops at the first failure.
inline Counts kill_repeatedly(int kills, const std::vector<std::string>& dirs,
                              const std::function<void(const Progress&)>& writer,
                              const std::function<void(const Seen&)>& check) {
  using detail::Clock;
  unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // Kills after 0, 1 or 2 reports: a third of them fall into the child's start (taking up what the last
  // child left), the rest into its steady steps.
  std::uniform_int_distribution<int> reports_before_kill(0, 2);
  std::uniform_real_distribution<double> point_in_step(0.0, 1.0);
  // The time from the fork to the first report, and from one report to the next, as last seen.
  std::optional<Clock::duration> start_time, step_time;
  Counts counts;
  for (int kill = 0; kill < kills; ++kill) {
    int fds[2];
    if (::pipe(fds) != 0) {
      ADD_FAILURE() << "pipe failed";
      return counts;
    }
    const Clock::time_point forked = Clock::now();
    pid_t pid = ::fork();
    if (pid < 0) {
      ADD_FAILURE() << "fork failed";
      ::close(fds[0]);
      ::close(fds[1]);
      return counts;
    }
    if (pid == 0) {
      ::close(fds[0]);
      writer(Progress(fds[1]));
      ::_exit(1);
    }
    ::close(fds[1]);
    const int wanted = reports_before_kill(rng);
    counts.before_first_report += wanted == 0;
    Seen seen{kill, 0, std::nullopt};
    Clock::time_point last_event = forked;
    bool hung = false, ended = false;
    // Waits for the next report and learns from it how long a start or a step takes.
    auto await_report = [&] {
      auto value = detail::next_report(fds[0], Clock::now() + kHangGuard, hung);
      if (!value) {
        ended = true;
        return;
      }
      const Clock::time_point now = Clock::now();
      (seen.reports == 0 ? start_time : step_time) = now - last_event;
      last_event = now;
      ++seen.reports;
      seen.last = value;
    };
    while (seen.reports < wanted && !ended) await_report();
    // A span not seen yet is learnt from this child first; the kill then falls into its next step.
    while (!ended && !(seen.reports == 0 ? start_time : step_time)) await_report();
    if (!ended) {
      const Clock::duration span = *(seen.reports == 0 ? start_time : step_time);
      const auto pause = std::chrono::duration_cast<Clock::duration>(span * point_in_step(rng));
      std::this_thread::sleep_until(last_event + pause);
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Reports written before the kill are still in the pipe.
    bool drained_timeout = false;
    while (auto value = detail::next_report(fds[0], Clock::now() + kHangGuard, drained_timeout)) {
      ++seen.reports;
      seen.last = value;
    }
    ::close(fds[0]);
    EXPECT_FALSE(hung) << "the writer reported nothing for " << kHangGuard.count() << " s at kill " << kill;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer stopped on its own at kill " << kill << " with status "
        << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    ++counts.kills;
    counts.reports += seen.reports;
    check(seen);
    if (testing::Test::HasFailure()) return counts;
    int left = 0;
    for (const auto& dir : dirs) left += sweep_temporaries(dir);
    counts.interrupted += left > 0;
  }
  return counts;
}

}  // namespace base::kill_loop
