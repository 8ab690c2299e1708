// The page's 3D-model gestures: a left drag over a model embed turns its camera, a double click puts the
// camera back, and the wheel with Command or Control held zooms it. Each change asks the model view for a
// new frame and the page for a repaint; the text under a model is never selected by these presses.
#pragma once

#include <optional>
#include <string>

#include "pennet_editor/view/services.h"
#include "ui/geometry.h"
#include "ui/input.h"

namespace pennet_editor::view {

class Editor;

// The camera's pitch stays within ±kMaxPitch radians.
inline constexpr float kMaxPitch = 1.5f;

// Moves the view's camera and asks it for a new frame.
void turn(ModelView& view, Orbit orbit);

// One radian per 100 px of drag: yaw follows x (dragging right turns the model right), pitch follows y
// and stays within ±1.5 radians.
Orbit dragged(Orbit orbit, ui::Point delta);
// Zoom × e^(−0.005 × delta px), kept within 0.2 … 5: wheeling away from the user comes closer.
Orbit zoomed(Orbit orbit, float delta);

// A left press: over a model it starts orbiting it (a double click first resets its camera) and answers
// true, so the press does not reach the text; elsewhere false.
bool press_model(Editor& editor, ui::Point position, int click_count);
// A pointer move while orbiting, with the left button down, turns the model; answers whether it did.
bool drag_model(Editor& editor, ui::Point position, bool left_down);
// A left release anywhere ends the orbit.
void end_model_drag(Editor& editor);
// The wheel with Command or Control over a model zooms it and answers true; the page then does not scroll.
bool zoom_model(Editor& editor, ui::Point position, float delta, ui::Modifiers modifiers);

}  // namespace pennet_editor::view
