#include "pennet_editor/view/orbit.h"

#include <algorithm>
#include <cmath>

#include "pennet_editor/view.h"

namespace pennet_editor::view {

namespace {

constexpr float kRadiansPerPixel = 0.01f;
constexpr float kMinZoom = 0.2f;
constexpr float kMaxZoom = 5.0f;

ModelView* viewport(Editor& editor, const std::string& path) {
  const auto it = editor.viewports.find(path);
  return it != editor.viewports.end() ? it->second.get() : nullptr;
}

}  // namespace

void turn(ModelView& view, Orbit orbit) {
  view.set_orbit(orbit);
  view.set_dirty();
}

Orbit dragged(Orbit orbit, ui::Point delta) {
  orbit.yaw -= kRadiansPerPixel * delta.x;
  orbit.pitch = std::clamp(orbit.pitch + kRadiansPerPixel * delta.y, -kMaxPitch, kMaxPitch);
  return orbit;
}

Orbit zoomed(Orbit orbit, float delta) {
  orbit.zoom = std::clamp(orbit.zoom * std::exp(-0.005f * delta), kMinZoom, kMaxZoom);
  return orbit;
}

bool press_model(Editor& editor, ui::Point position, int click_count) {
  auto path = editor.link_at(position);
  if (!path) return false;
  if (click_count >= 2) {
    if (ModelView* view = viewport(editor, *path)) turn(*view, Orbit{});
  }
  editor.orbit = std::make_pair(std::move(*path), position);
  return true;
}

bool drag_model(Editor& editor, ui::Point position, bool left_down) {
  if (!editor.orbit || !left_down) return false;
  auto& [path, last] = *editor.orbit;
  const ui::Point delta{position.x - last.x, position.y - last.y};
  last = position;
  ModelView* view = viewport(editor, path);
  if (view == nullptr) return false;
  turn(*view, dragged(view->orbit(), delta));
  return true;
}

void end_model_drag(Editor& editor) { editor.orbit.reset(); }

bool zoom_model(Editor& editor, ui::Point position, float delta, ui::Modifiers modifiers) {
  if (!modifiers.command && !modifiers.control) return false;
  auto path = editor.link_at(position);
  ModelView* view = path ? viewport(editor, *path) : nullptr;
  if (view == nullptr) return false;
  turn(*view, zoomed(view->orbit(), delta));
  return true;
}

}  // namespace pennet_editor::view
