// Internal to the ui library: replaying scenes with QPainter.
#pragma once

#include <optional>
#include <vector>

#include "ui/scene.h"

class QPainter;
class QRect;

namespace ui::detail {

// Draws the scene with the painter, whose coordinates are logical pixels at the given device scale; with
// `only`, the commands that reach none of those rectangles are left out.
void replay(const Scene& scene, QPainter& painter, float scale, const std::vector<Bounds>* only = nullptr);
// The whole pixels that cover the bounds, and back.
QRect outward_rect(const Bounds& b);
Bounds to_bounds(const QRect& r);
// Where a drawing command may put pixels (none for clips).
std::optional<Bounds> reach_of(const Command& command);
// Paints the rectangles (whole logical pixels) anew: the background, then what of the scene reaches them,
// clipped to them; the rest of the painter's device keeps its pixels.
void repaint_region(const Scene& scene, QPainter& painter, float scale, const std::vector<Bounds>& rects,
                    Hsla background);
// Draws one pass of a shaped line; its sub-lines wholly above or below `clip` are skipped.
void paint_text(QPainter& painter, const TextCmd& cmd, const Bounds& clip);

}  // namespace ui::detail
