// Bench runs: the scenario's step at the start of each frame's prepaint, the timings at the end of each
// painted frame, and the hand-over of the stats when the scenario has run out.
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "base/memory.h"
#include "pennet_editor/view.h"
#include "pennet_editor/view/bench_run.h"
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

void BenchRun::start(BenchScenario scenario, BenchDone done) {
  bench_ = scenario;
  bench_done_ = std::move(done);
}

float BenchRun::step(state::Document& doc, const Viewports& views, ui::App& app) {
  stats_.frame_started = view::clock(app).now();
  if (!bench_ || bench_->frames_left == 0) return 0;
  float scroll_delta = 0;
  BenchScenario& b = *bench_;
  --b.frames_left;
  switch (b.kind) {
    case BenchKind::Typing:
      // Five "x" then a space, ending with a space: the step whose frames left are a multiple of 6.
      doc.insert(b.frames_left % 6 == 0 ? " " : "x");
      break;
    case BenchKind::Scroll: scroll_delta += b.amount; break;
    case BenchKind::Orbit: {
      const uint64_t n = b.frames_total - b.frames_left;
      if (b.amount != 0) scroll_delta += (n / kSweep) % 2 == 1 ? -b.amount : b.amount;
      for (auto& [model, view] : views.all()) {
        Orbit o = view->orbit();
        o.yaw -= kYawStep;
        o.pitch = std::clamp(o.pitch, -kMaxPitch, kMaxPitch);
        turn(*view, o);
      }
      if ((n - 1) % kMemoryEvery == 0 || b.frames_left == 0) {
        const auto& models = services(app).models;
        stats_.memory.push_back({n, base::footprint(), models ? models->gpu_allocated() : 0});
      }
      break;
    }
  }
  return scroll_delta;
}

void BenchRun::record_frame(base::Instant now, std::optional<base::Instant> changed) {
  // Outside a bench nothing reads these series, so they are only kept while a scenario runs (else they
  // would grow for as long as the editor lives); the marks are still taken so none goes stale.
  const bool recording = bench_.has_value();
  if (const auto started = std::exchange(stats_.frame_started, std::nullopt); started && recording)
    stats_.frame_cpu.push_back(base::millis_between(*started, now));
  if (changed && recording) stats_.edit_to_paint.push_back(base::millis_between(*changed, now));
  if (recording && bench_->kind != BenchKind::Typing && stats_.last_frame)
    stats_.frame_interval.push_back(base::millis_between(*stats_.last_frame, now));
  stats_.last_frame = now;
  // Everything the process spent between two frames: input, the frame, painting and handing it over.
  const double cpu = process_cpu_ms();
  if (const auto last = std::exchange(stats_.last_cpu_ms, cpu); last && recording)
    stats_.process_cpu.push_back(float(cpu - *last));
}

void Editor::bench_step(ui::App& app) { page.scroll_by(bench_run.step(doc, views, app)); }

void Editor::record_frame(base::Instant now) { bench_run.record_frame(now, doc.take_changed_at()); }

bool Editor::bench_next_frame(ui::Window& window) {
  if (!bench_run.wants_frame()) return false;
  window.request_animation_frame();
  return true;
}

void Editor::end_bench(ui::Context<Editor>& cx) { bench_run.end(views, cx.app()); }

void BenchRun::end(const Viewports& views, ui::App& app) {
  if (!std::exchange(bench_, std::nullopt) || !bench_done_) return;
  auto done = std::make_shared<BenchDone>(std::exchange(bench_done_, nullptr));
  auto out = std::make_shared<BenchStats>(std::exchange(stats_, BenchStats{}));
  out->frame_started.reset();
  out->last_frame.reset();
  out->last_cpu_ms.reset();
  out->viewports.clear();
  for (auto& [model, view] : views.all()) {
    ModelStats s = view->take_stats();
    out->viewports.push_back({model, std::move(s.paint_cpu), std::move(s.submit_to_ready), s.fresh, s.stalled});
  }
  app.defer([done, out](ui::App& app) { (*done)(std::move(*out), app); });
}

}  // namespace pennet_editor::view
