#include "run.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/temp_dir.h"

namespace e2e {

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
  std::vector<std::string> env_strings;
  const char* path = std::getenv("PATH");
  env_strings.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = out_to.empty() ? ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)
                                   : ::open(out_path.c_str(), O_WRONLY);
    const int err = err_to_terminal ? ::open(pty_name.c_str(), O_RDWR | O_NOCTTY)
                                            : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  Outcome o;
  o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  if (out_to.empty()) o.out = read(out_path);
  if (err_to_terminal) {
    ::fcntl(pty, F_SETFL, O_NONBLOCK);
    char buf[4096];
    for (ssize_t n; (n = ::read(pty, buf, sizeof buf)) > 0;) o.err.append(buf, static_cast<size_t>(n));
    ::close(pty);
  } else {
    o.err = read(err_path);
  }
  return o;
}

}  // namespace e2e
