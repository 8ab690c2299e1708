// A bench run inside an editor: the scenario it drives one step per frame, the timings recorded so far,
// and who gets them once the scenario has run out (view/bench.cpp). The Editor's bench hooks hand it
// what a step or a frame touches: the note, the 3D views, the frame's times.
#pragma once

#include <optional>

#include "base/clock.h"
#include "pennet_editor/state.h"
#include "pennet_editor/view/bench.h"
#include "pennet_editor/view/viewports.h"

namespace ui {
class App;
}

namespace pennet_editor::view {

class BenchRun {
 public:
  // Sets the scenario, run from the next frame; `done` gets the stats once it has run out.
  void start(BenchScenario scenario, BenchDone done = nullptr);
  // The scenario while it runs; none before and after.
  const std::optional<BenchScenario>& scenario() const { return bench_; }
  const BenchStats& stats() const { return stats_; }
  // Whether someone gets the stats at the end.
  bool reports() const { return static_cast<bool>(bench_done_); }

  // The start of a frame's prepaint: notes the time, then a running scenario takes one step on the note
  // and the views; the pixels it scrolls the page by.
  float step(state::Document& doc, const Viewports& views, ui::App& app);
  // The end of a painted frame, with the time the note last changed (taken by every frame).
  void record_frame(base::Instant now, std::optional<base::Instant> changed);
  // Whether the scenario has frames left.
  bool wants_frame() const { return bench_ && bench_->frames_left > 0; }
  // After the frame whose step was the last: the scenario ends and the report gets the stats, with the
  // views' own, after the current update.
  void end(const Viewports& views, ui::App& app);

 private:
  std::optional<BenchScenario> bench_;
  BenchStats stats_;
  BenchDone bench_done_;
};

}  // namespace pennet_editor::view
