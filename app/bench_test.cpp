#include "app/bench.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/hang_guard.h"
#include "base/scoped_env.h"
#include "base/temp_dir.h"
#include "pennet_doc/block.h"
#include "pennet_editor/view.h"
#include "ui/app.h"
#include "ui/window.h"

namespace pennet {
namespace {

namespace view = pennet_editor::view;
using view::BenchKind;
using view::BenchScenario;
using view::BenchStats;

std::vector<float> one_to(int n) {
  std::vector<float> v;
  for (int i = 1; i <= n; ++i) v.push_back(static_cast<float>(i));
  return v;
}

// Percentiles are the samples at (n - 1) × p, the index computed in single precision and truncated.
TEST(SummarizeSeries, Percentiles) {
  EXPECT_EQ(summarize_series("frame cpu", one_to(100)),
            "frame cpu: n=100 p50=50.00ms p95=95.00ms p99=99.00ms max=100.00ms");
  EXPECT_EQ(summarize_series("x", {4.25f}), "x: n=1 p50=4.25ms p95=4.25ms p99=4.25ms max=4.25ms");
  EXPECT_EQ(summarize_series("edit→paint", {}), "edit→paint: none");
  // Unsorted input is sorted on a copy.
  EXPECT_EQ(summarize_series("x", {3, 1, 2}), "x: n=3 p50=2.00ms p95=2.00ms p99=2.00ms max=3.00ms");
  // 229401 × 0.99 is 227106.99, but rounds to 227107 in single precision: the sample one higher.
  EXPECT_EQ(summarize_series("big", one_to(229402)),
            "big: n=229402 p50=114701.00ms p95=217931.00ms p99=227108.00ms max=229402.00ms");
}

// The sort follows IEEE 754 total order: negative NaN first, -0 before +0, positive NaN last.
TEST(SummarizeSeries, TotalOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(summarize_series("x", {nan, 1, -nan, 2}), "x: n=4 p50=1.00ms p95=2.00ms p99=2.00ms max=NaNms");
  // With 3 samples p50 is index 1: -0 sorts before +0, so +0 is the middle one.
  EXPECT_EQ(summarize_series("z", {0.0f, -0.0f, -nan}), "z: n=3 p50=-0.00ms p95=-0.00ms p99=-0.00ms max=0.00ms");
  EXPECT_EQ(summarize_series("z", {-0.0f, 0.0f, 5.0f}), "z: n=3 p50=0.00ms p95=0.00ms p99=0.00ms max=5.00ms");
  // A positive NaN is the maximum; a negative one is below everything.
  EXPECT_EQ(summarize_series("n", {nan, -1.0f}), "n: n=2 p50=-1.00ms p95=-1.00ms p99=-1.00ms max=NaNms");
  EXPECT_EQ(summarize_series("n", {-1.0f, -nan}), "n: n=2 p50=NaNms p95=NaNms p99=NaNms max=-1.00ms");
}

TEST(OrbitFrames, ReadsAnUnsignedDecimal) {
  const struct {
    std::optional<std::string> value;
    uint64_t frames;
  } cases[] = {
      {std::nullopt, 1200},
      {"+50", 50},
      {"50", 50},
      {"50 ", 1200},
      {" 50", 1200},
      {"-5", 1200},
      {"abc", 1200},
      {"", 1200},
      {"+", 1200},
      {"++5", 1200},
      {"0", 0},
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", 1200},
      {std::string("5\xff"), 1200},
  };
  for (const auto& c : cases) EXPECT_EQ(orbit_frames(c.value), c.frames) << c.value.value_or("(unset)");
}

// The name is compared exactly; only the orbits read the frame count.
TEST(BenchScenario, FromTheName) {
  const struct {
    const char* name;
    std::optional<std::string> frames;
    BenchScenario scenario;
  } cases[] = {
      {"typing", "50", {BenchKind::Typing, 0, 300, 300}},    {"orbit", std::nullopt, {BenchKind::Orbit, 0, 1200, 1200}},
      {"orbit", "+50", {BenchKind::Orbit, 0, 50, 50}},       {"orbit-scroll", "7", {BenchKind::Orbit, 6, 7, 7}},
      {"orbit-scroll", "0", {BenchKind::Orbit, 6, 0, 0}},    {"Typing", "50", {BenchKind::Scroll, 24, 600, 600}},
      {"", std::nullopt, {BenchKind::Scroll, 24, 600, 600}}, {"scroll", "50", {BenchKind::Scroll, 24, 600, 600}},
  };
  for (const auto& c : cases) EXPECT_EQ(bench_scenario(c.name, c.frames), c.scenario) << c.name;
}

// Typing starts at the end of the first paragraph with content from the middle block on.
TEST(TypingStart, FromTheMiddleOn) {
  const struct {
    const char* text;
    uint64_t offset;
  } cases[] = {
      {"", 0},
      {"Only paragraph", 14},
      {"# A\n\nFirst\n\n# B\n\nSecond\n", 23},  // blocks 4: from index 2 ("# B") on
      {"One\n\nTwo\n", 8},                      // blocks 2: from index 1
      {"Para\n\n# Heading\n", 0},               // nothing after the middle is a paragraph
      {"A\n\nB\n\n```\ncode\n```\n", 4},        // from index 1: "B"
  };
  for (const auto& c : cases) {
    const pennet_doc::BlockList blocks(pennet_doc::block::parse_blocks(c.text, true).blocks);
    EXPECT_EQ(typing_start(blocks), c.offset) << c.text;
  }
}

// PENNET_BENCH_AT, when it reads as an unsigned decimal, places the typing instead of typing_start.
TEST(TypingPlace, FromTheVariableElseTheMiddle) {
  const pennet_doc::BlockList blocks(pennet_doc::block::parse_blocks("One\n\nTwo\n", true).blocks);
  const struct {
    std::optional<std::string> at;
    uint64_t offset;
  } cases[] = {
      {std::nullopt, 8}, {"2", 2}, {"+0", 0}, {"99", 99}, {"-1", 8}, {"2x", 8}, {"", 8},
  };
  for (const auto& c : cases) EXPECT_EQ(typing_place(c.at, blocks), c.offset) << c.at.value_or("(unset)");
}

// The report: the name, the series less their first five samples, the slow intervals, memory and views.
TEST(BenchReport, Lines) {
  BenchStats s;
  s.edit_to_paint = {9, 9, 9, 9, 9};  // all warm-up
  for (int i = 0; i < 5; ++i) s.frame_cpu.push_back(100);
  for (float v : one_to(100)) s.frame_cpu.push_back(v);
  s.frame_interval = {50, 50, 50, 50, 50, 16.7f, 16.8f, 33.4f, 33.5f, std::nanf(""), 10};
  s.memory = {{1, 100 * 1048576ull, 0}, {1001, 157286400, 1048576 / 4}};
  s.viewports.push_back({"/notes/models/cube.glb", {2.0f}, {}, 30, 4});
  s.viewports.push_back(
      {"/notes/\xff"
       "bad.glb",
       {},
       {1.0f, 3.0f},
       0,
       0});
  s.viewports.push_back({"/", {}, {}, 1, 2});
  EXPECT_EQ(bench_report("orbit", s),
            "bench orbit\n"
            "  edit→paint: none\n"
            "  process cpu: none\n"
            "  frame cpu: n=100 p50=50.00ms p95=95.00ms p99=99.00ms max=100.00ms\n"
            "  frame interval: n=6 p50=16.80ms p95=33.50ms p99=33.50ms max=NaNms\n"
            "  intervals over 16.7ms: 3  over 33.4ms: 1\n"
            "  memory @1: footprint 100.0 MB, metal allocated 0.0 MB\n"
            "  memory @1001: footprint 150.0 MB, metal allocated 0.2 MB\n"
            "  viewport cube.glb: fresh frames=30 stalled=4\n"
            "    viewport paint cpu: n=1 p50=2.00ms p95=2.00ms p99=2.00ms max=2.00ms\n"
            "    submit→ready: none\n"
            "  viewport \xEF\xBF\xBD"
            "bad.glb: fresh frames=0 stalled=0\n"
            "    viewport paint cpu: none\n"
            "    submit→ready: n=2 p50=1.00ms p95=1.00ms p99=1.00ms max=3.00ms\n"
            "  viewport : fresh frames=1 stalled=2\n"
            "    viewport paint cpu: none\n"
            "    submit→ready: none\n");
}

// Without frame intervals there is no line of slow ones; an interval series of warm-up samples only
// still has one, with nothing counted.
TEST(BenchReport, IntervalCounts) {
  BenchStats s;
  EXPECT_EQ(bench_report("Typing", s),
            "bench Typing\n  edit→paint: none\n  process cpu: none\n  frame cpu: none\n  frame interval: none\n");
  s.frame_interval = {40, 40};
  EXPECT_EQ(bench_report("", s),
            "bench \n  edit→paint: none\n  process cpu: none\n  frame cpu: none\n  frame interval: none\n"
            "  intervals over 16.7ms: 0  over 33.4ms: 0\n");
}

// run_bench opens one window whose editor has no file sync, no sidebar, the scenario and the caret, and
// the run ends with the report on standard output.
TEST(RunBench, TypingRunReports) {
  base::TempDir home;
  base::ScopedEnv env{{"PENNET_HOME", home.path()}, {"HOME", home.path()}, {"PENNET_FRAMES", std::nullopt}};
  ui::App app;
  const std::string note = home.write("note.md", "# Title\n\nOne\n\nTwo\n");
  testing::internal::CaptureStdout();
  run_bench(note, "# Title\n\nOne\n\nTwo\n", "typing", app);
  ASSERT_EQ(app.windows().size(), 1u);
  ui::Window& w = *app.windows().front();
  auto editor = *w.root<view::Editor>();
  editor.update([](view::Editor& e, ui::Context<view::Editor>&) {
    EXPECT_FALSE(e.sync);
    EXPECT_FALSE(e.sidebar().shown());
    ASSERT_TRUE(e.bench_run.scenario());
    EXPECT_EQ(e.bench_run.scenario()->kind, BenchKind::Typing);
    EXPECT_EQ(e.doc.head(), 12u);  // the end of "One", the middle block
    EXPECT_EQ(e.doc.anchor(), 12u);
    EXPECT_TRUE(e.bench_run.reports());
  });
  EXPECT_TRUE(w.is_focused(editor.read().focus));
  // The report is printed by an effect of the update that ends the run.
  ASSERT_TRUE(app.run_until([&] { return !editor.read().bench_run.scenario().has_value(); }, base::kHangGuardMs));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(out.starts_with("bench typing\n  edit→paint: n=295 p50=")) << out;
  EXPECT_NE(out.find("\n  frame cpu: n=295 p50="), std::string::npos) << out;
  EXPECT_NE(out.find("\n  frame interval: none\n"), std::string::npos) << out;
  EXPECT_EQ(editor.read().doc.text().size(), 18u + 300u);
}

// The whole run ends with status 0 after the report.
TEST(RunBench, StatusAfterTheReport) {
  base::TempDir home;
  base::ScopedEnv env{{"PENNET_HOME", home.path()}, {"HOME", home.path()}, {"PENNET_FRAMES", "3"}};
  ui::App app;
  testing::internal::CaptureStdout();
  const int status = run_bench_app(app, home.write("note.md", "Text\n"), "Text\n", "orbit");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(out.starts_with("bench orbit\n  edit→paint: none\n")) << out;
}

// Closing the window before the end quits at once with status 1 and no report.
TEST(RunBench, ClosingTheWindowEndsWithoutAReport) {
  base::TempDir home;
  base::ScopedEnv env{{"PENNET_HOME", home.path()}, {"HOME", home.path()}, {"PENNET_FRAMES", "100000000"}};
  ui::App app;
  auto close = app.after(300, [&] { app.windows().front()->close(); });
  testing::internal::CaptureStdout();
  const int status = run_bench_app(app, home.write("note.md", "Text\n"), "Text\n", "orbit");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace pennet
