// What changed between two frames' display lists: the rectangles whose pixels differ, and a scroll that
// moves one clipped area's pixels as they are. A window repaints only that, and keeps the rest of the
// image it showed last.
#pragma once

#include <optional>
#include <vector>

#include "ui/geometry.h"
#include "ui/image.h"

namespace ui {

class Scene;

// One clipped area (on whole logical pixels) whose last pixels move by `dy`, a whole number of logical
// pixels, before the damage
// is repainted; the strip the move uncovers is part of the damage.
struct ScrollMove {
  Bounds area;
  float dy = 0;
  friend bool operator==(const ScrollMove&, const ScrollMove&) = default;
};

// The difference between the frame a window shows and the next one.
struct Damage {
  std::optional<ScrollMove> scroll;  // applied first
  std::vector<Bounds> rects;         // then these are painted anew, in logical pixels on whole pixels
  bool empty() const { return !scroll && rects.empty(); }
  // Everything the next paint must draw: the rectangles and the strip the scroll uncovers.
  std::vector<Bounds> repaint() const;
};

// Compares two frames drawn at one device scale. A command that appears, disappears, changes or moves
// damages where it paints (both places for a move), clipped; one that stays puts nothing in the damage.
// When most commands of a clipped area moved by one whole-pixel vertical offset (a scroll) at a whole
// device scale, that area's pixels move instead, and only what differs after the move is damaged.
Damage diff_scenes(const Scene& before, const Scene& after, float scale);

// Brings `image`, which shows `before` rendered at `scale` over `background`, to show `after` by
// applying `damage = diff_scenes(before, after, scale)`: the result equals a full render of `after`.
void apply_damage(Image& image, const Scene& after, const Damage& damage, float scale, Hsla background);

}  // namespace ui
