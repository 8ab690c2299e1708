/*
 * Starts a program with posix_spawnp, its three standard streams on /dev/null, and blocks until it
 * ends. Arguments are checked before anything is started, and the end is reported as either an
 * exit status or a signal.
 */
#include "base/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace base::process {

namespace {

// Frees the spawn attributes however run() leaves.
struct FileActions {
  posix_spawn_file_actions_t actions;
  bool ready = false;
  FileActions() { ready = ::posix_spawn_file_actions_init(&actions) == 0; }
  // Destroys only what was initialised; a failed init leaves nothing valid to destroy.
  ~FileActions() {
    if (ready) ::posix_spawn_file_actions_destroy(&actions);
  }
};

}  // namespace

Result<Exit> run(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail("Cannot run a program without a name", ErrorKind::InvalidInput);
  // The program receives C strings, so an argument would be cut short at an embedded NUL.
  for (const std::string& a : argv)
    if (a.find('\0') != std::string::npos)
      return fail("Cannot run " + argv[0] + ": an argument holds a NUL byte", ErrorKind::InvalidInput);

  FileActions fa;
  if (!fa.ready) return fail(Error::from_errno("Cannot run " + argv[0], ENOMEM));
  for (int fd : {0, 1, 2}) {
    int flags = fd == 0 ? O_RDONLY : O_WRONLY;
    if (int err = ::posix_spawn_file_actions_addopen(&fa.actions, fd, "/dev/null", flags, 0); err != 0)
      return fail(Error::from_errno("Cannot run " + argv[0], err));
  }

  std::vector<char*> args;
  // These pointers borrow from argv, which outlives the spawn; the extra slot holds the
  // terminating null.
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  // The error comes back as the return value, not through errno.
  if (int err = ::posix_spawnp(&pid, args[0], &fa.actions, nullptr, args.data(), environ); err != 0) {
    Error e = Error::from_errno("Cannot run " + argv[0], err);
    if (err == ENOENT) e.with_kind(ErrorKind::NotFound);
    return fail(std::move(e));
  }

  int status = 0;
  // A signal handled by this process can interrupt the wait, which then starts again; giving up
  // would leave the child unreaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(Error::from_errno("Cannot wait for " + argv[0], errno));
  }
  if (WIFSIGNALED(status)) return Exit{0, WTERMSIG(status)};
  return Exit{WEXITSTATUS(status), 0};
}

}  // namespace base::process
