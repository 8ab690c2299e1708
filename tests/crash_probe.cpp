// Installs the crash hook on the log file named by argv[1], then fails the way argv[2] says: "abort",
// "throw" (an uncaught exception), "segv" or "recurse" (recursion that overflows the stack).
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "app/crash.h"

namespace {

volatile int g_floor = -1;  // never reached: the recursion ends only when the stack does

int deep(int n) {
  volatile char frame[512];
  frame[0] = static_cast<char>(n);
  if (n == g_floor) return 0;
  return deep(n + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  pennet::install_crash_hook(argv[1]);
  if (std::strcmp(argv[2], "abort") == 0) std::abort();
  if (std::strcmp(argv[2], "throw") == 0) throw std::runtime_error("the probe gave up");
  if (std::strcmp(argv[2], "segv") == 0) std::raise(SIGSEGV);
  if (std::strcmp(argv[2], "recurse") == 0) return deep(0);
  return 0;
}
