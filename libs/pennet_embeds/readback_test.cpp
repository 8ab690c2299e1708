#include "pennet_embeds/readback.h"

#include <gtest/gtest.h>

#include "pennet_embeds/testing/fake_backend.h"
#include "pennet_embeds/testing/gl_calls.h"
#include "pennet_embeds/testing/gltf_builder.h"
#include "pennet_embeds/testing/gpu_test.h"

namespace pennet_embeds::readback {
namespace {

using Status = Completion::Status;

// Rows of a readback buffer start at multiples of 256 bytes.
TEST(Readback, RowPitch) {
  const struct {
    uint32_t width, pitch;
  } cases[] = {{1, 256}, {63, 256}, {64, 256}, {65, 512}, {128, 512}, {129, 768}, {800, 3328}};
  for (const auto& c : cases) EXPECT_EQ(row_pitch(c.width), c.pitch) << c.width;
}

// A ring of 4 × 2 pixels over the fake backend, on a fake clock.
class Ring : public ::testing::Test {
 protected:
  Ring()
      : log_(std::make_shared<testing::FakeBackend::Log>()),
        ring_(std::make_unique<testing::FakeBackend>(log_, 32), 4, 2, clock_) {}

  void submit_all() {
    for (size_t i = 0; i < Readback::kBuffers; ++i) ring_.submit(*ring_.first_free());
  }
  bool all_free() const {
    for (size_t i = 0; i < Readback::kBuffers; ++i) {
      if (ring_.state(i) != Readback::State::Free) return false;
    }
    return !ring_.any_in_flight();
  }

  base::FakeClock clock_;
  std::shared_ptr<testing::FakeBackend::Log> log_;
  Readback ring_;
};

TEST_F(Ring, DeliversAFinishedFrameWithItsLatency) {
  EXPECT_EQ(ring_.first_free(), 0u);
  ring_.submit(0);
  EXPECT_EQ(ring_.state(0), Readback::State::InFlight);
  EXPECT_EQ(ring_.first_free(), 1u);
  EXPECT_FALSE(ring_.poll(false)) << "nothing has finished";
  clock_.advance(base::kMillisecond * 5 / 2);
  log_->finish(0);
  auto frame = ring_.poll(false);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 4u);
  EXPECT_EQ(frame->height, 2u);
  EXPECT_EQ(frame->pixels, std::vector<uint8_t>(32, 1));
  EXPECT_FLOAT_EQ(frame->latency, 2.5f);
  EXPECT_TRUE(all_free());
}

// With three readbacks finished in one poll only the newest frame is copied and delivered; all three
// become free.
TEST_F(Ring, OfThreeFinishedOnlyTheNewestIsDelivered) {
  submit_all();
  EXPECT_FALSE(ring_.first_free());
  for (size_t i = 0; i < 3; ++i) log_->finish(i);
  auto frame = ring_.poll(false);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixels[0], 3);
  EXPECT_EQ(log_->reads, std::vector<size_t>{2}) << "older frames are never copied";
  EXPECT_TRUE(all_free());
}

// A frame that finishes after a newer one was delivered is freed without being read.
TEST_F(Ring, AStaleFrameIsFreedUnread) {
  ring_.submit(0);
  ring_.submit(1);
  log_->finish(1);
  ASSERT_TRUE(ring_.poll(false));
  log_->finish(0);
  EXPECT_FALSE(ring_.poll(false));
  EXPECT_EQ(log_->reads, std::vector<size_t>{1});
  EXPECT_TRUE(all_free());
}

// A buffer whose mapping fails, or whose fence failed, is freed without a frame, so failures never use up
// the ring: a fourth frame still finds a free buffer and is delivered.
TEST_F(Ring, FailedCompletionsFreeTheirBuffers) {
  submit_all();
  log_->map_fails = true;
  log_->finish(0);
  log_->finish(1);
  log_->finish(2, Status::Failed);
  EXPECT_FALSE(ring_.poll(false));
  EXPECT_TRUE(all_free());
  log_->map_fails = false;
  ring_.submit(*ring_.first_free());
  log_->finish(3);
  auto frame = ring_.poll(false);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixels[0], 4);
}

// When the newest frame cannot be read, the next newest finished one that is still new is shown instead.
TEST_F(Ring, AnUnreadableNewestFrameLeavesTheNextOne) {
  ring_.submit(0);
  ring_.submit(1);
  log_->finish(0);
  log_->finish(1, Status::Failed);
  auto frame = ring_.poll(false);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixels[0], 1);
}

class GlReadback : public testing::GpuTest {};

// A frame rendered and read back through the ring is the frame the target holds, top row first. The
// model sits in the upper half of the view, so rows in the wrong order would not match.
TEST_F(GlReadback, MatchesTheRenderedFrame) {
  testing::GltfBuilder b;
  b.triangles({-1, 0.2f, 0, 1, 0.2f, 0, 0, 1, 0, -1, -1, -0.5f, -0.9f, -1, -0.5f, -1, -0.9f, -0.5f},
              {0, 1, 2, 3, 4, 5});
  auto model = model::Model::from_slice(b.glb(), "");
  ASSERT_TRUE(model) << model.error().to_string();
  render::Scene scene(*gpu_, *model);
  const uint32_t w = 65, h = 40;  // a row of 260 bytes in a pitch of 512
  render::Target target(*gpu_, w, h);
  Readback ring(*gpu_, target);
  scene.encode(*gpu_, target, render::Camera{0, 0, 1.0f});
  ring.submit(0);
  auto frame = ring.poll(true);
  ASSERT_TRUE(frame);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const auto direct = target.read_bgra(*gpu_);
  EXPECT_EQ(frame->pixels, direct);
  const size_t row = size_t{w} * 4;
  std::vector<uint8_t> flipped;
  for (uint32_t y = h; y-- > 0;)
    flipped.insert(flipped.end(), direct.begin() + row * y, direct.begin() + row * (y + 1));
  EXPECT_NE(flipped, direct) << "the frame is not symmetric top to bottom, so the row order is checked";
  EXPECT_EQ(ring.first_free(), 0u);
}

// The ring's three buffers carry the label "pennet-3d readback".
TEST_F(GlReadback, BuffersAreLabelled) {
  if (!gpu_->has_debug_labels()) GTEST_SKIP() << "the driver has no KHR_debug";
  render::Target target(*gpu_, 8, 8);
  testing::GlCalls recorder;
  Readback ring(*gpu_, target);
  EXPECT_EQ(recorder.labels(GL_BUFFER), std::vector<std::string>(3, "pennet-3d readback"));
}

}  // namespace
}  // namespace pennet_embeds::readback
