#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/log_capture.h"
#include "base/scoped_env.h"
#include "base/stepping_clock.h"
#include "base/temp_dir.h"
#include "pennet_editor/session.h"

namespace pennet_editor::session {
namespace {

using base::ScopedEnv;
using base::TempDir;
using Ranges = std::vector<Range>;

// The seen copy is named by the FNV-1a hash of the path's bytes, so two spellings name two copies.
TEST(SeenCopies, PathIsTheHashOfTheBytes) {
  EXPECT_EQ(seen_path("/s/seen", "a"), "/s/seen/af63dc4c8601ec8c.md");
  EXPECT_NE(seen_path("/s", "/n//a.md"), seen_path("/s", "/n/a.md"));
}

class SeenFiles : public ::testing::Test {
 protected:
  TempDir support;
  ScopedEnv env{{"PENNET_HOME", support.path()}};
};

// A note never seen has no copy; keeping one makes it the copy, byte for byte.
TEST_F(SeenFiles, KeepThenRead) {
  EXPECT_EQ(last_seen("/n/a.md"), std::nullopt);
  keep_seen("/n/a.md", "# A\r\nbody\n");
  EXPECT_EQ(last_seen("/n/a.md"), "# A\r\nbody\n");
  keep_seen("/n/a.md", "");
  EXPECT_EQ(last_seen("/n/a.md"), "");
  auto meta = base::fs::metadata(seen_path(support.file("seen"), "/n/a.md"));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->mode, 0600u);
}

// Keeping the text already stored writes nothing: the file's modification time stays.
TEST_F(SeenFiles, UnchangedTextIsNotWritten) {
  keep_seen("/n/a.md", "same");
  const std::string path = seen_path(support.file("seen"), "/n/a.md");
  const struct timespec old[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  keep_seen("/n/a.md", "same");
  EXPECT_EQ(base::fs::metadata(path)->mtime_sec, 1000);
  keep_seen("/n/a.md", "other");
  EXPECT_NE(base::fs::metadata(path)->mtime_sec, 1000);
}

// A copy that is not UTF-8 is no copy.
TEST_F(SeenFiles, InvalidUtf8IsAbsent) {
  const std::string dir = support.file("seen");
  ASSERT_TRUE(base::fs::create_dirs(dir));
  ASSERT_TRUE(base::fs::atomic_write(seen_path(dir, "/n/a.md"), "bad \xff"));
  EXPECT_EQ(last_seen("/n/a.md"), std::nullopt);
}

// A copy that cannot be written is logged and the work goes on.
TEST_F(SeenFiles, WriteFailureIsLogged) {
  base::log::Capture log("pennet_editor::session");
  support.write("seen", "a file where the folder would be");
  keep_seen("/n/a.md", "text");
  EXPECT_EQ(log.count("could not keep a seen copy of /n/a.md: "), 1u) << log.text();
  EXPECT_EQ(last_seen("/n/a.md"), std::nullopt);
}

// Without a support folder nothing is read or written.
TEST(SeenCopies, NoSupportFolder) {
  TempDir dir;
  ScopedEnv env({{"PENNET_HOME", std::nullopt}, {"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}});
  EXPECT_EQ(seen_dir(), std::nullopt);
  keep_seen("/n/a.md", "text");
  EXPECT_EQ(last_seen("/n/a.md"), std::nullopt);
}

// The lines of the current text that differ from the seen one, as whole lines without their last break;
// a deletion marks the line that now stands where the deleted lines were.
TEST(ChangedLines, Table) {
  struct Case {
    std::string name;
    std::string seen;
    std::string text;
    Ranges want;
  };
  for (const Case& c : std::vector<Case>{
           {"same", "a\nb\n", "a\nb\n", {}},
           {"one line replaced", "a\nb\nc\n", "a\nX\nc\n", {{2, 3}}},
           {"line added without break", "a\nb\n", "a\nb\nc", {{4, 5}}},
           {"middle line deleted", "a\nb\nc\n", "a\nc\n", {{2, 3}}},
           {"last line deleted", "a\nb\n", "a\n", {{2, 2}}},
           {"two adjacent lines", "a\nb\nc\nd\n", "a\nX\nY\nd\n", {{2, 5}}},
           // The deletion marks "c", which stands one line feed before the replaced "d".
           {"ranges one line feed apart join", "a\nb\nc\nd\n", "a\nc\nX\n", {{2, 5}}},
           {"lines two apart stay apart", "a\nb\nc\nd\n", "X\nb\nc\nY\n", {{0, 1}, {6, 7}}},
           {"LF to CRLF", "a\nb\nc\n", "a\nb\r\nc\n", {{2, 4}}},
           {"everything new", "", "a\nb\n", {{0, 3}}},
           {"everything gone", "a\nb\n", "", {{0, 0}}},
           // A lone CR stays inside its line for the diff and the line starts alike.
           {"lone CR", "a\rb\nc\n", "a\rB\nc\n", {{0, 3}}},
           {"lone CR before change", "a\rb\nc\n", "a\rb\nC\n", {{4, 5}}},
       }) {
    EXPECT_EQ(changed_lines(c.seen, c.text), c.want) << c.name;
  }
}

// Past the deadline the diff reports what is left as changed: ranges get coarser but stay whole lines of
// the current text, in order, apart, and cover every line that changed.
TEST(ChangedLines, DeadlineGivesCoarseValidRanges) {
  std::string seen, text;
  for (int i = 0; i < 400; ++i) {
    seen += "line " + std::to_string(i) + "\n";
    // Changed lines repeat lines of the seen text, so the search cannot set them aside as unique.
    text += "line " + std::to_string(i % 7 == 3 ? i + 1 : i) + "\n";
  }
  // A clock that stands still never reaches the deadline, however busy the machine is.
  const base::FakeClock still;
  const Ranges fine = changed_lines(seen, text, still);
  const base::SteppingClock clock(60 * base::kMillisecond);
  const Ranges coarse = changed_lines(seen, text, clock);
  EXPECT_LT(coarse.size(), fine.size());
  uint64_t last_end = 0;
  for (size_t i = 0; i < coarse.size(); ++i) {
    const Range& r = coarse[i];
    ASSERT_LE(r.start, r.end);
    ASSERT_LE(r.end, text.size());
    if (i > 0) {
      EXPECT_GT(r.start, last_end + 1);
    }
    EXPECT_TRUE(r.start == 0 || text[r.start - 1] == '\n');
    EXPECT_TRUE(r.end == text.size() || text[r.end] == '\n');
    last_end = r.end;
  }
  for (const Range& f : fine) {
    bool covered = false;
    for (const Range& r : coarse) covered |= r.start <= f.start && f.end <= r.end;
    EXPECT_TRUE(covered) << f.start << ".." << f.end;
  }
}

}  // namespace
}  // namespace pennet_editor::session
