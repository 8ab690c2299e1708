// Timing helpers of the editor view: theme milliseconds as durations and the fade-in of revealed marks.
#pragma once

#include <map>
#include <optional>
#include <utility>

#include "base/clock.h"

namespace pennet_editor::view::motion {

// Theme milliseconds as a duration: none when not a number or not above 0; durations past the clock's
// range saturate instead of overflowing.
std::optional<base::Nanos> duration_ms(float ms);

// The alpha of a revealed mark: an ease-out from 0 to 1 over the fade time since its key's start instant in
// `fades`; 1 without an entry, with an empty map, or without a fade time.
float fade(const std::map<std::pair<uint64_t, bool>, base::Instant>& fades, uint64_t key, bool flag,
           base::Instant now, float fade_ms);

}  // namespace pennet_editor::view::motion
