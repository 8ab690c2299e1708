// Runs a program as a child process for the end-to-end tests.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/temp_dir.h"

namespace e2e {

struct Outcome {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// The child's whole environment, besides PATH and PENNET_NO_PROMPTS=1 (no message box waits for a person
// who is not there), which the map may set otherwise ("" lets the boxes show).
using Env = std::map<std::string, std::string>;

// Runs `argv` (argv[0] is the program's path) with standard input from /dev/null, standard output to a
// file (or to `out_to`, such as "/dev/full", whose output is then not read back) and standard error to a
// file or, with `err_to_terminal`, to a pseudo-terminal. A child still running after kChildLimitSeconds
// is killed by SIGALRM, so a program that hangs fails its test instead of stalling the run.
inline constexpr unsigned kChildLimitSeconds = 300;
Outcome run(const std::vector<std::string>& argv, const Env& env = {}, bool err_to_terminal = false,
            const std::string& out_to = {});

std::string read(const std::string& path);

// A child left running in the background (a window the test drives), standard output and error to
// files, standard input from /dev/null, killed by SIGALRM after kChildLimitSeconds like run()'s.
// Destroying it kills the child if it still runs, and reaps it.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const Env& env = {});
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // Waits at most `seconds` for the child to end: its outcome, or none while it still runs.
  std::optional<Outcome> wait(double seconds);
  // What the child wrote to standard error so far.
  std::string err() const { return read(io_.file("err")); }
  void kill(int signal);

 private:
  base::TempDir io_;
  pid_t pid_ = -1;
  std::optional<Outcome> outcome_;
};

void write(const std::string& path, const std::string& contents);

}  // namespace e2e
