// Files and folders: the operating-system services every subsystem stands on. Every system call is
// retried on EINTR; nothing here follows outside input anywhere but to the path it was given.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace base::fs {

// What a path names.
enum class FileType { Regular, Directory, Symlink, Other };

// What stat tells of a file: type, size, modification time and permission bits.
struct Metadata {
  FileType type = FileType::Other;
  uint64_t size = 0;
  int64_t mtime_sec = 0;
  uint32_t mtime_nsec = 0;
  uint32_t mode = 0;  // permission bits only

  friend bool operator==(const Metadata&, const Metadata&) = default;
};

// Canonical absolute path with every symbolic link resolved. A path holding a NUL byte is an error.
Result<std::string> canonical(std::string_view path);

// Absolute form of a path without touching the disk ("." and ".." folded lexically).
std::string absolute(std::string_view path);

// Metadata of the file a path names (following links), or of the link itself.
Result<Metadata> metadata(std::string_view path);
Result<Metadata> symlink_metadata(std::string_view path);

bool exists(std::string_view path);
bool is_dir(std::string_view path);

// Reads a whole regular file. Anything else (a folder, FIFO, device or socket) is refused at once,
// without blocking, and never more than limit + 1 bytes are read, whatever the metadata says.
// More than `limit` bytes gives an error of kind TooLarge.
Result<std::string> read_file(std::string_view path, uint64_t limit);

// Reads at most the first `max` bytes of a regular file (anything else is refused as by read_file).
Result<std::string> read_head(std::string_view path, uint64_t max);

// One entry of a folder listing.
struct DirEntry {
  std::string name;
  FileType type = FileType::Other;  // of the entry itself: links are not followed
};
// The entries of a folder (without "." and ".."), in no particular order.
Result<std::vector<DirEntry>> list_dir(std::string_view path);

// Creates the folder and its missing parents with the ordinary permissions (0777 less the umask). Existing folders are
// fine.
Result<void> create_dirs(std::string_view path);

Result<void> remove_file(std::string_view path);

// Renames `from` to `to` only if `to` does not exist (never replaces it). Kind AlreadyExists otherwise.
Result<void> rename_noreplace(std::string_view from, std::string_view to);

// Plain rename that replaces the target.
Result<void> rename(std::string_view from, std::string_view to);

// Flushes a file's data to the device (F_FULLFSYNC on macOS, with fsync as fallback; fsync elsewhere).
Result<void> full_flush_fd(int fd);
// fsync of a folder, so that a rename inside it survives a power loss (a no-op on macOS).
Result<void> flush_dir(std::string_view dir);

// Stages of an atomic replace, for tests that inject a failure at one of them.
// FlushDir is the folder flush after the rename.
enum class WriteStage { Create, Write, Flush, Rename, FlushDir };

// How an atomic replace treats permissions, flushing, a last check and (in tests) failures.
struct AtomicOptions {
  // Give the new file the permission bits of the file it replaces (when that file exists).
  bool copy_permissions = false;
  // Mode of a new file when there is no old one to copy from (or copying is off).
  std::optional<uint32_t> mode;
  // Flush the data to the device before the rename, and on Linux the folder after it. The folder flush comes
  // after the new file is in place, so its failure is logged as a warning and the replace still succeeds.
  bool full_flush = false;
  // Called just before the rename with the temporary file's path; an error stops the replace (the
  // temporary file is removed). Lets callers compare once more at the last moment.
  std::function<Result<void>(const std::string& tmp_path)> before_rename;
  // When set, the new file and the old one swap places in one step instead of the rename, and the old one,
  // under the temporary name it then has, is handed to this check before it is deleted. An error swaps them
  // back and fails the replace: a write that lands after the last comparison is never replaced unseen.
  // Without an old file, or on a file system that cannot swap, a plain rename.
  std::function<Result<void>(const std::string& displaced)> displaced;
  // Test seam: returning true makes the given stage fail as if the system call had.
  std::function<bool(WriteStage)> fail_at;
};

// Writes `data` to a new file ".tmp" + 6 random letters or digits in `dir`, created exclusively with `mode`
// less the umask and flushed to the device. Returns its path; after a failure nothing is left behind.
Result<std::string> write_temporary(std::string_view dir, std::string_view data, uint32_t mode);

// Replaces the file at `path` with `data` atomically: a temporary file ".tmp" + 6 random letters or digits,
// created exclusively with owner-only permissions in the same folder, written, optionally flushed, then
// renamed over the target. After any failure the temporary file is removed and the old file is untouched.
Result<void> atomic_write(std::string_view path, std::string_view data, const AtomicOptions& options = {});

// Copies the regular file `from` (anything else is refused at once, as by read_file) to `to`, made new
// (O_EXCL) with the source's permission bits less the umask: an existing `to` is never replaced (kind
// AlreadyExists). After a failed read or write the new file is removed. `fail_at` is a test seam: its
// Write stage makes the writing fail as if the system call had.
Result<void> copy_exclusive(std::string_view from, std::string_view to,
                            const std::function<bool(WriteStage)>& fail_at = {});

// The folder part and the name part of a path ("a/b.md" → "a", "b.md"; "b.md" → ".", "b.md").
std::string parent(std::string_view path);
std::string file_name(std::string_view path);
// The last component of a path when it is a normal name (not the root, "." or ".."), as the platform's
// bytes; a trailing separator does not count as a component.
std::optional<std::string> normal_name(std::string_view path);
// Joins two path parts with one '/'.
std::string join(std::string_view a, std::string_view b);

// The components of a path for comparing paths part by part: "/" first for an absolute path, then each
// name; doubled and trailing separators and "." components drop out ("/a//./b/" → "/", "a", "b").
// ".." is kept as a name: nothing is resolved.
std::vector<std::string_view> components(std::string_view path);
// Whether `path` is `base` or lies below it, compared component by component.
bool starts_with(std::string_view path, std::string_view base);

}  // namespace base::fs
