// Installs the crash hook on the log file named by argv[1], then fails the way argv[2] says: "abort",
// "throw" (an uncaught exception) or "segv".
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "app/crash.h"

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  pennet::install_crash_hook(argv[1]);
  if (std::strcmp(argv[2], "abort") == 0) std::abort();
  if (std::strcmp(argv[2], "throw") == 0) throw std::runtime_error("the probe gave up");
  if (std::strcmp(argv[2], "segv") == 0) std::raise(SIGSEGV);
  return 0;
}
