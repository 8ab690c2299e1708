// An exclusive lock on a file that lasts as long as its holder: the system drops it when the process ends,
// however it ends, so a lock left by a killed process never needs cleaning up.
#pragma once

#include <optional>
#include <string_view>

#include "base/error.h"

namespace base {

class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Takes the lock on the file at `path`, making the file (owner read and write) when it is missing.
  // Never waits: none when another open of the file holds the lock, in this process or another. A path
  // that is not a regular file (a folder, a FIFO) is an error.
  static Result<std::optional<FileLock>> try_take(std::string_view path);

  bool held() const { return fd_ >= 0; }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace base
