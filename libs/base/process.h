// Running an outside program and waiting for it. The program is started directly (found through PATH
// when its name has no '/'), never through a shell, so no argument is ever interpreted.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace base::process {

// How a finished program ended.
struct Exit {
  int code = 0;    // exit status; meaningful when signal is 0
  int signal = 0;  // the signal that ended it, 0 when it exited

  bool success() const { return signal == 0 && code == 0; }
};

// Runs argv[0] with the given arguments, standard input, output and error on /dev/null, and waits for
// it to end. An error when it cannot be started (missing, not executable) or argv is empty.
Result<Exit> run(const std::vector<std::string>& argv);

}  // namespace base::process
