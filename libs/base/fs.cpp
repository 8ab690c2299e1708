/*
 * Wraps the system's file calls so that failures come back as Error values, and adds helpers that
 * work on the text of paths. Reading and copying go through open_regular, which turns away
 * anything but regular files. Whole-file writes go through write_new_temporary, which fills a
 * fresh file that atomic_write then swaps or renames into place. A path with a NUL byte is refused
 * before it reaches the system, since a C string would end there.
 */
#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <random>

#if defined(__linux__)
#include <linux/fs.h>
#include <sys/syscall.h>
#endif

#include "base/log.h"

namespace base::fs {

namespace {

// Runs a system call again for as long as a signal interrupts it (EINTR). It fits calls that
// return -1 and set errno; other results pass straight through, and errno stays as the last try
// left it.
template <class Fn>
auto retry(Fn&& fn) {
  for (;;) {
    auto r = fn();
    if (r == -1 && errno == EINTR) continue;
    return r;
  }
}

bool has_nul(std::string_view path) { return path.find('\0') != std::string_view::npos; }

Error nul_error(std::string_view what) {
  return Error(std::string(what) + ": the path holds a NUL byte", ErrorKind::InvalidInput);
}

FileType type_of(mode_t m) {
  if (S_ISREG(m)) return FileType::Regular;
  if (S_ISDIR(m)) return FileType::Directory;
  if (S_ISLNK(m)) return FileType::Symlink;
  return FileType::Other;
}

Metadata from_stat(const struct stat& st) {
  Metadata m;
  m.type = type_of(st.st_mode);
  m.size = static_cast<uint64_t>(st.st_size);
#if defined(__APPLE__)
  m.mtime_sec = st.st_mtimespec.tv_sec;
  m.mtime_nsec = static_cast<uint32_t>(st.st_mtimespec.tv_nsec);
#else
  m.mtime_sec = st.st_mtim.tv_sec;
  m.mtime_nsec = static_cast<uint32_t>(st.st_mtim.tv_nsec);
#endif
  m.mode = st.st_mode & 07777;
  return m;
}

// Owns one descriptor and closes it on destruction, so early returns leak nothing. It cannot be
// copied, because two owners would close the same number twice; -1 means it holds none.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes the descriptor and hands back close's result, for writers that must notice an error
  // reported only then. The member is cleared first, so the destructor does not close the number
  // again after another open may have been given it.
  int close_checked() {
    int fd = fd_;
    fd_ = -1;
    return fd >= 0 ? ::close(fd) : 0;
  }

 private:
  int fd_;
};

std::string random_suffix() {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 rng{std::random_device{}()};
  // Both bounds are inclusive: 62 characters and the final NUL make a sizeof of 63, so the last
  // index is 61.
  std::uniform_int_distribution<int> pick(0, sizeof(kChars) - 2);
  std::string s;
  for (int i = 0; i < 6; ++i) s.push_back(kChars[pick(rng)]);
  return s;
}

}  // namespace

Result<std::string> canonical(std::string_view path) {
  if (has_nul(path)) return fail(nul_error("Cannot resolve the path"));
  std::string p(path);
  // Given a null buffer, realpath allocates the result itself, hence the free below. It fails when
  // a part of the path does not exist.
  char* resolved = ::realpath(p.c_str(), nullptr);
  if (!resolved) return fail(Error::from_errno("Cannot resolve " + p, errno));
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Makes a path absolute without asking whether it exists or where its links lead. From /home/me,
// "../a/./b" becomes "/home/me/../a/./b" and folds to "/home/a/b".
std::string absolute(std::string_view path) {
  std::string p(path);
  if (p.empty() || p[0] != '/') {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf)) p = std::string(buf) + "/" + p;
  }
  // Fold "." and ".." lexically.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string part = p.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (auto& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

namespace {

// The metadata `stat_fn` (stat, or lstat for a link itself) gives of a path.
Result<Metadata> metadata_by(std::string_view path, int (*stat_fn)(const char*, struct stat*)) {
  if (has_nul(path)) return fail(nul_error("Cannot read the file's metadata"));
  std::string p(path);
  struct stat st;
  if (retry([&] { return stat_fn(p.c_str(), &st); }) != 0)
    return fail(Error::from_errno("Cannot read the metadata of " + p, errno));
  return from_stat(st);
}

}  // namespace

Result<Metadata> metadata(std::string_view path) { return metadata_by(path, ::stat); }

Result<Metadata> symlink_metadata(std::string_view path) { return metadata_by(path, ::lstat); }

// False for every failure, also when a folder on the way may not be searched or a link dangles.
bool exists(std::string_view path) { return metadata(path).has_value(); }

bool is_dir(std::string_view path) {
  auto m = metadata(path);
  return m && m->type == FileType::Directory;
}

namespace {

// Opens a regular file for reading into `fd` and gives its metadata. O_NONBLOCK: opening a FIFO for
// reading must not wait for a writer. A folder fails as reading it would, with the system's error; other
// kinds of file are refused unread.
Result<struct stat> open_regular(const std::string& p, Fd& fd) {
  fd.reset(retry([&] { return ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
  if (fd.get() < 0) return fail(Error::from_errno("Cannot open " + p, errno));
  struct stat st;
  // The open descriptor is asked, not the path, so the answer is about the very file that gets
  // read, even if the name passes to another file meanwhile.
  if (retry([&] { return ::fstat(fd.get(), &st); }) != 0)
    return fail(Error::from_errno("Cannot read the metadata of " + p, errno));
  if (S_ISDIR(st.st_mode))
    return fail(Error::from_errno("Cannot read " + p, EISDIR).with_kind(ErrorKind::NotRegularFile));
  if (!S_ISREG(st.st_mode)) return fail(Error("It is not a regular file", ErrorKind::NotRegularFile));
  return st;
}

// Reads a regular file up to `max` bytes; `over` tells whether more followed.
Result<std::string> read_regular(std::string_view path, uint64_t max, bool& over) {
  over = false;
  if (has_nul(path)) return fail(nul_error("Cannot open the file"));
  std::string p(path);
  Fd fd;
  auto opened = open_regular(p, fd);
  if (!opened) return fail(opened.error());
  const struct stat& st = *opened;
  std::string out;
  uint64_t hint = static_cast<uint64_t>(st.st_size);
  // The size is only a hint for the first allocation: the file may grow, and some report 0 though
  // they have content. The min keeps a huge file from reserving more than max + 1 bytes.
  out.reserve(static_cast<size_t>(std::min<uint64_t>(hint, max) + 1));
  char buf[65536];
  // One byte beyond `max` is asked for, to tell a file of exactly `max` bytes from a longer one.
  for (;;) {
    // With max = 10, a file of 10 bytes yields 10, then a read of 1 byte returns 0 and `over`
    // stays false. A file of 11 bytes yields 11, is cut to 10 and sets `over`.
    uint64_t room = max + 1 - out.size();
    size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, room));
    ssize_t n = retry([&] { return ::read(fd.get(), buf, want); });
    if (n < 0) return fail(Error::from_errno("Cannot read " + p, errno));
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > max) {
      out.resize(static_cast<size_t>(max));
      over = true;
      break;
    }
  }
  return out;
}

}  // namespace

Result<std::string> read_file(std::string_view path, uint64_t limit) {
  bool over = false;
  auto out = read_regular(path, limit, over);
  if (out && over) {
    return fail(Error("The file is larger than " + std::to_string(limit) + " bytes", ErrorKind::TooLarge));
  }
  return out;
}

Result<std::string> read_head(std::string_view path, uint64_t max) {
  bool over = false;
  return read_regular(path, max, over);
}

// Lists the names in the order the system gives them, unsorted, with links shown as links. An
// error midway discards what was gathered.
Result<std::vector<DirEntry>> list_dir(std::string_view path) {
  if (has_nul(path)) return fail(nul_error("Cannot list the folder"));
  std::string p(path);
  int fd = retry([&] { return ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return fail(Error::from_errno("Cannot list " + p, errno));
  // On success the stream owns the descriptor and closedir closes it; on failure it is still ours
  // to close.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int err = errno;
    ::close(fd);
    return fail(Error::from_errno("Cannot list " + p, err));
  }
  std::vector<DirEntry> out;
  for (;;) {
    // readdir returns null both at the end and on an error. Only errno tells them apart, so it
    // must be zero beforehand.
    errno = 0;
    struct dirent* e = ::readdir(dir);
    if (!e) {
      if (errno == EINTR) continue;
      if (errno != 0) {
        int err = errno;
        ::closedir(dir);
        return fail(Error::from_errno("Cannot list " + p, err));
      }
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    FileType type = FileType::Other;
    switch (e->d_type) {
      case DT_REG: type = FileType::Regular; break;
      case DT_DIR: type = FileType::Directory; break;
      case DT_LNK: type = FileType::Symlink; break;
      // Some file systems do not fill in the type. The entry is then looked up without following
      // links, to agree with DT_LNK; if that fails too, it stays Other.
      case DT_UNKNOWN: {
        struct stat st;
        if (retry([&] { return ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW); }) == 0)
          type = type_of(st.st_mode);
        break;
      }
      default: break;
    }
    out.push_back({std::move(name), type});
  }
  ::closedir(dir);
  return out;
}

// Makes a folder and its missing parents by recursion, topmost first: "a", then "a/b", then
// "a/b/c". An existing folder, a link to one and an empty path count as success. Parents made
// before a failure stay.
Result<void> create_dirs(std::string_view path) {
  if (has_nul(path)) return fail(nul_error("Cannot create the folder"));
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p.empty()) return {};
  if (is_dir(p)) return {};
  std::string up = parent(p);
  if (up != p && up != "." && up != "/") {
    if (auto r = create_dirs(up); !r) return r;
  }
  // EEXIST is no failure yet, since another process may have made the folder after the check
  // above. The is_dir below then tells a folder from a file of that name.
  if (retry([&] { return ::mkdir(p.c_str(), 0777); }) != 0 && errno != EEXIST)
    return fail(Error::from_errno("Cannot create the folder " + p, errno));
  if (!is_dir(p))
    return fail(Error("Cannot create the folder " + p + ": a file has that name", ErrorKind::AlreadyExists));
  return {};
}

Result<void> remove_file(std::string_view path) {
  if (has_nul(path)) return fail(nul_error("Cannot remove the file"));
  std::string p(path);
  if (retry([&] { return ::unlink(p.c_str()); }) != 0) return fail(Error::from_errno("Cannot remove " + p, errno));
  return {};
}

// Moves a file only if the new name is free. The system tests and takes the name in one step, so a
// file that appears at the last moment is not overwritten. A taken name gives AlreadyExists.
Result<void> rename_noreplace(std::string_view from, std::string_view to) {
  if (has_nul(from) || has_nul(to)) return fail(nul_error("Cannot rename"));
  std::string f(from), t(to);
#if defined(__APPLE__)
  int r = retry([&] { return ::renamex_np(f.c_str(), t.c_str(), RENAME_EXCL); });
#elif defined(__linux__)
  int r = retry([&] {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, f.c_str(), AT_FDCWD, t.c_str(), RENAME_NOREPLACE));
  });
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without RENAME_NOREPLACE: link + unlink also refuses an existing target (files only).
    r = retry([&] { return ::link(f.c_str(), t.c_str()); });
    if (r == 0) retry([&] { return ::unlink(f.c_str()); });
  }
#else
#error "no rename without replace on this platform"
#endif
  if (r != 0) {
    auto e = Error::from_errno("Cannot rename " + f + " to " + t, errno);
    return fail(std::move(e));
  }
  return {};
}

// Copies a regular file to a name that must not exist yet, with the source's permission bits less
// the umask. fail_at lets a caller make a write fail on purpose. The copy is not flushed to disk.
Result<void> copy_exclusive(std::string_view from, std::string_view to,
                            const std::function<bool(WriteStage)>& fail_at) {
  if (has_nul(from) || has_nul(to)) return fail(nul_error("Cannot copy"));
  std::string f(from), t(to);
  Fd in;
  auto opened = open_regular(f, in);
  if (!opened) return fail(opened.error());
  const struct stat& st = *opened;
  Fd out(
      retry([&] { return ::open(t.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, st.st_mode & 07777); }));
  if (out.get() < 0) return fail(Error::from_errno("Cannot create " + t, errno));
  // Only the file made here is removed: an existing target never got this far.
  auto cleanup = [&](Error e) {
    out.reset();
    ::unlink(t.c_str());
    return fail(std::move(e));
  };
  char buf[65536];
  for (;;) {
    ssize_t n = retry([&] { return ::read(in.get(), buf, sizeof buf); });
    if (n < 0) return cleanup(Error::from_errno("Cannot read " + f, errno));
    if (n == 0) break;
    size_t done = 0;
    while (done < static_cast<size_t>(n)) {
      if (fail_at && fail_at(WriteStage::Write)) return cleanup(Error::from_errno("Cannot write " + t, EIO));
      ssize_t w = retry([&] { return ::write(out.get(), buf + done, static_cast<size_t>(n) - done); });
      if (w < 0) return cleanup(Error::from_errno("Cannot write " + t, errno));
      done += static_cast<size_t>(w);
    }
  }
  // Some file systems report a failed write only on close. The descriptor is given up by then, so
  // the reset in cleanup does nothing and just the file is removed.
  if (out.close_checked() != 0) return cleanup(Error::from_errno("Cannot write " + t, errno));
  return {};
}

Result<void> rename(std::string_view from, std::string_view to) {
  if (has_nul(from) || has_nul(to)) return fail(nul_error("Cannot rename"));
  std::string f(from), t(to);
  if (retry([&] { return ::rename(f.c_str(), t.c_str()); }) != 0)
    return fail(Error::from_errno("Cannot rename " + f + " to " + t, errno));
  return {};
}

Result<void> full_flush_fd(int fd) {
#if defined(__APPLE__)
  // F_FULLFSYNC asks the drive to empty its own cache, which fsync on macOS does not. Where it is
  // refused, the plain fsync below is tried.
  if (retry([&] { return ::fcntl(fd, F_FULLFSYNC); }) == 0) return {};
#endif
  if (retry([&] { return ::fsync(fd); }) != 0) return fail(Error::from_errno("Cannot flush the file to disk", errno));
  return {};
}

// Makes a new name in a folder last: flushing a file need not cover its folder entry. On Apple
// systems this does nothing and succeeds.
Result<void> flush_dir(std::string_view dir) {
#if defined(__APPLE__)
  (void)dir;
  return {};
#else
  if (has_nul(dir)) return fail(nul_error("Cannot flush the folder"));
  std::string d(dir);
  Fd fd(retry([&] { return ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (fd.get() < 0) return fail(Error::from_errno("Cannot open the folder " + d, errno));
  if (retry([&] { return ::fsync(fd.get()); }) != 0)
    return fail(Error::from_errno("Cannot flush the folder " + d, errno));
  return {};
#endif
}

namespace {

// Swaps two existing names in one step; -1 with errno set when either is missing or the file system
// cannot swap.
int swap_files(const std::string& a, const std::string& b) {
#if defined(__APPLE__)
  return retry([&] { return ::renamex_np(a.c_str(), b.c_str(), RENAME_SWAP); });
#else
  return retry([&] {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE));
  });
#endif
}

// A temporary file ".tmp" + 6 random letters or digits created exclusively in `dir` with `mode` (the umask
// applies), written whole, given the permission bits `chmod_to` when set, optionally flushed, then closed.
// On failure nothing is left behind.
Result<std::string> write_new_temporary(const std::string& dir, std::string_view data, mode_t mode,
                                        std::optional<mode_t> chmod_to, bool full_flush,
                                        const std::function<bool(WriteStage)>& fail_at) {
  auto injected = [&](WriteStage s) { return fail_at && fail_at(s); };
  std::string tmp;
  Fd fd;
  // Only a taken name is worth another try with a new suffix; other errors return at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    tmp = join(dir, ".tmp" + random_suffix());
    int f = injected(WriteStage::Create)
                ? (errno = EACCES, -1)
                : retry([&] { return ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode); });
    if (f >= 0) {
      fd.reset(f);
      break;
    }
    if (errno != EEXIST) return fail(Error::from_errno("Cannot create a temporary file in " + dir, errno));
  }
  if (fd.get() < 0) return fail(Error("Cannot create a temporary file in " + dir));

  auto cleanup = [&](Error e) {
    fd.reset();
    ::unlink(tmp.c_str());
    return fail(std::move(e));
  };

  size_t done = 0;
  while (done < data.size()) {
    if (injected(WriteStage::Write)) return cleanup(Error::from_errno("Cannot write " + tmp, EIO));
    ssize_t n = retry([&] { return ::write(fd.get(), data.data() + done, data.size() - done); });
    if (n < 0) return cleanup(Error::from_errno("Cannot write " + tmp, errno));
    done += static_cast<size_t>(n);
  }
  // Empty data never enters the loop, so the injected write failure is asked for here.
  if (data.empty() && injected(WriteStage::Write)) return cleanup(Error::from_errno("Cannot write " + tmp, EIO));
  if (chmod_to && retry([&] { return ::fchmod(fd.get(), *chmod_to); }) != 0)
    return cleanup(Error::from_errno("Cannot set the permissions of " + tmp, errno));
  if (full_flush) {
    if (injected(WriteStage::Flush)) return cleanup(Error::from_errno("Cannot flush the file to disk", EIO));
    if (auto r = full_flush_fd(fd.get()); !r) return cleanup(r.error());
  }
  // Closing before the name is returned lets a late write error stop the caller from moving an
  // incomplete file into place.
  if (fd.close_checked() != 0) return cleanup(Error::from_errno("Cannot write " + tmp, errno));
  return tmp;
}

}  // namespace

// Leaves a flushed and closed file and gives its name; the caller must then move or remove it. The
// umask narrows `mode`, as no chmod follows.
Result<std::string> write_temporary(std::string_view dir, std::string_view data, uint32_t mode) {
  if (has_nul(dir)) return fail(nul_error("Cannot write the file"));
  return write_new_temporary(std::string(dir), data, static_cast<mode_t>(mode), std::nullopt, true, {});
}

// Replaces a file so that readers find the old text or the new, never a part. It writes a
// temporary in the target's folder, since a rename cannot cross file systems, lets before_rename
// look at it, puts it in place and flushes the folder if asked. A failure before the replacement
// removes the temporary and leaves the target as it was.
Result<void> atomic_write(std::string_view path, std::string_view data, const AtomicOptions& options) {
  if (has_nul(path)) return fail(nul_error("Cannot write the file"));
  std::string target(path);
  std::string dir = parent(target);
  auto injected = [&](WriteStage s) { return options.fail_at && options.fail_at(s); };

  mode_t mode = options.mode.value_or(0644);
  if (options.copy_permissions) {
    struct stat st;
    if (retry([&] { return ::stat(target.c_str(), &st); }) == 0) mode = st.st_mode & 07777;
  }

  // Created owner-only; its permissions are set before the flush, whatever the umask.
  auto written = write_new_temporary(dir, data, 0600, mode, options.full_flush, options.fail_at);
  if (!written) return fail(written.error());
  const std::string tmp = std::move(*written);
  auto cleanup = [&](Error e) {
    ::unlink(tmp.c_str());
    return fail(std::move(e));
  };
  if (options.before_rename) {
    if (auto r = options.before_rename(tmp); !r) return cleanup(r.error());
  }
  if (injected(WriteStage::Rename)) return cleanup(Error::from_errno("Cannot replace " + target, EIO));
  bool replaced = false;
  if (options.displaced) {
    // After the swap `tmp` names the old file, so `displaced` can look at exactly what was
    // replaced, including a change made at the last moment. An error from it swaps the two back.
    if (swap_files(tmp, target) == 0) {
      if (auto ok = options.displaced(tmp); !ok) {
        // The old file goes back and the new one is dropped; should that fail, the old text stays beside it.
        if (swap_files(tmp, target) != 0)
          return fail(Error("The text found in " + target + " was kept in " + tmp).caused_by(ok.error()));
        return cleanup(ok.error());
      }
      ::unlink(tmp.c_str());
      replaced = true;
    } else if (errno != EINVAL && errno != ENOSYS && errno != ENOENT && errno != ENOTSUP) {
      return cleanup(Error::from_errno("Cannot replace " + target, errno));
    }
  }
  // Taken when there is no `displaced` callback, no target to swap with (ENOENT) or no support for
  // swapping; `displaced` is not called in these cases.
  if (!replaced && retry([&] { return ::rename(tmp.c_str(), target.c_str()); }) != 0)
    return cleanup(Error::from_errno("Cannot replace " + target, errno));
  if (options.full_flush) {
    // The new name should survive a power loss too, but the file is in place already: a failure here does
    // not undo the replace.
    Result<void> flushed = injected(WriteStage::FlushDir)
                               ? Result<void>(fail(Error::from_errno("Cannot flush the folder " + dir, EIO)))
                               : flush_dir(dir);
    if (!flushed)
      log::get("base::fs")
          ->warn("{} was replaced, but its folder was not flushed: {}", target, flushed.error().to_string());
  }
  return {};
}

// Works on the text alone: "/a/b/" gives "/a", "/a" gives "/", "a" gives "." and "/" gives itself.
std::string parent(std::string_view path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

// "/a/b/" gives "b"; "/" gives an empty name, because nothing follows its slash.
std::string file_name(std::string_view path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::optional<std::string> normal_name(std::string_view path) {
  std::string name = file_name(path);
  if (name.empty() || name == "." || name == ".." || name == "/") return std::nullopt;
  return name;
}

// An absolute `b` replaces `a`, and an empty or "." `a` is left out, so "." and "x" give "x". An
// empty `b` leaves a trailing slash: "a" becomes "a/".
std::string join(std::string_view a, std::string_view b) {
  if (a.empty() || a == ".") return std::string(b);
  if (!b.empty() && b[0] == '/') return std::string(b);
  std::string out(a);
  if (out.back() != '/') out.push_back('/');
  out += b;
  return out;
}

// "/a//b/./c" gives "/", "a", "b" and "c"; a ".." is kept. The leading slash counts as a part, so
// an absolute path does not match a relative one. The views point into `path`, whose text must
// outlive them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.empty() && path[0] == '/') out.push_back(path.substr(0, 1));
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (!part.empty() && part != ".") out.push_back(part);
    i = j + 1;
  }
  return out;
}

// Compares whole parts, not characters: "/a/b" starts with "/a", but "/ab" does not. An empty base
// matches every path.
bool starts_with(std::string_view path, std::string_view base) {
  auto p = components(path);
  auto b = components(base);
  return b.size() <= p.size() && std::equal(b.begin(), b.end(), p.begin());
}

}  // namespace base::fs
