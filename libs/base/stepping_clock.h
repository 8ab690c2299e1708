// A clock that moves on by a fixed step each time it is read, for testing deadlines that are checked
// inside one call (a search that gives up after some time) without waiting.
#pragma once

#include "base/clock.h"

namespace base {

// A clock that moves one step at every read.
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(Nanos step, Instant start = Instant(1'000'000'000'000)) : step_(step), now_(start) {}
  // The current instant, then the clock moves on by one step.
  Instant now() const override {
    const Instant at = now_;
    now_ = now_.saturating_add(step_);
    return at;
  }
  int64_t wall_ms() const override { return 1'700'000'000'000 + static_cast<int64_t>(now_.nanos() / kMillisecond); }

 private:
  Nanos step_;
  mutable Instant now_;
};

}  // namespace base
