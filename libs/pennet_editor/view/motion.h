// Timing helpers of the editor view: theme milliseconds as durations, the caret blink, the fade-in of
// revealed marks, the fade-out of changed-line bars and the one-shot timer that wakes a window at the
// caret's next flip or at the first changed-line fade.
#pragma once

#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "base/clock.h"
#include "ui/entity.h"
#include "ui/task.h"

namespace pennet_editor::view::motion {

// Theme milliseconds as a duration: none when not a number or not above 0; durations past the clock's
// range saturate instead of overflowing.
std::optional<base::Nanos> duration_ms(float ms);

// Whether the caret shows now, and when that next changes.
struct Blink {
  bool visible = true;
  std::optional<base::Instant> next;  // none: a solid caret, no timer needed
  friend bool operator==(const Blink&, const Blink&) = default;
};

// The caret is solid for the hold after its last change, then off for one blink period, on for the next,
// and so on. Without a change, without a blink time, or with one too long to count, it stays solid.
Blink caret_visible(std::optional<base::Instant> last_change, base::Instant now, float blink_ms, float hold_ms);

// The alpha of a revealed mark: an ease-out from 0 to 1 over the fade time since its key's start instant in
// `fades`; 1 without an entry, with an empty map, or without a fade time.
float fade(const std::map<std::pair<uint64_t, bool>, base::Instant>& fades, uint64_t key, bool flag, base::Instant now,
           float fade_ms);

// How long a changed-line bar stays at full strength once it was seen, and when it is gone.
inline constexpr base::Nanos kChangedHold = 2'500'000'000;
inline constexpr base::Nanos kChangedLife = 3'400'000'000;
// The alpha of a changed-line bar: 1 until it was seen (no start) and for the hold after, then fading
// linearly to 0 at the end of its life.
float changed_alpha(std::optional<base::Instant> start, base::Instant now);

// Theme values may be NaN: these answer the other operand then, so a NaN never wins a max or a min.
inline float max_of(float a, float b) { return std::fmax(a, b); }
inline float min_of(float a, float b) { return std::fmin(a, b); }
// Clamped to 0..1; NaN gives 0.
inline float unit(float v) { return min_of(max_of(v, 0), 1); }
// Float equality under which two NaNs are the same value, so an anchor that is NaN is stable.
inline bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// A one-shot task that notifies the entity after the delay, through a weak handle: nothing happens once
// the entity is gone, and dropping the task cancels it.
template <class T>
ui::Task wake_timer(const ui::Context<T>& cx, base::Nanos delay) {
  const double ms = delay > 0 ? double(delay) / double(base::kMillisecond) : 0;
  return cx.after(ms, [](T&, ui::Context<T>& c) { c.notify(); });
}

}  // namespace pennet_editor::view::motion
