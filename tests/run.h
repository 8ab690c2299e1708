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
// file and standard error to a file or, with `err_to_terminal`, to a pseudo-terminal.
Outcome run(const std::vector<std::string>& argv, const Env& env = {}, bool err_to_terminal = false);

std::string read(const std::string& path);
void write(const std::string& path, const std::string& contents);

}  // namespace e2e
