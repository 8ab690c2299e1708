// Crash tests: a writer runs in a child process that is killed with SIGKILL at random moments, and what it
// leaves on disk is checked after every kill. For tests only (it reports through GoogleTest).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"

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

struct Counts {
  int kills = 0;
  int interrupted = 0;  // kills that left a temporary file behind: the writer was in the middle of a write
};

// Forks `writer` (which never returns) `kills` times, kills it after a random pause of up to
// `max_pause_us` microseconds, runs `check` after each kill and then sweeps the temporary files of `dirs`.
// Stops at the first failure.
inline Counts kill_repeatedly(int kills, const std::vector<std::string>& dirs, const std::function<void()>& writer,
                              const std::function<void()>& check, int max_pause_us = 4000) {
  unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pause_us(0, max_pause_us);
  Counts counts;
  for (int kill = 0; kill < kills; ++kill) {
    pid_t pid = ::fork();
    if (pid < 0) {
      ADD_FAILURE() << "fork failed";
      return counts;
    }
    if (pid == 0) {
      writer();
      ::_exit(1);
    }
    ::usleep(static_cast<useconds_t>(pause_us(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own at kill " << kill;
    ++counts.kills;
    check();
    if (testing::Test::HasFailure()) return counts;
    int left = 0;
    for (const auto& dir : dirs) left += sweep_temporaries(dir);
    counts.interrupted += left > 0;
  }
  return counts;
}

}  // namespace base::kill_loop
