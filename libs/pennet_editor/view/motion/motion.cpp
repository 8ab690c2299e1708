#include "pennet_editor/view/motion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pennet_editor::view::motion {

namespace {

constexpr base::Nanos kForever = std::numeric_limits<base::Nanos>::max();

// A duration in single-precision seconds, whole seconds and the rest added apart.
float seconds(base::Nanos d) { return float(d / base::kSecond) + float(d % base::kSecond) / 1e9f; }

}  // namespace

std::optional<base::Nanos> duration_ms(float ms) {
  if (!(ms > 0)) return std::nullopt;
  // A float past 2^63 ns cannot be converted; such a time is as good as forever.
  const double ns = std::round(double(ms) * 1e6);
  if (ns >= 9.2e18) return kForever;
  return base::Nanos(ns);
}

Blink caret_visible(std::optional<base::Instant> last_change, base::Instant now, float blink_ms, float hold_ms) {
  const auto blink = duration_ms(blink_ms);
  // A blink period too long for the clock would leave the caret off for good after the hold.
  if (!last_change || !blink || *blink == kForever) return {true, std::nullopt};
  const base::Nanos hold = duration_ms(max_of(hold_ms, 0)).value_or(0);
  const base::Nanos elapsed = now.saturating_since(*last_change);
  if (elapsed < hold) return {true, last_change->checked_add(hold)};
  const float periods = std::floor(seconds(elapsed - hold) / seconds(*blink));
  const uint64_t n = periods >= 4294967295.f ? 4294967295u : periods > 0 ? uint64_t(periods) : 0;
  // hold + blink × (n + 1) fits in 128 bits; the instant may still leave the clock's range.
  const __int128 wait = __int128(hold) + __int128(*blink) * __int128(n + 1);
  std::optional<base::Instant> next;
  if (wait <= kForever) next = last_change->checked_add(base::Nanos(wait));
  return {n % 2 == 1, next};
}

float fade(const std::map<std::pair<uint64_t, bool>, base::Instant>& fades, uint64_t key, bool flag, base::Instant now,
           float fade_ms) {
  const auto d = duration_ms(fade_ms);
  if (fades.empty() || !d) return 1;
  const auto it = fades.find({key, flag});
  if (it == fades.end()) return 1;
  const float t = std::min(seconds(now.saturating_since(it->second)) / seconds(*d), 1.f);
  return (2 - t) * t;
}

float changed_alpha(std::optional<base::Instant> start, base::Instant now) {
  if (!start) return 1;
  const base::Nanos elapsed = now.saturating_since(*start);
  if (elapsed <= kChangedHold) return 1;
  return 1 - std::min(seconds(elapsed - kChangedHold) / 0.9f, 1.f);
}

}  // namespace pennet_editor::view::motion
