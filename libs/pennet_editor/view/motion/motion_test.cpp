// Timing rules of the editor view, as pure functions of instants and theme milliseconds.
#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

#include "pennet_editor/view/motion.h"

namespace pennet_editor::view::motion {
namespace {

constexpr base::Nanos ms = base::kMillisecond;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr base::Nanos kForever = std::numeric_limits<base::Nanos>::max();

// Theme milliseconds become a duration only when they are a positive number; one too long saturates.
TEST(Motion, DurationMs) {
  struct Case {
    float ms;
    std::optional<base::Nanos> want;
  };
  const Case cases[] = {
      {530, 530 * ms},       {0.5f, 500'000},    {0.0000004f, 0},  // rounded to the nearest nanosecond
      {0, std::nullopt},     {-1, std::nullopt}, {kNaN, std::nullopt},
      {-kInf, std::nullopt}, {1e30f, kForever},  {kInf, kForever},
  };
  for (const auto& c : cases) EXPECT_EQ(duration_ms(c.ms), c.want) << c.ms;
}

// With the built-in timings (530 ms blink, 500 ms hold) the caret is on from the change to 500 ms, off to
// 1030 ms, on to 1560 ms; each answer names the instant of the next flip.
TEST(Motion, CaretBlinkWithBuiltInTimings) {
  const base::Instant t0(5'000 * ms);
  struct Case {
    base::Nanos at;
    bool visible;
    base::Nanos next;
  };
  const Case cases[] = {
      {0, true, 500 * ms},           {499 * ms, true, 500 * ms},   {500 * ms, false, 1030 * ms},
      {1029 * ms, false, 1030 * ms}, {1030 * ms, true, 1560 * ms}, {1559 * ms, true, 1560 * ms},
      {1560 * ms, false, 2090 * ms},
  };
  for (const auto& c : cases) {
    const Blink b = caret_visible(t0, base::Instant(t0.nanos() + uint64_t(c.at)), 530, 500);
    EXPECT_EQ(b.visible, c.visible) << c.at / ms << " ms";
    EXPECT_EQ(b.next, base::Instant(t0.nanos() + uint64_t(c.next))) << c.at / ms << " ms";
  }
  // A change that lies after now counts as just made.
  EXPECT_EQ(caret_visible(base::Instant(t0.nanos() + 10 * ms), t0, 530, 500),
            (Blink{true, base::Instant(t0.nanos() + 510 * ms)}));
}

// Theme timings outside the usual: no blink (0, negative, NaN, or a period past the clock's range) gives a
// solid caret and no timer; no hold (0, negative or NaN) starts the off period at the change.
TEST(Motion, CaretBlinkEdges) {
  const base::Instant t0(5'000 * ms);
  const auto at = [&](base::Nanos d) { return base::Instant(t0.nanos() + uint64_t(d)); };
  struct Case {
    float blink, hold;
    base::Nanos now;
    Blink want;
  };
  const Case cases[] = {
      {0, 500, 700 * ms, {true, std::nullopt}},
      {-5, 500, 700 * ms, {true, std::nullopt}},
      {kNaN, 500, 700 * ms, {true, std::nullopt}},
      {1e30f, 500, 700 * ms, {true, std::nullopt}},
      {530, 0, 0, {false, at(530 * ms)}},
      {530, kNaN, 0, {false, at(530 * ms)}},
      {530, -100, 600 * ms, {true, at(1060 * ms)}},
      // A hold too long to count saturates: solid until the far end of the clock.
      {530, 1e30f, 700 * ms, {true, at(kForever)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(caret_visible(t0, at(c.now), c.blink, c.hold), c.want) << c.blink << " / " << c.hold;
  }
  EXPECT_EQ(caret_visible(std::nullopt, t0, 530, 500), (Blink{true, std::nullopt}));
  // Periods past 2^32 are counted as 2^32 − 1 (odd: on); the flip after them stays the same instant, so a
  // window asks for no further timer.
  const Blink far = caret_visible(base::Instant(0), base::Instant(~uint64_t{0}), 0.001f, 0);
  EXPECT_EQ(far, (Blink{true, base::Instant(1000 * (uint64_t{1} << 32))}));
}

// A revealed mark eases in over the fade time from its own start instant.
TEST(Motion, Fade) {
  const base::Instant t0(5'000 * ms);
  const std::map<std::pair<uint64_t, bool>, base::Instant> fades{{{7, false}, t0}, {{7, true}, t0}};
  struct Case {
    uint64_t key;
    bool flag;
    base::Nanos at;
    float fade_ms;
    float want;
  };
  const Case cases[] = {
      {7, false, 0, 200, 0},       {7, false, 100 * ms, 200, 0.75f},
      {7, true, 200 * ms, 200, 1}, {7, false, 900 * ms, 200, 1},
      {8, false, 0, 200, 1},       {7, false, 0, 0, 1},
      {7, false, 0, kNaN, 1},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(fade(fades, c.key, c.flag, base::Instant(t0.nanos() + uint64_t(c.at)), c.fade_ms), c.want)
        << c.key << " at " << c.at / ms;
  EXPECT_FLOAT_EQ(fade({}, 7, false, t0, 200), 1);
  // A start after now is age 0.
  EXPECT_FLOAT_EQ(fade(fades, 7, false, base::Instant(t0.nanos() - 50 * ms), 200), 0);
}

// A changed-line bar holds full strength for 2.5 s after it was seen, is at half at 2.95 s, gone at 3.4 s.
TEST(Motion, ChangedBarAlpha) {
  const base::Instant t0(5'000 * ms);
  struct Case {
    base::Nanos at;
    float want;
  };
  const Case cases[] = {{0, 1}, {2'500 * ms, 1}, {2'950 * ms, 0.5f}, {3'400 * ms, 0}, {9'000 * ms, 0}};
  for (const auto& c : cases)
    EXPECT_NEAR(changed_alpha(t0, base::Instant(t0.nanos() + uint64_t(c.at))), c.want, 1e-5) << c.at / ms;
  EXPECT_FLOAT_EQ(changed_alpha(std::nullopt, t0), 1);
}

// Theme arithmetic never lets a NaN through a max or a min, and two NaN anchors are the same anchor.
TEST(Motion, NanIgnoringArithmetic) {
  EXPECT_EQ(max_of(kNaN, 0), 0);
  EXPECT_EQ(min_of(3, kNaN), 3);
  EXPECT_EQ(unit(kNaN), 0);
  EXPECT_EQ(unit(1.5f), 1);
  EXPECT_TRUE(same(kNaN, kNaN));
  EXPECT_FALSE(same(kNaN, 0));
  EXPECT_TRUE(same(2, 2));
}

}  // namespace
}  // namespace pennet_editor::view::motion
