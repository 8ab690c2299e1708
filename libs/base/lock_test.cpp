// The exclusive file lock: one holder at a time, released with its holder, never waited for.
#include "base/lock.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/temp_dir.h"

namespace base {
namespace {

TEST(FileLock, OneHolderAtATimeAndReleasedWithIt) {
  TempDir dir;
  const std::string path = dir.file("app.lock");
  auto first = FileLock::try_take(path);
  ASSERT_TRUE(first && *first) << (first ? "" : first.error().to_string());
  EXPECT_TRUE((*first)->held());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A second open of the file, even in this process, finds it taken.
  auto second = FileLock::try_take(path);
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);

  // Moved, it is still held; released, it can be taken again.
  FileLock moved = std::move(**first);
  EXPECT_FALSE(FileLock::try_take(path).value());
  moved = FileLock();
  EXPECT_TRUE(FileLock::try_take(path).value());
}

// A holder that dies without letting go leaves nothing behind that stops the next one.
TEST(FileLock, ReleasedWhenTheHolderIsKilled) {
  TempDir dir;
  const std::string path = dir.file("app.lock");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto lock = FileLock::try_take(path);
    const char c = lock && *lock ? 'y' : 'n';
    [[maybe_unused]] ssize_t w = ::write(ready[1], &c, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(c, 'y');
  EXPECT_FALSE(FileLock::try_take(path).value());
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(FileLock::try_take(path).value());
}

TEST(FileLock, SomethingElseAtThePathIsAnError) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  auto fifo = FileLock::try_take(dir.file("fifo"));
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().kind(), ErrorKind::NotRegularFile);
  EXPECT_FALSE(FileLock::try_take(dir.file("missing/app.lock")));
}

}  // namespace
}  // namespace base
