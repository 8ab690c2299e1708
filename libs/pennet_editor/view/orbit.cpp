/*
 * Turns pointer and wheel input over a model embed into camera changes. A press stores the model's
 * path and the pointer position in orbit_; later moves find the view by that path, not by what
 * lies under the pointer, so a drag goes on outside the model. Zooming needs no press and takes
 * the model under the pointer.
 */
#include "pennet_editor/view/orbit.h"

#include <algorithm>
#include <cmath>

#include "pennet_editor/view.h"
#include "pennet_editor/view/viewports.h"

namespace pennet_editor::view {

namespace {

constexpr float kRadiansPerPixel = 0.01f;
constexpr float kMinZoom = 0.2f;
constexpr float kMaxZoom = 5.0f;

}  // namespace

void turn(ModelView& view, Orbit orbit) {
  view.set_orbit(orbit);
  view.set_dirty();
}

Orbit dragged(Orbit orbit, ui::Point delta) {
  orbit.yaw -= kRadiansPerPixel * delta.x;
  // Pitch 1.4 dragged down 50 px would be 1.9 and stops at 1.5; yaw has no limit.
  orbit.pitch = std::clamp(orbit.pitch + kRadiansPerPixel * delta.y, -kMaxPitch, kMaxPitch);
  return orbit;
}

Orbit zoomed(Orbit orbit, float delta) {
  // The exponential keeps the factor positive and lets opposite deltas cancel out, as long as no
  // limit was hit.
  orbit.zoom = std::clamp(orbit.zoom * std::exp(-0.005f * delta), kMinZoom, kMaxZoom);
  return orbit;
}

bool Viewports::press(std::optional<std::string> path, ui::Point position, int click_count) {
  if (!path) return false;
  if (click_count >= 2) {
    if (ModelView* view = find(*path)) turn(*view, Orbit{});
  }
  // Recorded even when no view exists yet, so the press is still taken; the path is moved from
  // here, after its last use.
  orbit_ = std::make_pair(std::move(*path), position);
  return true;
}

bool Viewports::drag(ui::Point position, bool left_down) {
  if (!orbit_ || !left_down) return false;
  auto& [path, last] = *orbit_;
  const ui::Point delta{position.x - last.x, position.y - last.y};
  // Updated before the lookup, so a view that appears during the drag turns only by the newest
  // step.
  last = position;
  ModelView* view = find(path);
  if (view == nullptr) return false;
  turn(*view, dragged(view->orbit(), delta));
  return true;
}

bool Viewports::zoom(const std::optional<std::string>& path, float delta) {
  ModelView* view = path ? find(*path) : nullptr;
  if (view == nullptr) return false;
  turn(*view, zoomed(view->orbit(), delta));
  return true;
}

bool press_model(Editor& editor, ui::Point position, int click_count) {
  return editor.views.press(editor.link_at(position), position, click_count);
}

bool drag_model(Editor& editor, ui::Point position, bool left_down) { return editor.views.drag(position, left_down); }

void end_model_drag(Editor& editor) { editor.views.end_drag(); }

bool zoom_model(Editor& editor, ui::Point position, float delta, ui::Modifiers modifiers) {
  if (!modifiers.command && !modifiers.control) return false;
  return editor.views.zoom(editor.link_at(position), delta);
}

}  // namespace pennet_editor::view
