// The bench mode of `pennet`: one editor window on a note runs a scripted scenario (typing, scrolling or
// turning the note's 3D models), one step per frame, then prints percentiles of its frame timings on
// standard output and quits. PENNET_BENCH names the scenario.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pennet_editor/view/bench.h"

namespace pennet_doc {
class BlockList;
}
namespace ui {
class App;
}

namespace pennet {

// An unsigned decimal number of at most 64 bits (a leading '+' allowed) in valid text; none otherwise.
std::optional<uint64_t> unsigned_decimal(const std::optional<std::string>& value);

// The frames of an orbit run when PENNET_FRAMES does not say: it is unset, not an unsigned decimal
// number of at most 64 bits (a leading '+' allowed), or not valid text.
inline constexpr uint64_t kDefaultOrbitFrames = 1200;
uint64_t orbit_frames(const std::optional<std::string>& value);

// The scenario PENNET_BENCH names, compared exactly: "typing", "orbit", "orbit-scroll", else scrolling.
// `frames` is PENNET_FRAMES, read only by the two orbits.
pennet_editor::view::BenchScenario bench_scenario(std::string_view name, const std::optional<std::string>& frames);

// Where typing starts: the end of the first paragraph with content among the blocks from the middle
// (index ⌊n/2⌋) on; 0 when there is none.
uint64_t typing_start(const pennet_doc::BlockList& blocks);

// Where typing goes: the byte offset PENNET_BENCH_AT gives (`at`, read as unsigned_decimal reads; the
// document clamps it), else typing_start's place.
uint64_t typing_place(const std::optional<std::string>& at, const pennet_doc::BlockList& blocks);

// One summary line: "{label}: n={} p50={:.2}ms p95={:.2}ms p99={:.2}ms max={:.2}ms" over the samples
// sorted in IEEE 754 total order, or "{label}: none" without samples.
std::string summarize_series(std::string_view label, const std::vector<float>& samples);

// The report's text: the scenario's name, the three series without their first 5 samples, the slow
// intervals, the memory samples and each 3D view's figures.
std::string bench_report(std::string_view name, const pennet_editor::view::BenchStats& stats);

// The report callback's body: prints the report on standard output, flushes it and quits.
void print_bench_report(std::string_view name, const pennet_editor::view::BenchStats& stats, ui::App& app);

// The start-up work of the bench mode: the kit, theme, tokens and the editor's key bindings (no Store,
// no application menus or bindings), then one window on the note whose editor runs the scenario.
void run_bench(const std::string& path, std::string text, const std::string& name, ui::App& app);

// Runs the application in bench mode until it quits: 0 once the report is printed, 1 when the window was
// closed before that (closing the last window quits).
int run_bench_app(ui::App& app, const std::string& path, std::string text, const std::string& name);

// The bench mode of app_main: reads the note at `path` ("pennet: {error}" and status 1 when it cannot),
// runs the application with run_bench and returns 0 once the report is printed, 1 when the window was
// closed before that.
int bench_main(const std::string& path, const std::string& name);

}  // namespace pennet
