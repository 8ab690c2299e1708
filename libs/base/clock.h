// Time from an injectable clock, so that timing rules are tested with a fake one.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace base {

// A duration in nanoseconds; negative durations are allowed in arithmetic but not as timer delays.
using Nanos = int64_t;
inline constexpr Nanos kMillisecond = 1'000'000;
inline constexpr Nanos kSecond = 1'000'000'000;

// A point on a monotonic clock, in nanoseconds from an arbitrary origin.
class Instant {
 public:
  constexpr Instant() = default;
  constexpr explicit Instant(uint64_t nanos) : nanos_(nanos) {}
  constexpr uint64_t nanos() const { return nanos_; }

  // Instant + d, or nothing when it would leave the clock's range.
  std::optional<Instant> checked_add(Nanos d) const;
  std::optional<Instant> checked_sub(Nanos d) const;
  // Instant + d, clamped to the clock's range.
  Instant saturating_add(Nanos d) const;
  Instant saturating_sub(Nanos d) const;
  // Time from `earlier` to this instant; 0 when `earlier` is later (never negative, never overflows).
  Nanos saturating_since(Instant earlier) const;

  friend constexpr auto operator<=>(Instant, Instant) = default;

 private:
  uint64_t nanos_ = 0;
};

// Milliseconds from `earlier` to `later` as (whole seconds + nanoseconds / 1e9) × 1000; 0 when `earlier`
// is the later one.
float millis_between(Instant earlier, Instant later);

// Where the time comes from: the system's clock in the program, a fake or stepping one in tests.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const = 0;
  // Milliseconds since the Unix epoch.
  virtual int64_t wall_ms() const = 0;
};

// The process's real clock: a monotonic now() and the wall clock.
class SystemClock final : public Clock {
 public:
  Instant now() const override;
  int64_t wall_ms() const override;
};

// The process's real clock.
const Clock& system_clock();

// A clock that moves only when told to.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(Instant start = Instant(1'000'000'000'000), int64_t wall_ms = 1'700'000'000'000)
      : now_(start), wall_ms_(wall_ms) {}
  Instant now() const override { return now_; }
  int64_t wall_ms() const override { return wall_ms_; }
  void advance(Nanos d) {
    now_ = now_.saturating_add(d);
    wall_ms_ += d / kMillisecond;
  }
  void set_wall_ms(int64_t ms) { wall_ms_ = ms; }

 private:
  Instant now_;
  int64_t wall_ms_;
};

}  // namespace base
