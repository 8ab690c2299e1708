// The bench mode end to end: `pennet` with PENNET_BENCH on a generated note in a real window under Xvfb,
// its report on standard output, its exit status and what it leaves on disk.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../bench/edited_notes.h"
#include "base/temp_dir.h"
#include "run.h"

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// xvfb-run with -a takes the first free display from 99 up, and two started at once can pick the same one;
// the window tests take their turns on those, so these start their search from a number of their own.
std::vector<std::string> on_display(std::vector<std::string> command) {
  command.insert(command.begin(), {"/usr/bin/xvfb-run", "-a", "-n", std::to_string(200 + ::getpid() % 500)});
  return command;
}

e2e::Env bench_env(const base::TempDir& home, const std::string& scenario) {
  return {{"PENNET_HOME", home.file("support")},
          {"HOME", home.path()},
          {"PENNET_BENCH", scenario},
          {"QT_QPA_PLATFORM", "xcb"},
          {"LSAN_OPTIONS", "suppressions=" PENNET_SOURCE_DIR "/libs/ui/tools/lsan_suppressions.txt"}};
}

// Typing into a 1 MiB note: 300 frames give 295 samples after the warm-up, no intervals, status 0; the
// note on disk is untouched and no session is written.
TEST(Bench, TypingReportsAndLeavesTheNote) {
  base::TempDir home;
  bench_notes::Generator generator(38);
  const std::string text = generator.mixed_note(1024 * 1024);
  const std::string note = home.write("notes/mixed.md", text);
  const e2e::Outcome o = e2e::run(on_display({PENNET_BIN, note}), bench_env(home, "typing"));
  EXPECT_EQ(o.status, 0) << o.err;
  const std::regex report(
      "bench typing\n"
      "  edit→paint: n=295 p50=[0-9.]+ms p95=[0-9.]+ms p99=[0-9.]+ms max=[0-9.]+ms\n"
      "  process cpu: n=29[45] p50=[0-9.]+ms p95=[0-9.]+ms p99=[0-9.]+ms max=[0-9.]+ms\n"
      "  frame cpu: n=295 p50=[0-9.]+ms p95=[0-9.]+ms p99=[0-9.]+ms max=[0-9.]+ms\n"
      "  frame interval: none\n");
  EXPECT_TRUE(std::regex_match(o.out, report)) << o.out << o.err;
  EXPECT_EQ(e2e::read(note), text);
  EXPECT_FALSE(exists(home.file("support/session.json")));
  // At quit the editor leaves its note as every editor does: the note's seen copy holds the typed text.
  std::string typed;
  for (int i = 0; i < 50; ++i) typed += "xxxxx ";
  int seen_with_typing = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.file("support"))) {
    if (entry.is_regular_file() && e2e::read(entry.path()).find(typed) != std::string::npos) ++seen_with_typing;
  }
  EXPECT_EQ(seen_with_typing, 1);
}

// Orbiting the example note's model: the frames are timed with their intervals, memory is sampled at the
// first and the last frame (the GPU's allocations by then include the view's render target), and the
// model's view reports its own figures.
TEST(Bench, OrbitReportsTheModel) {
  base::TempDir home;
  e2e::Env env = bench_env(home, "orbit");
  env["PENNET_FRAMES"] = "+40";
  const e2e::Outcome o = e2e::run(on_display({PENNET_BIN, PENNET_SOURCE_DIR "/examples/notes/Model.md"}), env);
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string series = " p50=[0-9.]+ms p95=[0-9.]+ms p99=[0-9.]+ms max=[0-9.]+ms\n";
  const std::regex report(
      "bench orbit\n"
      "  edit→paint: none\n"
      "  process cpu: n=3[45]" +
      series + "  frame cpu: n=35" + series + "  frame interval: n=34" + series +
      "  intervals over 16\\.7ms: [0-9]+  over 33\\.4ms: [0-9]+\n"
      "  memory @1: footprint [1-9][0-9]*\\.[0-9] MB, metal allocated [0-9]+\\.[0-9] MB\n"
      "  memory @40: footprint [1-9][0-9]*\\.[0-9] MB, metal allocated (0\\.[1-9]|[1-9][0-9]*\\.[0-9]) MB\n"
      "  viewport triangle\\.gltf: fresh frames=[1-9][0-9]* stalled=[0-9]+\n"
      "    viewport paint cpu: n=[1-9][0-9]*" +
      series + "    submit→ready: n=[1-9][0-9]*" + series);
  EXPECT_TRUE(std::regex_match(o.out, report)) << o.out << o.err;
}

// A note that cannot be read ends at once with the error and status 1, before any window: without a
// display, trying to open one would fail differently.
TEST(Bench, UnreadableNoteIsReported) {
  base::TempDir home;
  for (const std::string& path : {home.file("missing.md"), home.path()}) {
    e2e::Env env = bench_env(home, "typing");
    env.erase("QT_QPA_PLATFORM");
    const e2e::Outcome o = e2e::run({PENNET_BIN, path}, env);
    EXPECT_EQ(o.status, 1) << path;
    EXPECT_THAT(o.err, testing::StartsWith("pennet: ")) << path;
    EXPECT_EQ(o.out, "") << path;
  }
}

}  // namespace
