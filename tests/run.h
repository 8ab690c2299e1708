// Runs a program as a child process for the end-to-end tests.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct Outcome {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// The child's whole environment, besides PATH.
using Env = std::map<std::string, std::string>;

// Runs `argv` (argv[0] is the program's path) with standard input from /dev/null, standard output to a
// file (or to `out_to`, such as "/dev/full", whose output is then not read back) and standard error to a
// file or, with `err_to_terminal`, to a pseudo-terminal. A child still running after kChildLimitSeconds
// is killed by SIGALRM, so a program that hangs fails its test instead of stalling the run.
inline constexpr unsigned kChildLimitSeconds = 300;
Outcome run(const std::vector<std::string>& argv, const Env& env = {}, bool err_to_terminal = false,
            const std::string& out_to = {});

std::string read(const std::string& path);
void write(const std::string& path, const std::string& contents);

}  // namespace e2e
