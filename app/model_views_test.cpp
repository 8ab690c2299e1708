#include "model_views.h"

#include <gtest/gtest.h>

#include "base/hang_guard.h"
#include "base/temp_dir.h"
#include "pennet_embeds/render.h"
#include "pennet_embeds/testing/gltf_builder.h"
#include "ui/app.h"
#include "ui/canvas.h"
#include "ui/window.h"

namespace pennet {
namespace {

namespace view = pennet_editor::view;

// A root view that paints one model view into a box of the window.
struct Host {
  view::ModelView* model = nullptr;
  ui::Bounds box = ui::bounds(20, 10, 120, 80);
  ui::AnyElement render(ui::Window&, ui::Context<Host>&) {
    return ui::canvas([this](ui::Bounds, ui::Window& w) { model->paint(box, w, 6); });
  }
};

std::string cube_glb() {
  std::vector<float> xyz;
  for (int i = 0; i < 8; ++i) xyz.insert(xyz.end(), {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
  pennet_embeds::testing::GltfBuilder b;
  b.triangles(xyz, {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                    2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5});
  return b.glb();
}

// Through the port, a model's frames reach the window as images painted into the embed's box, an orbit
// change renders a new frame, the statistics are read without being emptied, and a model that cannot be
// loaded keeps its error.
TEST(ModelViews, PaintTheModelIntoTheWindow) {
  if (pennet_embeds::render::shared_gpu() == nullptr) GTEST_SKIP() << "no GPU";
  base::TempDir dir;
  const std::string path = dir.write("cube.glb", cube_glb());
  auto views = model_views();
  auto model = views->load(path, false);
  ASSERT_FALSE(model->error());
  EXPECT_EQ(model->orbit(), (view::Orbit{0.6f, 0.45f, 0.8f}));

  ui::App app;
  ui::WindowOptions options;
  options.size = {160, 100};
  options.title = "model";
  ui::Window& w = ui::Window::open<Host>(app, options, [&](ui::Window&, ui::Context<Host>&) {
    Host h;
    h.model = model.get();
    return h;
  });
  // Frames in flight ask for more frames until one is shown.
  auto shown = [&] { return model->take_stats().fresh; };
  app.run_until([&] { return shown() > 0; }, base::kHangGuardMs);
  ASSERT_EQ(shown(), 1u);
  w.request_frame();
  w.draw_if_needed();
  const ui::Image shot = w.snapshot();
  const ui::Rgba8 clear{240, 240, 233, 255};
  const ui::Rgba8 centre = shot.pixel(80, 50);
  EXPECT_NE(centre, clear) << "the cube is in the middle of the box";
  EXPECT_EQ(shot.pixel(20, 10), (ui::Rgba8{255, 255, 255, 255})) << "the rounded corner shows the window";
  EXPECT_EQ(shot.pixel(40, 14), clear) << "the frame fills the box";

  model->set_orbit({2.0f, -0.3f, 1.2f});
  model->set_dirty();
  w.request_frame();
  app.run_until([&] { return shown() > 1; }, base::kHangGuardMs);
  EXPECT_EQ(shown(), 2u);
  w.request_frame();
  w.draw_if_needed();
  const ui::Image turned = w.snapshot();
  int changed = 0;
  for (int y = 10; y < 90; ++y) {
    for (int x = 20; x < 140; ++x) changed += turned.pixel(x, y) != shot.pixel(x, y);
  }
  EXPECT_GT(changed, 100) << "the orbit shows the cube from elsewhere";

  // Reading the statistics leaves them with the viewport: every paint's time is still there for the bench
  // report, however often they were read before.
  const view::ModelStats stats = model->take_stats();
  EXPECT_EQ(stats.fresh, 2u);
  EXPECT_GE(stats.paint_cpu.size(), 2u);
  EXPECT_EQ(stats.submit_to_ready.size(), 2u);
  EXPECT_EQ(model->take_stats().paint_cpu, stats.paint_cpu);

  model->release(w);
  auto missing = views->load(dir.file("missing.glb"), true);
  EXPECT_EQ(missing->error(), "file not found");
}

}  // namespace
}  // namespace pennet
