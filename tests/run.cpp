/*
 * Runs a program as a child process and gathers its exit status, standard output and standard
 * error as text. The blocking path waits for the child to end before it reads anything back; the
 * Child class starts the same kind of process but lets the caller poll, signal and collect it
 * later. Both go through one fork-and-exec helper and normally send output to files in a temporary
 * directory, so a child that writes a lot never stalls on a full pipe.
 */
#include "run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "base/temp_dir.h"

namespace e2e {
namespace {

// Folds both endings into one number, as shells do: exit code 3 stays 3, while death by SIGKILL
// (9) gives 137.
int status_of(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus); }

// Forks and runs `argv` with only PATH and `env` in its environment, standard input from /dev/null and
// the two descriptors that `outputs` opens in the child as standard output and error.
template <class Outputs>
pid_t spawn(const std::vector<std::string>& argv, const Env& env, Outputs outputs) {
  std::vector<std::string> env_strings;
  const char* path = std::getenv("PATH");
  env_strings.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  // No modal box may wait for a person who is not there; a test that wants one sets the variable empty.
  if (!env.count("PENNET_NO_PROMPTS")) env_strings.push_back("PENNET_NO_PROMPTS=1");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    // Opened after the fork, so the parent never holds these descriptors.
    const auto [out, err] = outputs();
    // Setup failures share status 127 with a failed exec. Leaving through _exit skips the exit
    // handlers and stdio buffers copied from the parent.
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::alarm(kChildLimitSeconds);  // kept across execve
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

}  // namespace

// A file that cannot be opened reads as an empty string, not as an error.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

Outcome run(const std::vector<std::string>& argv, const Env& env, bool err_to_terminal, const std::string& out_to) {
  base::TempDir io;
  const std::string out_path = out_to.empty() ? io.file("out") : out_to;
  const std::string err_path = io.file("err");
  int pty = -1;
  std::string pty_name;
  if (err_to_terminal) {
    pty = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (pty < 0 || ::grantpt(pty) != 0 || ::unlockpt(pty) != 0) return {};
    pty_name = ::ptsname(pty);
  }
  const pid_t pid = spawn(argv, env, [&] {
    // A caller's own target is opened without O_CREAT or O_TRUNC: it must already exist, or the
    // child ends with 127. Its contents are not read back, so the outcome's output stays empty.
    const int out = out_to.empty() ? ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                   : ::open(out_path.c_str(), O_WRONLY);
    const int err = err_to_terminal ? ::open(pty_name.c_str(), O_RDWR | O_NOCTTY)
                                    : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    return std::pair{out, err};
  });
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  Outcome o;
  o.status = status_of(wstatus);
  if (out_to.empty()) o.out = read(out_path);
  if (err_to_terminal) {
    ::fcntl(pty, F_SETFL, O_NONBLOCK);
    char buf[4096];
    // With the terminal non-blocking, the loop ends once nothing is left to read instead of
    // waiting for more.
    for (ssize_t n; (n = ::read(pty, buf, sizeof buf)) > 0;) o.err.append(buf, static_cast<size_t>(n));
    ::close(pty);
  } else {
    o.err = read(err_path);
  }
  return o;
}

Child::Child(const std::vector<std::string>& argv, const Env& env) {
  const std::string out = io_.file("out"), err = io_.file("err");
  pid_ = spawn(argv, env, [&] {
    return std::pair{::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                     ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
  });
}

Child::~Child() {
  // No stored outcome means the child has not been reaped: kill it, then wait so that no zombie
  // remains.
  if (pid_ > 0 && !outcome_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<Outcome> Child::wait(double seconds) {
  // A child can be reaped only once, so later calls return the stored outcome.
  if (outcome_ || pid_ <= 0) return outcome_;
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int wstatus = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid_, &wstatus, WNOHANG);
    if (done == pid_) break;
    // Running out of time leaves the child running, and wait can be called again. The check
    // follows the poll, so even zero seconds looks once.
    if (done < 0 || std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  outcome_ = Outcome{status_of(wstatus), read(io_.file("out")), read(io_.file("err"))};
  return outcome_;
}

void Child::kill(int signal) {
  // Once reaped, the process id may belong to another process, so no signal is sent.
  if (pid_ > 0 && !outcome_) ::kill(pid_, signal);
}

}  // namespace e2e
