/*
 * Runs one scripted editor scenario and turns the frame timings it collects into a text report.
 * The note is read first, then the globals, the window and the scenario are set up, and only then
 * does the event loop start. When the scenario ends, its callback prints the report, sets the flag
 * in BenchOutcome and quits; that flag, read after the loop, decides the exit status. The parsing
 * and formatting functions work on plain values without an App.
 */
#include "app/bench.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <utility>

#include "app/model_views.h"
#include "base/env.h"
#include "base/utf8.h"
#include "kit/theme.h"
#include "pennet_doc/block.h"
#include "pennet_doc/file.h"
#include "pennet_editor/tokens.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/keys.h"
#include "ui/app.h"
#include "ui/window.h"

namespace pennet {

namespace {

using pennet_editor::view::BenchKind;
using pennet_editor::view::BenchScenario;
using pennet_editor::view::BenchStats;
using pennet_editor::view::Editor;

constexpr uint64_t kTypingFrames = 300;
constexpr uint64_t kScrollFrames = 600;
constexpr float kScrollAmount = 24.0f;
constexpr float kOrbitScrollAmount = 6.0f;
// The first frames warm caches up; the report leaves them out of the three main series.
constexpr size_t kWarmUp = 5;
constexpr float kSlowFrame = 16.7f;
constexpr float kVerySlowFrame = 33.4f;
constexpr double kMegabyte = 1048576.0;

// Whether the bench's report was printed: the status the process ends with.
struct BenchOutcome {
  bool reported = false;
};

// IEEE 754 total order as an integer key: negative NaNs first, -0 before +0, positive NaNs last.
int32_t total_order_key(float value) {
  auto bits = std::bit_cast<int32_t>(value);
  // For a negative value the shifts give 0x7fffffff, so all bits but the sign are flipped and
  // larger magnitudes sort lower; a positive value is left as it is. For example -0 is 0x80000000
  // and becomes -1, just below +0 at 0.
  bits ^= static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
  return bits;
}

std::string two_decimals(float value) {
  // The C library may write a NaN as "nan" or "-nan"; the report uses one spelling.
  if (std::isnan(value)) return "NaN";
  // Large enough for any float: the greatest has 39 digits before the point, so 43 characters with
  // sign and decimals.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
  return buffer;
}

std::string one_decimal(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.1f", value);
  return buffer;
}

std::vector<float> after_warm_up(const std::vector<float>& samples) {
  // Also keeps begin() + kWarmUp within the vector: 5 samples leave none, 6 leave one.
  if (samples.size() <= kWarmUp) return {};
  return {samples.begin() + kWarmUp, samples.end()};
}

}  // namespace

std::optional<uint64_t> unsigned_decimal(const std::optional<std::string>& value) {
  if (!value || !base::utf8::is_valid(*value)) return std::nullopt;
  std::string_view digits = *value;
  // from_chars takes no plus sign, so one is dropped here. "+7" gives 7, while "++7" fails the
  // digit check below.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  uint64_t number = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Digits alone can still be too large: 18446744073709551616, one more than 64 bits hold, gives
  // none.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

uint64_t orbit_frames(const std::optional<std::string>& value) {
  // Zero is a number like any other here: "0" asks for 0 frames and does not fall back to the
  // default.
  return unsigned_decimal(value).value_or(kDefaultOrbitFrames);
}

BenchScenario bench_scenario(std::string_view name, const std::optional<std::string>& frames) {
  if (name == "typing") return {BenchKind::Typing, 0.0f, kTypingFrames, kTypingFrames};
  if (name == "orbit" || name == "orbit-scroll") {
    const uint64_t n = orbit_frames(frames);
    return {BenchKind::Orbit, name == "orbit" ? 0.0f : kOrbitScrollAmount, n, n};
  }
  return {BenchKind::Scroll, kScrollAmount, kScrollFrames, kScrollFrames};
}

uint64_t typing_start(const pennet_doc::BlockList& blocks) {
  // With 5 blocks the search begins at index 2. Paragraphs before the middle are not considered,
  // even when no later one has content.
  for (size_t i = blocks.size() / 2; i < blocks.size(); ++i) {
    const pennet_doc::Block& b = blocks[i];
    if (b.kind == pennet_doc::BlockKind::Paragraph && b.content_start < b.end) return b.end;
  }
  return 0;
}

uint64_t typing_place(const std::optional<std::string>& at, const pennet_doc::BlockList& blocks) {
  if (const auto offset = unsigned_decimal(at)) return *offset;
  return typing_start(blocks);
}

std::string summarize_series(std::string_view label, const std::vector<float>& samples) {
  std::string out(label);
  if (samples.empty()) return out + ": none";
  std::vector<float> sorted = samples;
  // Plain < is not a valid ordering for a sort once a NaN is among the samples; the integer keys
  // place every value.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](float a, float b) { return total_order_key(a) < total_order_key(b); });
  // The index is computed in single precision, as the report has always done: for large n it can land
  // one sample higher than the exact (n - 1) × p would.
  const auto at = [&](float p) {
    // The position is cut down to a whole index, with no interpolation: of 4 samples, p50 takes
    // index 1 (from 1.5) and p95 index 2 (from 2.85). The min below guards against rounding past
    // the end.
    const float index = static_cast<float>(sorted.size() - 1) * p;
    return sorted[std::min(static_cast<size_t>(index), sorted.size() - 1)];
  };
  out += ": n=" + std::to_string(sorted.size()) + " p50=" + two_decimals(at(0.5f)) +
         "ms p95=" + two_decimals(at(0.95f)) + "ms p99=" + two_decimals(at(0.99f)) +
         "ms max=" + two_decimals(sorted.back()) + "ms";
  return out;
}

std::string bench_report(std::string_view name, const BenchStats& stats) {
  std::string out = "bench " + std::string(name) + "\n";
  out += "  " + summarize_series("edit→paint", after_warm_up(stats.edit_to_paint)) + "\n";
  out += "  " + summarize_series("process cpu", after_warm_up(stats.process_cpu)) + "\n";
  out += "  " + summarize_series("frame cpu", after_warm_up(stats.frame_cpu)) + "\n";
  const std::vector<float> intervals = after_warm_up(stats.frame_interval);
  out += "  " + summarize_series("frame interval", intervals) + "\n";
  // The test is on the full series, so a run of 1 to 5 frames still prints this line, with both
  // counts 0.
  if (!stats.frame_interval.empty()) {
    // A NaN is greater than neither.
    const auto over = [&](float limit) {
      return std::count_if(intervals.begin(), intervals.end(), [&](float v) { return v > limit; });
    };
    // The counts overlap: an interval of 40 ms is in both.
    out += "  intervals over 16.7ms: " + std::to_string(over(kSlowFrame)) +
           "  over 33.4ms: " + std::to_string(over(kVerySlowFrame)) + "\n";
  }
  for (const auto& m : stats.memory) {
    out += "  memory @" + std::to_string(m.frame) + ": footprint " +
           one_decimal(static_cast<double>(m.footprint) / kMegabyte) + " MB, metal allocated " +
           one_decimal(static_cast<double>(m.gpu) / kMegabyte) + " MB\n";
  }
  for (const auto& v : stats.viewports) {
    const std::string file = pennet_editor::view::plain_name(v.path).value_or("");
    out += "  viewport " + file + ": fresh frames=" + std::to_string(v.fresh) +
           " stalled=" + std::to_string(v.stalled) + "\n";
    // The series of each view are summarised whole, with their first samples included.
    out += "    " + summarize_series("viewport paint cpu", v.paint_cpu) + "\n";
    out += "    " + summarize_series("submit→ready", v.submit_to_ready) + "\n";
  }
  return out;
}

void print_bench_report(std::string_view name, const BenchStats& stats, ui::App& app) {
  std::cout << bench_report(name, stats) << std::flush;
  // Set before the quit, because run_bench_app reads it as soon as the loop has ended.
  app.default_global<BenchOutcome>().reported = true;
  app.quit();
}

void run_bench(const std::string& path, std::string text, const std::string& name, ui::App& app) {
  kit::init(app);
  pennet_editor::tokens::init(app);
  pennet_editor::view::bind_keys(app);
  pennet_editor::view::Services services;
  services.workspace = pennet_editor::view::make_workspace(base::system_clock());
  services.models = model_views();
  app.set_global(std::move(services));

  const BenchScenario scenario = bench_scenario(name, base::env("PENNET_FRAMES"));
  // The callback refers to this function's locals and moves text away, so it has to run once,
  // before open returns.
  ui::Window& window = ui::Window::open<Editor>(
      app, pennet_editor::view::fixed_window_options(path), [&](ui::Window&, ui::Context<Editor>& cx) {
        Editor editor(std::move(text), path, cx);
        // Nothing typed during the run is saved, compared with the disk or drafted.
        editor.sync.reset();
        editor.sidebar().set_shown(false);
        if (scenario.kind == BenchKind::Typing) {
          editor.doc.place_caret(typing_place(base::env("PENNET_BENCH_AT"), editor.doc.blocks()));
          editor.doc.set_marked(std::nullopt);
        }
        // The name is copied into the callback, which runs from a later frame, when this function
        // has returned.
        editor.bench_run.start(scenario, [name](BenchStats stats, ui::App& a) { print_bench_report(name, stats, a); });
        return editor;
      });
  // Frames follow each other as fast as they are drawn, each shown before the next begins: a timer's
  // pace would make the intervals measure the timer.
  window.set_back_to_back(true);
  if (auto editor = window.root<Editor>()) window.focus(editor->read().focus);
}

int bench_main(const std::string& path, const std::string& name) {
  // Read before the App exists, so an unreadable note ends the process without starting the user
  // interface.
  auto note = pennet_doc::file::read(path);
  if (!note) {
    std::cerr << "pennet: " << note.error().to_string() << "\n" << std::flush;
    return 1;
  }
  ui::App app;
  return run_bench_app(app, note->path, std::move(note->text), name);
}

int run_bench_app(ui::App& app, const std::string& path, std::string text, const std::string& name) {
  run_bench(path, std::move(text), name, app);
  // Closing the window before the end quits without a report (on Linux the last window's close quits).
  auto closed = app.on_window_closed([](ui::App& a) {
    if (a.windows().empty()) a.quit();
  });
  // Blocks until something quits the application; the subscription in closed stays in scope for
  // that whole time.
  app.run();
  // If no report was printed, default_global supplies a fresh record whose flag is false, and the
  // status is 1.
  return app.default_global<BenchOutcome>().reported ? 0 : 1;
}

}  // namespace pennet
