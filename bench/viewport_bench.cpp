// 3D viewport: frames per second of an orbit over a 10k-triangle model in an 800×600 viewport through the
// whole readback path (render, copy into a pixel-pack buffer, fence, map, row copy, window image), beside
// the bare render of the same frames (the scene pass waited for with glFinish), alternated in one run so
// that both see the same machine. Software rendering (llvmpipe) on few cores is slow: the figures are for
// comparing the two, not for tests.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "base/temp_dir.h"
#include "pennet_embeds/model.h"
#include "pennet_embeds/render.h"
#include "pennet_embeds/testing/gltf_builder.h"
#include "pennet_embeds/viewport.h"
#include "ui/image.h"

namespace {

namespace render = pennet_embeds::render;
namespace viewport = pennet_embeds::viewport;

using pennet_embeds::testing::wavy_grid_glb;

// A window that turns each delivered frame into an image, as the editor's window does, and keeps it until
// the viewport drops it.
class ImageWindow final : public viewport::Window {
 public:
  float scale_factor() const override { return 1; }
  ImageId add_image(uint32_t w, uint32_t h, std::vector<uint8_t> bgra) override {
    images_.emplace(++next_, ui::Image::from_bgra(static_cast<int>(w), static_cast<int>(h), std::move(bgra)));
    return next_;
  }
  void paint_image(ImageId image, viewport::Rect, float) override {
    benchmark::DoNotOptimize(images_.at(image).width());
  }
  void remove_image(ImageId image) override { images_.erase(image); }
  // The bench delivers by readback: no pixel buffer comes here.
  void paint_pixel_buffer(const pennet_embeds::surface::PixelBufferRef&, viewport::Rect) override {}
  void request_animation_frame() override {}

 private:
  std::unordered_map<ImageId, ui::Image> images_;
  ImageId next_ = 0;
};

constexpr float kWidth = 800;
constexpr float kHeight = 600;
constexpr int kChunk = 20;  // frames of each kind in turn

void BM_Orbit10k(benchmark::State& state) {
  gpu::Gpu* g = render::shared_gpu();
  if (g == nullptr) {
    state.SkipWithError("no GPU");
    return;
  }
  base::TempDir dir;
  const std::string path = dir.write("grid.glb", wavy_grid_glb(10'000));
  auto model = pennet_embeds::model::Model::load(path);
  render::Scene scene(*g, *model);
  render::Target target(*g, static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight));
  viewport::Viewport3D view = viewport::Viewport3D::load(path, viewport::FramePath::Readback);
  ImageWindow window;
  const viewport::Rect box{0, 0, kWidth, kHeight};

  using clock = std::chrono::steady_clock;
  double bare_s = 0, path_s = 0;
  uint64_t bare_frames = 0;
  render::Camera camera;
  for (auto _ : state) {
    auto t0 = clock::now();
    for (int i = 0; i < kChunk; ++i) {
      camera.yaw -= 0.03f;
      scene.encode(*g, target, camera);
      glFinish();
    }
    bare_frames += kChunk;
    auto t1 = clock::now();
    // The orbit as the editor drives it: each paint turns the camera and asks for a frame; frames in
    // flight let the next ones be rendered while earlier ones are read back.
    const uint64_t until = view.fresh + kChunk;
    while (view.fresh < until) {
      view.camera.yaw -= 0.03f;
      view.dirty = true;
      view.paint(box, 8, window);
    }
    auto t2 = clock::now();
    bare_s += std::chrono::duration<double>(t1 - t0).count();
    path_s += std::chrono::duration<double>(t2 - t1).count();
  }
  const double bare_fps = static_cast<double>(bare_frames) / bare_s;
  const double path_fps = static_cast<double>(view.fresh) / path_s;
  state.counters["bare_fps"] = bare_fps;
  state.counters["readback_fps"] = path_fps;
  state.counters["added_pct"] = (bare_fps / path_fps - 1) * 100;  // time per frame added by delivery
  state.counters["stalled"] = static_cast<double>(view.stalled);
  double paint_ms = 0;
  for (float ms : view.paint_cpu) paint_ms += ms;
  state.counters["paint_cpu_ms"] = paint_ms / static_cast<double>(view.paint_cpu.size());
  double latency = 0;
  for (float ms : view.submit_to_ready) latency += ms;
  state.counters["submit_to_ready_ms"] = latency / static_cast<double>(view.submit_to_ready.size());
  view.release_target(window);
}
BENCHMARK(BM_Orbit10k)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace

BENCHMARK_MAIN();
