#include "app/crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <exception>
#include <string>

namespace pennet {
namespace {

// Everything the signal handler touches is prepared at install time: it may only make async-signal-safe calls.
char g_log_path[4096];
volatile sig_atomic_t g_recorded = 0;
std::terminate_handler g_previous_terminate = nullptr;

constexpr std::array kSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The handlers run on a stack of their own: a fault from running out of stack leaves none to run on. Sized
// for the backtrace and the sanitizers' larger frames.
alignas(16) char g_signal_stack[256 * 1024];
struct sigaction g_previous[kSignals.size()];

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGABRT: return "SIGABRT (aborted)";
    default: return "fatal signal";
  }
}

void put(int fd, const char* text, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // a failed write is ignored: the failure is still reported as usual
    text += w;
    n -= static_cast<size_t>(w);
  }
}
void put(int fd, const char* text) { put(fd, text, std::strlen(text)); }

// Appends "CRASH: <description parts>\n" and a backtrace of this thread to the log file.
void record(const char* a, const char* b = "", const char* c = "") {
  if (g_recorded) return;
  g_recorded = 1;
  int fd;
  do {
    fd = ::open(g_log_path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  // As at start, only a regular file takes the record: something else put in the log's place must not hold
  // the failing process.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  put(fd, "CRASH: ");
  put(fd, a);
  put(fd, b);
  put(fd, c);
  put(fd, "\n");
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, n, fd);
  ::close(fd);
}

void on_signal(int sig, siginfo_t*, void*) {
  record(signal_name(sig));
  // Hand the failure to the handler installed before ours: restore it and let the signal come again
  // once this handler returns (a faulting instruction faults again; a raised signal is pending).
  for (size_t i = 0; i < kSignals.size(); ++i) {
    if (kSignals[i] == sig) ::sigaction(sig, &g_previous[i], nullptr);
  }
  ::raise(sig);
}

void on_terminate() {
  const char* what = "terminate called without an active exception";
  std::string message;
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      message = std::string("uncaught exception: ") + ex.what();
      what = message.c_str();
    } catch (...) {
      what = "uncaught exception of unknown type";
    }
  }
  record(what);
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

}  // namespace

void install_crash_hook(const std::string& log_path) {
  if (log_path.size() >= sizeof g_log_path) return;
  std::memcpy(g_log_path, log_path.c_str(), log_path.size() + 1);
  // The first backtrace() loads the unwinder, which is not safe inside a signal handler.
  void* warm[1];
  ::backtrace(warm, 1);
  g_previous_terminate = std::set_terminate(on_terminate);
  // The alternate stack serves the installing thread, the main thread, where the program's own code runs.
  stack_t stack{};
  stack.ss_sp = g_signal_stack;
  stack.ss_size = sizeof g_signal_stack;
  const bool on_stack = ::sigaltstack(&stack, nullptr) == 0;
  for (size_t i = 0; i < kSignals.size(); ++i) {
    struct sigaction action {};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO | (on_stack ? SA_ONSTACK : 0);
    sigemptyset(&action.sa_mask);
    ::sigaction(kSignals[i], &action, &g_previous[i]);
  }
}

}  // namespace pennet
