// Bench runs inside the editor: the scripted scenario an editor drives one step per frame, and the frame
// timings it records for the report at the end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"

namespace ui {
class App;
}

namespace pennet_editor::view {

// What one bench step does: type a character, scroll the page, or turn the note's 3D models.
enum class BenchKind { Typing, Scroll, Orbit };

// The scenario an editor runs, one step per frame until no frames are left.
struct BenchScenario {
  BenchKind kind = BenchKind::Scroll;
  float amount = 0;  // pixels added to the scroll offset per step (scroll, orbit)
  uint64_t frames_left = 0;
  uint64_t frames_total = 0;  // the orbit numbers its frames from it
  friend bool operator==(const BenchScenario&, const BenchScenario&) = default;
};

// Memory in use at an orbit frame, in bytes.
struct MemorySample {
  uint64_t frame = 0;
  uint64_t footprint = 0;  // the process's physical memory; 0 when it cannot be read
  uint64_t gpu = 0;        // what the GPU device holds; 0 without one
  friend bool operator==(const MemorySample&, const MemorySample&) = default;
};

// A 3D view's own measurements over a run.
struct ViewportStats {
  std::string path;
  std::vector<float> paint_cpu;        // milliseconds
  std::vector<float> submit_to_ready;  // milliseconds
  uint64_t fresh = 0;
  uint64_t stalled = 0;
};

// What a bench run measured. The series are milliseconds, one sample per measured frame or edit.
struct BenchStats {
  std::vector<float> edit_to_paint;
  std::vector<float> frame_cpu;
  std::vector<float> process_cpu;  // the process's own CPU time (user + system) from one frame to the next
  std::vector<float> frame_interval;
  std::vector<MemorySample> memory;
  std::vector<ViewportStats> viewports;
  std::optional<base::Instant> frame_started;  // the start of this frame's prepaint
  std::optional<base::Instant> last_frame;     // the end of the previous paint
  std::optional<double> last_cpu_ms;           // the process's CPU time at the end of the previous paint
};

// Called once when the scenario has run out, after the editor's update, with what it measured.
using BenchDone = std::function<void(BenchStats, ui::App&)>;

}  // namespace pennet_editor::view
