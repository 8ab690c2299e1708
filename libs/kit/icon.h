// Icons drawn from SVG: an asset of the kit ("icons/{name}.svg") or an SVG text given inline, stroked and
// filled in the caller's colour through `currentColor`, rendered at the window's pixel density and cached.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/element.h"
#include "ui/geometry.h"
#include "ui/image.h"

namespace ui {
class App;
}

namespace kit {

// The size of an icon when the caller names none: the sidebar's chevron box.
inline constexpr float kIconSize = 14;

// An icon element `size` logical pixels square. `source` is an asset path ("icons/chevron-down.svg") or
// SVG text (anything starting with "<"). `colour` replaces `currentColor` (its alpha becomes the paint's
// opacity); without one the kit theme's text colour is used. A missing asset or a bad SVG leaves the box
// empty and logs one warning.
ui::AnyElement icon(std::string source, float size = kIconSize, std::optional<ui::Hsla> colour = std::nullopt);

// The icon's pixels at a device pixel ratio, from the App's cache; an empty image for a missing asset or
// a bad SVG.
ui::Image render_icon(ui::App& app, const std::string& source, float size, ui::Hsla colour, float scale);

// What the App's icon cache holds and how often it answered.
struct IconCacheStats {
  uint64_t hits = 0;
  uint64_t misses = 0;
  size_t entries = 0;
};
IconCacheStats icon_cache_stats(ui::App& app);

// Rendered icons kept per App at the most; the oldest go first.
inline constexpr size_t kIconCacheEntries = 256;

}  // namespace kit
