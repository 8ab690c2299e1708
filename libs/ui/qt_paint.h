// Internal to the ui library: replaying scenes with QPainter.
#pragma once

#include "ui/scene.h"

class QPainter;

namespace ui::detail {

// Draws the scene with the painter, whose coordinates are logical pixels at the given device scale.
void replay(const Scene& scene, QPainter& painter, float scale);
// Draws one pass of a shaped line; its sub-lines wholly above or below `clip` are skipped.
void paint_text(QPainter& painter, const TextCmd& cmd, const Bounds& clip);

}  // namespace ui::detail
