/*
 * Tests the limits of instant arithmetic, the fake and the real clock, and the conversion to
 * milliseconds.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(Instant, CheckedArithmeticRefusesToLeaveTheRange) {
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(Instant(10).checked_add(5), Instant(15));
  EXPECT_EQ(Instant(10).checked_add(-5), Instant(5));
  EXPECT_EQ(Instant(10).checked_sub(11), std::nullopt);
  // There is room for one more nanosecond above max - 1, so adding 2 is refused here and clamped
  // to max on the next line.
  EXPECT_EQ(Instant(max - 1).checked_add(2), std::nullopt);
  EXPECT_EQ(Instant(max - 1).saturating_add(2), Instant(max));
  EXPECT_EQ(Instant(3).saturating_sub(5), Instant(0));
  // The smallest Nanos cannot be negated, so this also runs the branch that puts the largest in
  // its place.
  EXPECT_EQ(Instant(3).saturating_add(std::numeric_limits<Nanos>::min()), Instant(0));
  EXPECT_EQ(Instant(5).saturating_since(Instant(9)), 0);
  EXPECT_EQ(Instant(9).saturating_since(Instant(5)), 4);
  // The gap of 2^64 - 1 does not fit a signed 64-bit Nanos and is clamped to 2^63 - 1.
  EXPECT_EQ(Instant(max).saturating_since(Instant(0)), std::numeric_limits<Nanos>::max());
}

TEST(Clock, FakeClockMovesOnlyWhenTold) {
  FakeClock c;
  Instant t0 = c.now();
  int64_t w0 = c.wall_ms();
  EXPECT_EQ(c.now(), t0);
  c.advance(1500 * kMillisecond);
  EXPECT_EQ(c.now().saturating_since(t0), 1500 * kMillisecond);
  EXPECT_EQ(c.wall_ms() - w0, 1500);
}

TEST(Clock, SystemClockIsMonotonic) {
  const Clock& c = system_clock();
  Instant a = c.now();
  Instant b = c.now();
  // Two readings in a row may be equal, so this must not ask for a strict increase.
  EXPECT_LE(a, b);
  EXPECT_GT(c.wall_ms(), 1'600'000'000'000);  // after 2020
}

// Durations become milliseconds from whole seconds plus nanoseconds; a later start counts as none.
TEST(Clock, MillisBetween) {
  const struct {
    uint64_t from, to;
    float ms;
  } cases[] = {
      {1000, 1000, 0.0f},
      {1000, 1000 + 2'500'000, 2.5f},
      {0, 3 * uint64_t(kSecond) + 250'000'000, 3250.0f},
      {5'000'000, 1'000'000, 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(millis_between(Instant(c.from), Instant(c.to)), c.ms) << c.from << " " << c.to;
}

}  // namespace
}  // namespace base
