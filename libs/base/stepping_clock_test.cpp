#include "base/stepping_clock.h"

#include <gtest/gtest.h>

namespace base {
namespace {

// A deadline 250 ms ahead on a clock stepping 100 ms per read is still ahead on the next two reads and
// passed on the third.
TEST(SteppingClock, DeadlinePassesAfterSteps) {
  const SteppingClock clock(100 * kMillisecond);
  const Instant deadline = clock.now().saturating_add(250 * kMillisecond);
  EXPECT_LT(clock.now(), deadline);
  EXPECT_LT(clock.now(), deadline);
  EXPECT_GE(clock.now(), deadline);
}

}  // namespace
}  // namespace base
