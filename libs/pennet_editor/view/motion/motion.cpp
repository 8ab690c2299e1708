#include "pennet_editor/view/motion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pennet_editor::view::motion {

std::optional<base::Nanos> duration_ms(float ms) {
  if (!(ms > 0)) return std::nullopt;
  // A float past 2^63 ns cannot be converted; such a time is as good as forever.
  const double ns = std::round(double(ms) * 1e6);
  if (ns >= 9.2e18) return std::numeric_limits<base::Nanos>::max();
  return base::Nanos(ns);
}

float fade(const std::map<std::pair<uint64_t, bool>, base::Instant>& fades, uint64_t key, bool flag,
           base::Instant now, float fade_ms) {
  const auto d = duration_ms(fade_ms);
  if (fades.empty() || !d) return 1;
  const auto it = fades.find({key, flag});
  if (it == fades.end()) return 1;
  const float elapsed = float(now.saturating_since(it->second)) / 1e9f;
  const float t = std::min(elapsed / (float(*d) / 1e9f), 1.f);
  return (2 - t) * t;
}

}  // namespace pennet_editor::view::motion
