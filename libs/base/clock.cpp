/*
 * Does the arithmetic on clock instants and reads the system's clocks. The checked functions hold
 * the overflow tests, saturating_add and saturating_sub clamp where those give nothing, and
 * millis_between rests on saturating_since.
 */
#include "base/clock.h"

#include <chrono>

namespace base {

std::optional<Instant> Instant::checked_add(Nanos d) const {
  // Negating the smallest Nanos would overflow, so the largest stands in for it.
  if (d < 0) return checked_sub(d == std::numeric_limits<Nanos>::min() ? std::numeric_limits<Nanos>::max() : -d);
  uint64_t r;
  if (__builtin_add_overflow(nanos_, static_cast<uint64_t>(d), &r)) return std::nullopt;
  return Instant(r);
}

std::optional<Instant> Instant::checked_sub(Nanos d) const {
  if (d < 0) return checked_add(d == std::numeric_limits<Nanos>::min() ? std::numeric_limits<Nanos>::max() : -d);
  uint64_t r;
  if (__builtin_sub_overflow(nanos_, static_cast<uint64_t>(d), &r)) return std::nullopt;
  return Instant(r);
}

float millis_between(Instant earlier, Instant later) {
  const Nanos ns = later.saturating_since(earlier);
  // 3,250,000,000 ns splits into 3 s and 250,000,000 ns, giving (3 + 0.25) × 1000 = 3250.
  const auto seconds = ns / kSecond;
  const auto nanos = ns % kSecond;
  return static_cast<float>((static_cast<double>(seconds) + static_cast<double>(nanos) / 1e9) * 1000.0);
}

Instant Instant::saturating_add(Nanos d) const {
  if (auto r = checked_add(d)) return *r;
  // A negative d can fail only below zero and a positive one only above the maximum, so the sign
  // picks the bound.
  return d < 0 ? Instant(0) : Instant(std::numeric_limits<uint64_t>::max());
}

Instant Instant::saturating_sub(Nanos d) const {
  if (auto r = checked_sub(d)) return *r;
  return d < 0 ? Instant(std::numeric_limits<uint64_t>::max()) : Instant(0);
}

Nanos Instant::saturating_since(Instant earlier) const {
  if (earlier.nanos_ >= nanos_) return 0;
  uint64_t d = nanos_ - earlier.nanos_;
  // The gap can need all 64 bits, more than a signed Nanos holds, so it is clamped.
  return d > static_cast<uint64_t>(std::numeric_limits<Nanos>::max()) ? std::numeric_limits<Nanos>::max()
                                                                      : static_cast<Nanos>(d);
}

Instant SystemClock::now() const {
  auto t = std::chrono::steady_clock::now().time_since_epoch();
  return Instant(static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count()));
}

int64_t SystemClock::wall_ms() const {
  auto t = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
}

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace base
