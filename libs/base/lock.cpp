#include "base/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

namespace base {

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::optional<FileLock>> FileLock::try_take(std::string_view path) {
  const std::string p(path);
  // Non-blocking, so a FIFO put at the name cannot hold the start up; it is refused below.
  int fd;
  do {
    fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(Error::from_errno("could not open " + p, errno));
  FileLock lock(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(Error::from_errno("could not read " + p, errno));
  if (!S_ISREG(st.st_mode)) return fail(p + " is not a regular file", ErrorKind::NotRegularFile);
  // flock, not fcntl locks: those belong to the process and vanish when any descriptor of the file closes.
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    if (errno == EWOULDBLOCK) return std::optional<FileLock>();
    return fail(Error::from_errno("could not lock " + p, errno));
  }
  return std::optional<FileLock>(std::move(lock));
}

}  // namespace base
