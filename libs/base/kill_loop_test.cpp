// The kill loop of the crash tests: kills follow the child's reports, so they fall into its work however
// busy the machine, and the check learns what the child had finished.
#include "base/kill_loop.h"

#include <charconv>
#include <optional>
#include <string>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "base/fs.h"
#include "base/temp_dir.h"

namespace base::kill_loop {
namespace {

// The counter a child keeps in a file, or none when the file holds anything else.
std::optional<uint64_t> counter(const std::string& path) {
  auto text = fs::read_file(path, 64);
  if (!text) return std::nullopt;
  uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
  if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return n;
}

// A child that counts on in a file, one whole write a step, from where the last one was killed. After each
// kill the file holds the last count the child reported or the next: what it finished stays, and nothing
// it never wrote appears. Some kills fall into a write, some into a child's start.
TEST(KillLoop, KillsFallIntoTheChildsWorkAndTheCheckSeesWhatItFinished) {
  TempDir dir;
  const std::string file = dir.write("count", "0");
  constexpr int kKills = 60;
  int checked = 0;
  const Counts counts = kill_repeatedly(
      kKills, {dir.path()},
      [&](const Progress& progress) {
        auto n = counter(file);
        if (!n) ::_exit(2);
        progress.report(*n);
        for (;;) {
          if (!fs::atomic_write(file, std::to_string(++*n))) ::_exit(3);
          progress.report(*n);
        }
      },
      [&](const Seen& seen) {
        EXPECT_EQ(seen.kill, checked++);
        const auto n = counter(file);
        ASSERT_TRUE(n) << "the count is broken";
        ASSERT_EQ(seen.last.has_value(), seen.reports > 0);
        if (seen.last) {
          EXPECT_GE(*n, *seen.last);
          EXPECT_LE(*n, *seen.last + 1);
        }
      });
  EXPECT_EQ(counts.kills, kKills);
  EXPECT_EQ(checked, kKills);
  EXPECT_GT(counts.reports, kKills);
  EXPECT_GT(counts.before_first_report, 0);
  EXPECT_GT(counts.interrupted, 0) << "no kill fell into a write";
}

// A child that ends by itself, instead of being killed, fails the test with its status.
TEST(KillLoop, AWriterThatEndsFailsTheTest) {
  int checked = 0;
  EXPECT_NONFATAL_FAILURE(kill_repeatedly(
                              1, {}, [](const Progress&) { ::_exit(7); }, [&](const Seen&) { ++checked; }),
                          "stopped on its own at kill 0 with status 7");
  EXPECT_EQ(checked, 1);
}

}  // namespace
}  // namespace base::kill_loop
