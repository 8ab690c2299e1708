// Bench runs in the editor: the scenario's steps, the timings recorded at each frame's end, and the
// stats handed to the report once the scenario has run out. The clock is a fake one; the 3D views are
// the recording fakes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pennet_editor/view/test_support.h"
#include "ui/window.h"

namespace pennet_editor::view {
namespace {

class BenchTest : public ViewTest {
 protected:
  // A window on the note with the scenario set before its first frame and a report that keeps the stats.
  ui::Window& start(std::string text, BenchScenario scenario, std::optional<std::string> path = std::nullopt) {
    ui::WindowOptions options = window_options(path);
    options.show = false;
    ui::Window& w = ui::Window::open<Editor>(app, options, [&](ui::Window&, ui::Context<Editor>& cx) {
      Editor e(std::move(text), std::move(path), cx);
      e.bench = scenario;
      e.bench_done = [this](BenchStats stats, ui::App&) {
        ++reports;
        report = std::move(stats);
      };
      return e;
    });
    w.set_back_to_back(true);
    editor = *w.root<Editor>();
    return w;
  }
  // Draws frames as the window asks for them, 16 ms apart, until the report came or `limit` frames.
  uint64_t run(ui::Window& w, uint64_t limit = 100000) {
    uint64_t frames = 0;
    w.request_frame();
    while (!report && frames < limit) {
      clock.advance(16 * ms);
      const uint64_t before = w.frame_count();
      w.draw_if_needed();
      if (w.frame_count() == before) break;
      ++frames;
    }
    return frames;
  }
  // One step as the prepaint takes it, without a window.
  void step(const ui::Entity<Editor>& e) {
    e.update([&](Editor& ed, ui::Context<Editor>& cx) { ed.bench_step(cx.app()); });
  }
  static BenchScenario orbit(float amount, uint64_t frames) { return {BenchKind::Orbit, amount, frames, frames}; }

  int reports = 0;
  std::optional<BenchStats> report;
};

// Typing puts five "x" and a space at the caret, one character a frame, the first space in frame 6;
// every frame and every edit is timed, and no interval is kept.
TEST_F(BenchTest, TypingInsertsRunsOfFiveAndASpace) {
  ui::Window& w = start("# Title\n\nFirst paragraph.\n\nSecond.\n", {BenchKind::Typing, 0, 300, 300});
  with(editor, [](Editor& e) { e.doc.place_caret(25); });  // the end of "First paragraph."
  draw(w);
  for (int frame = 2; frame <= 6; ++frame) draw(w);
  EXPECT_EQ(with(editor, [](Editor& e) { return e.doc.text(); }), "# Title\n\nFirst paragraph.xxxxx \n\nSecond.\n");
  run(w);
  ASSERT_EQ(reports, 1);
  std::string typed;
  for (int i = 0; i < 50; ++i) typed += "xxxxx ";
  EXPECT_EQ(with(editor, [](Editor& e) { return e.doc.text(); }),
            "# Title\n\nFirst paragraph." + typed + "\n\nSecond.\n");
  EXPECT_EQ(report->frame_cpu.size(), 300u);
  EXPECT_EQ(report->edit_to_paint.size(), 300u);
  EXPECT_TRUE(report->frame_interval.empty());
  EXPECT_TRUE(report->memory.empty());
  EXPECT_TRUE(report->viewports.empty());
  // The scenario is over: the editor keeps empty stats and later frames take no step.
  with(editor, [](Editor& e) {
    EXPECT_FALSE(e.bench);
    EXPECT_TRUE(e.stats.frame_cpu.empty());
    EXPECT_FALSE(e.stats.last_frame);
  });
  draw(w);
  EXPECT_EQ(with(editor, [](Editor& e) { return e.doc.text().size(); }), 35u + 300u);
  EXPECT_EQ(reports, 1);
}

// Scrolling adds its amount each frame, and the time between frames is kept with the frame times.
TEST_F(BenchTest, ScrollingTimesFramesAndIntervals) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "Line " + std::to_string(i) + "\n\n";
  ui::Window& w = start(text, {BenchKind::Scroll, 24, 600, 600});
  EXPECT_EQ(run(w), 600u);
  ASSERT_EQ(reports, 1);
  EXPECT_EQ(report->frame_cpu.size(), 600u);
  EXPECT_TRUE(report->edit_to_paint.empty());
  // Every frame but the first follows another 16 ms later.
  ASSERT_EQ(report->frame_interval.size(), 599u);
  for (float interval : report->frame_interval) EXPECT_EQ(interval, 16.0f);
  EXPECT_GT(with(editor, [](Editor& e) { return e.page.top_row(); }), 0u);
}

// The orbit-scroll run goes down for frames 1 to 89, up for 90 to 179, down again from 180; the orbit
// with amount 0 never scrolls.
TEST_F(BenchTest, OrbitScrollChangesDirectionEveryNinetyFrames) {
  for (const float amount : {6.0f, 0.0f}) {
    auto e = make("Text\n");
    with(e, [&](Editor& ed) { ed.bench = orbit(amount, 400); });
    std::vector<float> deltas;
    for (int n = 1; n <= 400; ++n) {
      with(e, [](Editor& ed) { ed.page.set_scroll_delta(0); });
      step(e);
      deltas.push_back(with(e, [](Editor& ed) { return ed.page.scroll_delta(); }));
    }
    for (int n = 1; n <= 400; ++n) {
      const float expected = amount == 0 ? 0.0f : ((n / 90) % 2 == 1 ? -amount : amount);
      EXPECT_EQ(deltas[n - 1], expected) << "frame " << n << " amount " << amount;
    }
  }
}

// Each orbit step turns every model by -0.03 radians, brings its pitch within ±1.5 and asks it for a new
// frame; memory is sampled at frames 1, 1001, 2001 and the last.
TEST_F(BenchTest, OrbitTurnsModelsAndSamplesMemory) {
  fakes.models->gpu = 12345;
  ui::Window& w = start("![m](model.glb)\n\nText after the model\n", orbit(0, 2500), "/notes/a.md");
  draw(w);  // the first frame lays the model out and takes the first step before it exists
  auto& view = with(editor, [](Editor& e) -> fake::ModelView& {
    return static_cast<fake::ModelView&>(*e.viewports.at("/notes/model.glb"));
  });
  view.camera = {0.6f, 2.0f, 0.8f};
  view.stats = {{1.5f, 2.5f}, {3.0f}, 7, 2};
  const size_t dirty_before = fakes.calls("model.dirty").size();
  draw(w);
  EXPECT_FLOAT_EQ(view.camera.yaw, 0.57f);
  EXPECT_EQ(view.camera.pitch, 1.5f);
  EXPECT_EQ(view.camera.zoom, 0.8f);
  EXPECT_EQ(fakes.calls("model.dirty").size(), dirty_before + 1);
  run(w);
  ASSERT_EQ(reports, 1);
  EXPECT_NEAR(view.camera.yaw, 0.6f - 2499 * 0.03f, 0.05f);
  std::vector<uint64_t> frames;
  for (const MemorySample& m : report->memory) {
    frames.push_back(m.frame);
    EXPECT_GT(m.footprint, 0u);
    EXPECT_EQ(m.gpu, 12345u);
  }
  EXPECT_EQ(frames, (std::vector<uint64_t>{1, 1001, 2001, 2500}));
  ASSERT_EQ(report->viewports.size(), 1u);
  const ViewportStats& v = report->viewports[0];
  EXPECT_EQ(v.path, "/notes/model.glb");
  EXPECT_EQ(v.paint_cpu, (std::vector<float>{1.5f, 2.5f}));
  EXPECT_EQ(v.submit_to_ready, (std::vector<float>{3.0f}));
  EXPECT_EQ(v.fresh, 7u);
  EXPECT_EQ(v.stalled, 2u);
  // Reading the view's statistics for the report leaves them with the view.
  EXPECT_EQ(view.stats.paint_cpu, v.paint_cpu);
  EXPECT_EQ(view.stats.fresh, 7u);
}

// A note without models reports no views; an orbit of zero frames reports after its first frame with
// nothing but that frame's time.
TEST_F(BenchTest, OrbitWithoutModelsAndWithoutFrames) {
  ui::Window& plain = start("Just text\n", orbit(6, 30));
  EXPECT_EQ(run(plain), 30u);
  ASSERT_EQ(reports, 1);
  EXPECT_TRUE(report->viewports.empty());
  EXPECT_EQ(report->memory.size(), 2u);  // frames 1 and 30

  report.reset();
  reports = 0;
  ui::Window& none = start("![m](model.glb)\n", orbit(6, 0), "/notes/a.md");
  EXPECT_EQ(run(none), 1u);
  ASSERT_EQ(reports, 1);
  EXPECT_EQ(report->frame_cpu.size(), 1u);
  EXPECT_TRUE(report->edit_to_paint.empty());
  EXPECT_TRUE(report->frame_interval.empty());
  EXPECT_TRUE(report->memory.empty());
  EXPECT_EQ(with(editor, [](Editor& e) { return e.page.scroll_delta(); }), 0.0f);
}

// Without a scenario the editor keeps no timings, however many frames and edits it sees, and reports
// nothing; a scenario without a report ends quietly.
TEST_F(BenchTest, NothingIsRecordedWithoutAScenario) {
  ui::Window& w = open_window("Text\n");
  w.set_back_to_back(true);
  for (int i = 0; i < 20; ++i) {
    with(editor, [](Editor& e) { e.doc.insert("y"); });
    clock.advance(16 * ms);
    draw(w);
  }
  with(editor, [](Editor& e) {
    EXPECT_TRUE(e.stats.frame_cpu.empty());
    EXPECT_TRUE(e.stats.edit_to_paint.empty());
    EXPECT_TRUE(e.stats.frame_interval.empty());
    EXPECT_FALSE(e.doc.changed_at());  // taken by each frame, so a later run starts clean
    e.bench = BenchScenario{BenchKind::Scroll, 24, 3, 3};
  });
  run(w);
  EXPECT_FALSE(with(editor, [](Editor& e) { return e.bench.has_value(); }));
  EXPECT_EQ(with(editor, [](Editor& e) { return e.stats.frame_cpu.size(); }), 3u);
}

}  // namespace
}  // namespace pennet_editor::view
