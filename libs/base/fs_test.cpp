#include "base/fs.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/temp_dir.h"

namespace base::fs {
namespace {

// read_head takes at most the asked bytes, whether the file is shorter, exact or longer.
TEST(ReadHead, StopsAtTheLimit) {
  TempDir dir;
  struct Case {
    std::string contents;
    uint64_t max;
    std::string want;
  };
  for (const Case& c : std::vector<Case>{{"abcdef", 3, "abc"}, {"abc", 3, "abc"}, {"ab", 3, "ab"}, {"", 3, ""}}) {
    std::string path = dir.write("f", c.contents);
    auto got = read_head(path, c.max);
    ASSERT_TRUE(got) << c.contents;
    EXPECT_EQ(*got, c.want);
  }
}

// A FIFO is refused at once instead of blocking until a writer comes.
TEST(ReadHead, RefusesFifoWithoutBlocking) {
  TempDir dir;
  std::string path = dir.file("x.md");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  auto head = read_head(path, 10);
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().kind(), ErrorKind::NotRegularFile);
  auto whole = read_file(path, 10);
  ASSERT_FALSE(whole);
  EXPECT_EQ(whole.error().kind(), ErrorKind::NotRegularFile);
}

TEST(Components, IgnoreDoubledTrailingAndDotParts) {
  struct Case {
    std::string path;
    std::vector<std::string_view> want;
  };
  for (const Case& c : std::vector<Case>{
           {"/a//./b/", {"/", "a", "b"}},
           {"a/b", {"a", "b"}},
           {"./a/../b", {"a", "..", "b"}},
           {"/", {"/"}},
           {"", {}},
       }) {
    EXPECT_EQ(components(c.path), c.want) << c.path;
  }
  EXPECT_TRUE(starts_with("/N/a/b.md", "/N/"));
  EXPECT_TRUE(starts_with("/N", "/N"));
  EXPECT_FALSE(starts_with("/No/a.md", "/N"));
  EXPECT_FALSE(starts_with("N/a.md", "/N"));
}

}  // namespace
}  // namespace base::fs
