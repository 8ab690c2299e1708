#include "pennet_embeds/viewport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "base/log_capture.h"
#include "base/temp_dir.h"
#include "pennet_embeds/testing/fake_backend.h"
#include "pennet_embeds/testing/fake_port.h"
#include "pennet_embeds/testing/gltf_builder.h"
#include "pennet_embeds/testing/gpu_test.h"

namespace pennet_embeds::viewport {
namespace {

// Device size: each side × scale to the nearest integer, halves away from zero, at least 2, saturated,
// and no larger than the device allows.
TEST(Viewport, DeviceSize) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float w, h, scale;
    uint32_t max;
    DeviceSize size;
  } cases[] = {
      {0, 0, 1, 16384, {2, 2}},
      {300, 200, 2, 16384, {600, 400}},
      {300, 200, 1, 16384, {300, 200}},
      {100.5f, 50.4f, 1, 16384, {101, 50}},
      {1.5f, 2.5f, 1, 16384, {2, 3}},
      {-40, nan, 1, 16384, {2, 2}},
      {1e12f, 3, 1, 16384, {16384, 3}},
      {1e12f, 1e12f, 1, std::numeric_limits<uint32_t>::max(), {4294967295u, 4294967295u}},
      {5000, 5000, 2, 8192, {8192, 8192}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(device_size(c.w, c.h, c.scale, c.max), c.size) << c.w << "x" << c.h << "@" << c.scale;
  }
}

// Surfaces only where the platform has them and the editor allows them (PENNET_3D is not "readback").
TEST(Viewport, PathChoice) {
  EXPECT_EQ(choose_path(true, true), FramePath::Surface);
  EXPECT_EQ(choose_path(false, true), FramePath::Readback);
  EXPECT_EQ(choose_path(true, false), FramePath::Readback);
  EXPECT_EQ(choose_path(false, false), FramePath::Readback);
  EXPECT_EQ(choose_path(true), kPlatformSurfaces ? FramePath::Surface : FramePath::Readback);
  EXPECT_EQ(to_string(FramePath::Surface), "Surface");
  EXPECT_EQ(to_string(FramePath::Readback), "Readback");
}

// A window that records what the viewport asks of it.
struct FakeWindow : Window {
  float scale = 1;
  ImageId next = 1;
  std::map<ImageId, std::vector<uint8_t>> images;  // the images the window holds
  std::vector<std::pair<ImageId, Rect>> painted;
  std::vector<ImageId> removed;
  int animation_frames = 0;

  float scale_factor() const override { return scale; }
  ImageId add_image(uint32_t w, uint32_t h, std::vector<uint8_t> bgra) override {
    EXPECT_EQ(bgra.size(), size_t{w} * h * 4);
    images[next] = std::move(bgra);
    return next++;
  }
  void paint_image(ImageId id, Rect bounds, float) override {
    EXPECT_TRUE(images.count(id)) << "painted an image the window does not hold";
    painted.emplace_back(id, bounds);
  }
  void remove_image(ImageId id) override {
    removed.push_back(id);
    images.erase(id);
  }
  void paint_pixel_buffer(const surface::PixelBufferRef& buffer, Rect bounds) override {
    buffers.emplace_back(buffer, bounds);
  }
  void request_animation_frame() override { ++animation_frames; }

  std::vector<std::pair<surface::PixelBufferRef, Rect>> buffers;  // the pixel buffers painted, held
};

class Viewports : public testing::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    testing::GltfBuilder b;
    std::vector<float> xyz;
    for (int i = 0; i < 8; ++i)
      xyz.insert(xyz.end(), {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    b.triangles(xyz, {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                      2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5});
    cube_ = dir_.write("cube.glb", b.glb());
    log_ = std::make_shared<testing::FakeBackend::Log>();
  }

  // A viewport of the cube whose readback frames finish when the test says so; each frame is the
  // target's pixels at its submit.
  Viewport3D held_cube(FramePath path = FramePath::Readback) {
    Viewport3D v = Viewport3D::load(cube_, path, clock_);
    v.make_backend = [log = log_](gpu::Gpu& gpu, const render::Target& target) {
      log->capture = [&gpu, &target] { return target.read_bgra(gpu); };
      return std::make_unique<testing::FakeBackend>(log, size_t{target.width()} * target.height() * 4);
    };
    return v;
  }

  // The cube rendered straight into a target of its own.
  std::vector<uint8_t> direct(render::Camera camera, uint32_t w, uint32_t h) {
    auto model = model::Model::load(cube_);
    render::Scene scene(*gpu_, *model);
    render::Target target(*gpu_, w, h);
    scene.encode(*gpu_, target, camera);
    return target.read_bgra(*gpu_);
  }

  base::TempDir dir_;
  std::string cube_;
  base::FakeClock clock_;
  std::shared_ptr<testing::FakeBackend::Log> log_;
  FakeWindow window_;
};

TEST_F(Viewports, TargetSizeFollowsBoundsAndScale) {
  Viewport3D v = held_cube();
  EXPECT_FALSE(v.target_size());
  v.paint({10, 10, 0, 0}, 4, window_);
  EXPECT_EQ(v.target_size(), (DeviceSize{2, 2}));
  v.paint({10, 10, 100.5f, 50.4f}, 4, window_);
  EXPECT_EQ(v.target_size(), (DeviceSize{101, 50}));

  // 300 × 200 at scale 2 renders at 600 × 400; a move to a scale-1 display rebuilds at 300 × 200 and
  // renders again.
  window_.scale = 2;
  v.paint({0, 0, 300, 200}, 4, window_);
  EXPECT_EQ(v.target_size(), (DeviceSize{600, 400}));
  const size_t submits = log_->flags.size();
  log_->finish(submits - 1);
  v.paint({0, 0, 300, 200}, 4, window_);
  EXPECT_EQ(log_->flags.size(), submits) << "the same size renders nothing new";
  ASSERT_EQ(window_.images.size(), 1u);
  EXPECT_EQ(window_.images.begin()->second.size(), 600u * 400u * 4u);

  window_.scale = 1;
  v.paint({0, 0, 300, 200}, 4, window_);
  EXPECT_EQ(v.target_size(), (DeviceSize{300, 200}));
  EXPECT_EQ(log_->flags.size(), submits + 1) << "a rebuilt target renders at once";
  EXPECT_TRUE(window_.images.empty()) << "the old size's image left the window with its target";
}

// A target larger than the device allows is clamped to its limit.
TEST_F(Viewports, OversizedTargetIsClamped) {
  Viewport3D v = held_cube();
  v.paint({0, 0, 1e9f, 3}, 0, window_);
  EXPECT_EQ(v.target_size(), (DeviceSize{max_side(*gpu_), 3}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A camera change while every buffer is in flight counts one stall per paint; once a buffer frees up the
// viewport renders once, with the latest camera.
TEST_F(Viewports, StallsUntilABufferIsFreeThenRendersTheLatestCamera) {
  Viewport3D v = held_cube();
  const Rect box{0, 0, 40, 30};
  for (int i = 0; i < 3; ++i) {
    v.camera.yaw += 0.1f;
    v.dirty = true;
    v.paint(box, 0, window_);
  }
  EXPECT_EQ(log_->flags.size(), 3u);
  EXPECT_EQ(v.stalled, 0u);
  EXPECT_GT(window_.animation_frames, 0) << "frames in flight ask for more paints";

  v.camera = render::Camera{1.2f, -0.4f, 1.1f};
  v.dirty = true;
  v.paint(box, 0, window_);
  v.paint(box, 0, window_);
  EXPECT_EQ(v.stalled, 2u);
  EXPECT_TRUE(v.dirty);
  EXPECT_EQ(log_->flags.size(), 3u);

  log_->finish(0);
  v.paint(box, 0, window_);
  EXPECT_EQ(v.stalled, 2u);
  EXPECT_FALSE(v.dirty);
  EXPECT_EQ(log_->flags.size(), 4u) << "rendered once";
  EXPECT_EQ(v.fresh, 1u);
  v.paint(box, 0, window_);
  EXPECT_EQ(log_->flags.size(), 4u);

  log_->finish(1);
  log_->finish(2);
  log_->finish(3);
  v.paint(box, 0, window_);
  EXPECT_EQ(v.fresh, 2u) << "of three finished frames only the newest is shown";
  ASSERT_FALSE(window_.painted.empty());
  EXPECT_EQ(window_.images.at(window_.painted.back().first), direct(v.camera, 40, 30));
  EXPECT_EQ(v.submit_to_ready.size(), 2u);
}

// A delivered image replaces the one on show, which leaves the window at the next paint; releasing the
// target removes the rest.
TEST_F(Viewports, ImagesLeaveTheWindowOnePaintAfterTheyAreReplaced) {
  Viewport3D v = held_cube();
  const Rect box{5, 6, 20, 10};
  v.paint(box, 3, window_);
  EXPECT_TRUE(window_.painted.empty()) << "nothing finished yet";
  log_->finish(0);
  v.dirty = true;
  v.paint(box, 3, window_);
  ASSERT_EQ(window_.painted.size(), 1u);
  const auto first = window_.painted.back().first;
  log_->finish(1);
  v.paint(box, 3, window_);
  const auto second = window_.painted.back().first;
  EXPECT_NE(first, second);
  EXPECT_TRUE(window_.images.count(first)) << "kept for one more paint";
  const int asked = window_.animation_frames;
  v.paint(box, 3, window_);
  EXPECT_FALSE(window_.images.count(first));
  EXPECT_EQ(window_.animation_frames, asked) << "an idle viewport asks for no frames";
  v.release_target(window_);
  EXPECT_TRUE(window_.images.empty());
  EXPECT_FALSE(v.target_size());
}

// Each paint of a loaded viewport records its time, whether or not it rendered; a viewport whose model
// failed records nothing and touches nothing.
TEST_F(Viewports, PaintTimesAndFailedModels) {
  Viewport3D v = held_cube();
  for (int i = 0; i < 4; ++i) v.paint({0, 0, 10, 10}, 0, window_);
  EXPECT_EQ(v.paint_cpu.size(), 4u);

  FakeWindow untouched;
  Viewport3D missing = Viewport3D::load(dir_.path() + "/missing.glb", FramePath::Readback, clock_);
  ASSERT_TRUE(missing.error());
  EXPECT_EQ(*missing.error(), "file not found");
  missing.paint({0, 0, 10, 10}, 0, untouched);
  EXPECT_TRUE(missing.paint_cpu.empty());
  EXPECT_FALSE(missing.target_size());
  EXPECT_EQ(untouched.animation_frames, 0);
  EXPECT_TRUE(untouched.painted.empty());
}

// A real frame through the GL readback ring reaches the window and shows the shaded cube.
TEST_F(Viewports, RendersThroughTheGlRing) {
  Viewport3D v = Viewport3D::load(cube_, FramePath::Readback);
  for (int i = 0; i < 200 && v.fresh == 0; ++i) {
    v.paint({0, 0, 48, 32}, 0, window_);
    if (v.fresh == 0) glFinish();
  }
  ASSERT_EQ(v.fresh, 1u);
  ASSERT_EQ(window_.images.size(), 1u);
  EXPECT_EQ(window_.images.begin()->second, direct(render::Camera{}, 48, 32));
}

// Surface delivery over a pixel-buffer port: frames go into free slots, the newest finished one is painted
// as the window's pixel buffer with its latency counted, an idle viewport asks for no frames, and a camera
// change with no free slot counts a stall.
TEST_F(Viewports, DeliversThroughPixelBuffers) {
  auto port = std::make_shared<testing::FakePort::Log>();
  Viewport3D v = Viewport3D::load(cube_, FramePath::Surface, clock_);
  v.make_port = [port](gpu::Gpu& gpu) -> base::Result<std::unique_ptr<surface::PixelBufferPort>> {
    return std::make_unique<testing::FakePort>(gpu, port);
  };
  v.make_completions = [port](gpu::Gpu&) { return std::make_unique<testing::FakeCompletions>(port); };
  const Rect box{0, 0, 41, 30};
  v.paint(box, 0, window_);
  EXPECT_EQ(v.path(), FramePath::Surface);
  EXPECT_EQ(port->sizes, std::vector<surface::Nv12Size>(4, surface::Nv12Size{40, 30}));
  ASSERT_EQ(port->flags.size(), 1u);
  EXPECT_TRUE(window_.buffers.empty()) << "nothing finished yet";
  EXPECT_GT(window_.animation_frames, 0) << "a frame in flight asks for more paints";

  clock_.advance(3 * base::kMillisecond);
  port->flags[0]->set(Completion::Status::Ready);
  v.paint(box, 0, window_);
  ASSERT_EQ(window_.buffers.size(), 1u);
  EXPECT_EQ(window_.buffers[0].first.get(), port->buffers[0].lock().get());
  EXPECT_EQ(window_.buffers[0].second.width, 41.0f);
  EXPECT_EQ(v.fresh, 1u);
  EXPECT_EQ(v.submit_to_ready, std::vector<float>{3.0f});
  // The cube over the clear colour, whose luma is 239.
  const auto luma = dynamic_cast<const surface::Planes&>(*window_.buffers[0].first).read_luma();
  EXPECT_TRUE(std::any_of(luma.begin(), luma.end(), [](uint8_t y) { return y >= 238 && y <= 240; }));
  EXPECT_TRUE(std::any_of(luma.begin(), luma.end(), [](uint8_t y) { return y < 200; }));
  const int asked = window_.animation_frames;
  v.paint(box, 0, window_);
  EXPECT_EQ(window_.animation_frames, asked) << "an idle viewport asks for no frames";
  EXPECT_EQ(window_.buffers.size(), 2u) << "the frame on show is painted at every paint";

  for (int i = 0; i < 4; ++i) {
    v.camera.yaw += 0.1f;
    v.dirty = true;
    v.paint(box, 0, window_);
  }
  EXPECT_EQ(port->flags.size(), 4u) << "three free slots besides the one on show";
  EXPECT_EQ(v.stalled, 1u);
  EXPECT_TRUE(v.dirty);
  v.release_target(window_);
  EXPECT_FALSE(v.target_size());
}

// The load line names the preferred path; when surfaces cannot be built the first paint says so once and
// the viewport stays on readback, later sizes included.
TEST_F(Viewports, LogLines) {
  std::optional<base::log::Capture> log;
  log.emplace("pennet_embeds::viewport");
  Viewport3D v = held_cube(FramePath::Surface);
  const std::string loaded = log->text();
  EXPECT_EQ(log->count("[info] " + cube_ + ": 12 triangles in 0.0 ms (Surface)\n"), 1u) << loaded;

  log.emplace("pennet_embeds::viewport");
  v.paint({0, 0, 10, 10}, 0, window_);
  EXPECT_EQ(log->count("[error] surface path unavailable, using readback: not a Metal device\n"), 1u) << log->text();
  EXPECT_EQ(v.path(), FramePath::Readback);
  EXPECT_EQ(log_->flags.size(), 1u) << "the frame went by readback";
  log.emplace("pennet_embeds::viewport");
  v.paint({0, 0, 20, 10}, 0, window_);
  EXPECT_EQ(log->text(), "");

  Viewport3D missing = Viewport3D::load(dir_.path() + "/missing.glb", FramePath::Readback, clock_);
  EXPECT_EQ(log->count("[warning] " + dir_.path() + "/missing.glb: file not found\n"), 1u) << log->text();
}

}  // namespace
}  // namespace pennet_embeds::viewport
