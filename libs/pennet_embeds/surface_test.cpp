#include "pennet_embeds/surface.h"

#include <cmath>
#include <memory>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "pennet_embeds/testing/fake_port.h"
#include "pennet_embeds/testing/gl_calls.h"
#include "pennet_embeds/testing/gpu_test.h"

namespace pennet_embeds::surface {
namespace {

using State = SlotRing::State;
using Status = Completion::Status;

// The pixel buffers are the target's size rounded down to even sides; chroma is half of each.
TEST(Nv12, Sizes) {
  const struct {
    uint32_t w, h;
    Nv12Size planes;
    uint32_t cw, ch;
  } cases[] = {
      {101, 57, {100, 56}, 50, 28}, {2, 2, {2, 2}, 1, 1}, {3, 3, {2, 2}, 1, 1}, {800, 600, {800, 600}, 400, 300}};
  for (const auto& c : cases) {
    const Nv12Size s = nv12_size(c.w, c.h);
    EXPECT_EQ(s, c.planes) << c.w << "x" << c.h;
    EXPECT_EQ(s.chroma_width(), c.cw);
    EXPECT_EQ(s.chroma_height(), c.ch);
  }
}

// The conversion on the GPU, from texels written straight into a target's resolve texture.
class Conversion : public testing::GpuTest {
 protected:
  // Fills the target's frame with rgb(x, y) and converts it.
  Planes convert_frame(uint32_t w, uint32_t h, const std::function<std::array<uint8_t, 3>(uint32_t, uint32_t)>& rgb) {
    fill_target(w, h, rgb);
    Planes planes(*gpu_, nv12_size(w, h));
    convert(*gpu_, *target_, planes);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return planes;
  }

  // A target whose frame is rgb(x, y), written straight into its resolve texture.
  void fill_target(uint32_t w, uint32_t h, const std::function<std::array<uint8_t, 3>(uint32_t, uint32_t)>& rgb) {
    target_ = std::make_unique<render::Target>(*gpu_, w, h);
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const auto c = rgb(x, y);
        rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
      }
    }
    glBindTexture(GL_TEXTURE_2D, target_->resolve_texture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }

  static double luma(std::array<double, 3> c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

  std::unique_ptr<render::Target> target_;
};

// A 101 × 57 frame gives a 100 × 56 luma plane and a 50 × 28 chroma plane; each luma texel is the luma
// of the frame's texel at the same place, and the last column and row are left out.
TEST_F(Conversion, OddTargetLeavesItsLastColumnAndRowOut) {
  auto rgb = [](uint32_t x, uint32_t y) {
    return std::array<uint8_t, 3>{static_cast<uint8_t>(x * 2), static_cast<uint8_t>(y * 4),
                                  static_cast<uint8_t>(255 - x)};
  };
  Planes planes = convert_frame(101, 57, rgb);
  const auto y_plane = planes.read_luma();
  const auto c_plane = planes.read_chroma();
  ASSERT_EQ(y_plane.size(), 100u * 56u);
  ASSERT_EQ(c_plane.size(), 50u * 28u * 2u);
  for (uint32_t y : {0u, 13u, 55u}) {
    for (uint32_t x : {0u, 37u, 99u}) {
      const auto c = rgb(x, y);
      const double expected = luma({c[0] / 255.0, c[1] / 255.0, c[2] / 255.0}) * 255.0;
      EXPECT_NEAR(y_plane[y * 100 + x], expected, 1.0) << x << "," << y;
    }
  }
}

// A 2 × 2 frame gives one chroma texel made from the average of all four pixels.
TEST_F(Conversion, ChromaAveragesEachBlockOfFour) {
  const std::array<std::array<uint8_t, 3>, 4> px = {{{200, 10, 40}, {20, 220, 60}, {90, 90, 250}, {255, 0, 0}}};
  Planes planes = convert_frame(2, 2, [&](uint32_t x, uint32_t y) { return px[y * 2 + x]; });
  const auto c_plane = planes.read_chroma();
  ASSERT_EQ(c_plane.size(), 2u);
  std::array<double, 3> avg{};
  for (const auto& p : px) {
    for (int i = 0; i < 3; ++i) avg[i] += p[i] / 255.0 / 4;
  }
  const double y = luma(avg);
  EXPECT_NEAR(c_plane[0], ((avg[2] - y) / 1.772 + 0.5) * 255, 1.0) << "Cb";
  EXPECT_NEAR(c_plane[1], ((avg[0] - y) / 1.402 + 0.5) * 255, 1.0) << "Cr";
  EXPECT_EQ(planes.read_luma().size(), 4u);
}

// A uniformly grey frame (r = g = b = v) converts to Y = v and Cb = Cr = 0.5.
TEST_F(Conversion, GreyHasNoChroma) {
  for (uint8_t v : {0, 77, 128, 255}) {
    Planes planes = convert_frame(8, 6, [&](uint32_t, uint32_t) { return std::array<uint8_t, 3>{v, v, v}; });
    for (uint8_t luma_texel : planes.read_luma()) ASSERT_NEAR(luma_texel, v, 1) << int(v);
    for (uint8_t chroma_texel : planes.read_chroma()) ASSERT_NEAR(chroma_texel, 127.5, 0.5) << int(v);
  }
}

// The slot ring with completion flags set by hand.
class Slots : public ::testing::Test {
 protected:
  CompletionFlag submit() {
    auto flag = make_flag();
    ring_.submitted(*ring_.first_free(), flag);
    return flag;
  }

  base::FakeClock clock_;
  SlotRing ring_{clock_};
};

TEST_F(Slots, AFinishedFrameIsShownWithItsLatency) {
  auto a = submit();
  EXPECT_EQ(ring_.state(0), State::InFlight);
  EXPECT_TRUE(ring_.busy());
  auto nothing = ring_.poll();
  EXPECT_FALSE(nothing.shown);
  EXPECT_FALSE(nothing.fresh);
  clock_.advance(4 * base::kMillisecond);
  a->set(Status::Ready);
  auto shown = ring_.poll();
  EXPECT_EQ(shown.shown, 0u);
  EXPECT_TRUE(shown.fresh);
  EXPECT_FLOAT_EQ(shown.latency, 4.0f);
  EXPECT_FALSE(ring_.busy()) << "an idle ring asks for no more frames";
}

// Of two frames that finish between two polls only the newer is shown; the older is retired without being
// shown and is free one poll later. The slot on show stays so, with fresh = false, across polls.
TEST_F(Slots, OfTwoFinishedFramesOnlyTheNewerIsShown) {
  auto a = submit();
  auto b = submit();
  a->set(Status::Ready);
  b->set(Status::Ready);
  auto polled = ring_.poll();
  EXPECT_EQ(polled.shown, 1u);
  EXPECT_TRUE(polled.fresh);
  EXPECT_EQ(ring_.state(0), State::Retired);
  EXPECT_EQ(ring_.state(1), State::Shown);
  EXPECT_EQ(ring_.first_free(), 2u);
  for (int i = 0; i < 3; ++i) {
    auto again = ring_.poll();
    EXPECT_EQ(again.shown, 1u);
    EXPECT_FALSE(again.fresh);
    EXPECT_EQ(ring_.state(0), State::Free);
    EXPECT_EQ(ring_.state(1), State::Shown);
  }
  // A newer frame retires the one on show.
  auto c = submit();
  c->set(Status::Ready);
  EXPECT_EQ(ring_.poll().shown, 0u);
  EXPECT_EQ(ring_.state(1), State::Retired);
}

// A frame that finishes after a newer one is on show, or whose work failed, is retired at once: kept in
// flight it would hold its slot until a newer frame is shown, and with all four slots held so no newer
// frame could ever be rendered.
TEST_F(Slots, StaleAndFailedFramesGiveTheirSlotsBack) {
  auto a = submit();
  auto b = submit();
  auto c = submit();
  auto d = submit();
  EXPECT_FALSE(ring_.first_free());
  d->set(Status::Ready);
  EXPECT_EQ(ring_.poll().shown, 3u);
  a->set(Status::Ready);
  b->set(Status::Ready);
  c->set(Status::Failed);
  auto polled = ring_.poll();
  EXPECT_EQ(polled.shown, 3u);
  EXPECT_FALSE(polled.fresh);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(ring_.state(i), State::Retired) << i;
  ring_.poll();
  EXPECT_EQ(ring_.first_free(), 0u);
}

using testing::FakePort;

class SurfaceRing : public Conversion {
 protected:
  std::unique_ptr<Surfaces> make(uint32_t w, uint32_t h, uint8_t grey) {
    fill_target(w, h, [&](uint32_t, uint32_t) { return std::array<uint8_t, 3>{grey, grey, grey}; });
    auto made = Surfaces::create(*gpu_, *target_, std::make_unique<FakePort>(*gpu_, log_),
                                 std::make_unique<testing::FakeCompletions>(log_), clock_);
    EXPECT_TRUE(made) << made.error().to_string();
    return made ? std::move(*made) : nullptr;
  }
  const Planes& planes(const PixelBufferRef& buffer) { return dynamic_cast<const Planes&>(*buffer); }

  std::shared_ptr<FakePort::Log> log_ = std::make_shared<FakePort::Log>();
  base::FakeClock clock_;
};

// A frame goes through a slot: submit converts the target's frame into the slot's pixel buffer, submits
// and puts the slot in flight; the poll that finds it finished shows that pixel buffer with its latency
// and hands the caller a reference of its own; later polls return the same buffer, not fresh.
TEST_F(SurfaceRing, AFrameGoesThroughASlotToTheWindow) {
  auto surfaces = make(101, 57, 77);
  ASSERT_TRUE(surfaces);
  EXPECT_EQ(surfaces->size(), (Nv12Size{100, 56}));
  EXPECT_EQ(log_->sizes, std::vector<Nv12Size>(4, Nv12Size{100, 56}));

  ASSERT_EQ(surfaces->first_free(), 0u);
  surfaces->submit(0);
  ASSERT_EQ(log_->flags.size(), 1u);
  EXPECT_EQ(surfaces->state(0), Surfaces::State::InFlight);
  EXPECT_TRUE(surfaces->busy());
  auto waiting = surfaces->poll();
  EXPECT_EQ(log_->polls, 1);
  EXPECT_FALSE(waiting.on_show);
  EXPECT_FALSE(waiting.fresh);

  clock_.advance(5 * base::kMillisecond);
  log_->flags[0]->set(Status::Ready);
  auto shown = surfaces->poll();
  ASSERT_TRUE(shown.on_show);
  EXPECT_TRUE(shown.fresh);
  EXPECT_FLOAT_EQ(shown.latency, 5.0f);
  EXPECT_EQ(shown.on_show.get(), log_->buffers[0].lock().get());
  EXPECT_EQ(surfaces->state(0), Surfaces::State::Shown);
  for (uint8_t texel : planes(shown.on_show).read_luma()) ASSERT_NEAR(texel, 77, 1);
  const long held = shown.on_show.use_count();

  auto again = surfaces->poll();
  EXPECT_EQ(again.on_show, shown.on_show);
  EXPECT_FALSE(again.fresh);
  EXPECT_EQ(shown.on_show.use_count(), held + 1) << "each poll hands out a reference of its own";
  EXPECT_FALSE(surfaces->busy());
}

// Two frames that finish between two polls: only the newer is shown, and the older slot and the slot
// shown before are retired, free again one poll later. Sequence numbers, not slot order, decide.
TEST_F(SurfaceRing, OnlyTheNewestFinishedFrameIsShown) {
  auto surfaces = make(8, 8, 200);
  ASSERT_TRUE(surfaces);
  surfaces->submit(0);
  log_->flags[0]->set(Status::Ready);
  ASSERT_EQ(surfaces->poll().on_show.get(), log_->buffers[0].lock().get());
  surfaces->submit(*surfaces->first_free());  // slot 1, sequence 2
  surfaces->submit(*surfaces->first_free());  // slot 2, sequence 3
  log_->flags[2]->set(Status::Ready);
  log_->flags[1]->set(Status::Ready);
  auto polled = surfaces->poll();
  EXPECT_TRUE(polled.fresh);
  EXPECT_EQ(polled.on_show.get(), log_->buffers[2].lock().get());
  EXPECT_EQ(surfaces->state(0), Surfaces::State::Retired);
  EXPECT_EQ(surfaces->state(1), Surfaces::State::Retired);
  EXPECT_EQ(surfaces->state(2), Surfaces::State::Shown);
  EXPECT_TRUE(surfaces->busy()) << "retired slots still ask for a poll";
  surfaces->poll();
  EXPECT_EQ(surfaces->state(0), Surfaces::State::Free);
  EXPECT_EQ(surfaces->state(1), Surfaces::State::Free);
  EXPECT_FALSE(surfaces->busy());
}

// With the GL fences the ring uses by default, a frame is shown by the first poll after the GPU is done.
TEST_F(SurfaceRing, GlFencesFinishTheFrames) {
  fill_target(6, 4, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{128, 128, 128}; });
  auto surfaces = Surfaces::create(*gpu_, *target_, std::make_unique<FakePort>(*gpu_, log_));
  ASSERT_TRUE(surfaces) << surfaces.error().to_string();
  (*surfaces)->submit(0);
  glFinish();
  auto polled = (*surfaces)->poll();
  ASSERT_TRUE(polled.fresh);
  EXPECT_EQ(polled.on_show.get(), log_->buffers[0].lock().get());
  for (uint8_t texel : planes(polled.on_show).read_luma()) ASSERT_NEAR(texel, 128, 1);
  EXPECT_FALSE((*surfaces)->busy());
}

// A pixel buffer the port cannot make fails the ring with the port's error, and the buffers made before
// it are released.
TEST_F(SurfaceRing, APixelBufferThatCannotBeMadeFailsTheRing) {
  log_->fail_at = 2;
  fill_target(4, 4, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{0, 0, 0}; });
  auto surfaces = Surfaces::create(*gpu_, *target_, std::make_unique<FakePort>(*gpu_, log_),
                                   std::make_unique<testing::FakeCompletions>(log_), clock_);
  ASSERT_FALSE(surfaces);
  EXPECT_EQ(surfaces.error().to_string(), "CVPixelBufferCreate failed: -6662");
  ASSERT_EQ(log_->buffers.size(), 2u);
  for (const auto& made : log_->buffers) EXPECT_TRUE(made.expired());
}

// The conversion passes and their planes carry their labels: "pennet-3d nv12" for each pass, "luma" and
// "chroma" for the programs, "pennet-3d nv12 plane" for the planes.
TEST_F(SurfaceRing, ConversionIsLabelled) {
  if (!gpu_->has_debug_labels()) GTEST_SKIP() << "the driver has no KHR_debug";
  fill_target(4, 4, [](uint32_t, uint32_t) { return std::array<uint8_t, 3>{9, 9, 9}; });
  convert(*gpu_, *target_, Planes(*gpu_, nv12_size(4, 4)));  // the programs are made, and labelled, once
  testing::GlCalls recorder;
  Planes planes(*gpu_, nv12_size(4, 4));
  EXPECT_EQ(recorder.labels(GL_TEXTURE), std::vector<std::string>(2, "pennet-3d nv12 plane"));
  recorder.calls.clear();
  convert(*gpu_, *target_, planes);
  std::vector<std::string> groups;
  for (const auto& call : recorder.calls) {
    if (call.rfind("label", 0) != 0) groups.push_back(call);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"push pennet-3d nv12", "pop", "push pennet-3d nv12", "pop"}));
  // The programs were made before the recorder: their labels are read back from the driver.
  std::vector<std::string> programs;
  for (GLuint id = 1; id < 4096; ++id) {
    if (!glIsProgram(id)) continue;
    GLchar text[32] = {};
    GLsizei length = 0;
    glGetObjectLabel(GL_PROGRAM, id, sizeof text, &length, text);
    programs.emplace_back(text, static_cast<size_t>(length));
  }
  EXPECT_THAT(programs, ::testing::IsSupersetOf({"luma", "chroma"}));
}

// No device of this build shares pixel buffers with the window.
TEST_F(Conversion, SurfacesAreUnavailableHere) {
  render::Target target(*gpu_, 4, 4);
  auto surfaces = Surfaces::create(*gpu_, target);
  ASSERT_FALSE(surfaces);
  EXPECT_EQ(surfaces.error().to_string(), "not a Metal device");
}

}  // namespace
}  // namespace pennet_embeds::surface
