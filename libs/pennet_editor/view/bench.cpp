// Bench runs: the scenario's step at the start of each frame's prepaint, the timings at the end of each
// painted frame, and the hand-over of the stats when the scenario has run out.
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/memory.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/orbit.h"
#include "ui/app.h"
#include "ui/window.h"

namespace pennet_editor::view {

namespace {

// The CPU time the process has used so far, user and system, in milliseconds.
double process_cpu_ms() {
  rusage use{};
  if (getrusage(RUSAGE_SELF, &use) != 0) return 0;
  const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
  return ms(use.ru_utime) + ms(use.ru_stime);
}

// The orbit frames that take a memory sample: 1, 1001, 2001, …
constexpr uint64_t kMemoryEvery = 1000;
// One orbit step turns each model this far (radians).
constexpr float kYawStep = 0.03f;
// The orbit's scrolling changes direction every this many frames.
constexpr uint64_t kSweep = 90;

}  // namespace

void Editor::bench_step(ui::App& app) {
  stats.frame_started = view::clock(app).now();
  if (!bench || bench->frames_left == 0) return;
  BenchScenario& b = *bench;
  --b.frames_left;
  switch (b.kind) {
    case BenchKind::Typing:
      // Five "x" then a space, ending with a space: the step whose frames left are a multiple of 6.
      doc.insert(b.frames_left % 6 == 0 ? " " : "x");
      break;
    case BenchKind::Scroll: page.scroll_by(b.amount); break;
    case BenchKind::Orbit: {
      const uint64_t n = b.frames_total - b.frames_left;
      if (b.amount != 0) page.scroll_by((n / kSweep) % 2 == 1 ? -b.amount : b.amount);
      for (auto& [model, view] : viewports) {
        Orbit o = view->orbit();
        o.yaw -= kYawStep;
        o.pitch = std::clamp(o.pitch, -kMaxPitch, kMaxPitch);
        turn(*view, o);
      }
      if ((n - 1) % kMemoryEvery == 0 || b.frames_left == 0) {
        const auto& models = services(app).models;
        stats.memory.push_back({n, base::footprint(), models ? models->gpu_allocated() : 0});
      }
      break;
    }
  }
}

void Editor::record_frame(base::Instant now) {
  // Outside a bench nothing reads these series, so they are only kept while a scenario runs (else they
  // would grow for as long as the editor lives); the marks are still taken so none goes stale.
  const bool recording = bench.has_value();
  if (const auto started = std::exchange(stats.frame_started, std::nullopt); started && recording)
    stats.frame_cpu.push_back(base::millis_between(*started, now));
  if (const auto changed = doc.take_changed_at(); changed && recording)
    stats.edit_to_paint.push_back(base::millis_between(*changed, now));
  if (recording && bench->kind != BenchKind::Typing && stats.last_frame)
    stats.frame_interval.push_back(base::millis_between(*stats.last_frame, now));
  stats.last_frame = now;
  // Everything the process spent between two frames: input, the frame, painting and handing it over.
  const double cpu = process_cpu_ms();
  if (const auto last = std::exchange(stats.last_cpu_ms, cpu); last && recording)
    stats.process_cpu.push_back(float(cpu - *last));
}

bool Editor::bench_next_frame(ui::Window& window) {
  if (!bench || bench->frames_left == 0) return false;
  window.request_animation_frame();
  return true;
}

void Editor::end_bench(ui::Context<Editor>& cx) {
  if (!std::exchange(bench, std::nullopt) || !bench_done) return;
  auto done = std::make_shared<BenchDone>(std::exchange(bench_done, nullptr));
  auto out = std::make_shared<BenchStats>(std::exchange(stats, BenchStats{}));
  out->frame_started.reset();
  out->last_frame.reset();
  out->last_cpu_ms.reset();
  out->viewports.clear();
  for (auto& [model, view] : viewports) {
    ModelStats s = view->take_stats();
    out->viewports.push_back({model, std::move(s.paint_cpu), std::move(s.submit_to_ready), s.fresh, s.stalled});
  }
  cx.app().defer([done, out](ui::App& app) { (*done)(std::move(*out), app); });
}

}  // namespace pennet_editor::view
