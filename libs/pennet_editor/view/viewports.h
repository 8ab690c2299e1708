// The live 3D views of the note's model embeds, one per model path, made as the page first lays an embed
// out and dropped with the note; and the orbit under way, the model a left drag is turning. The page's
// gestures (view/orbit.cpp), its paint and the bench's orbit reach the views through here.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "pennet_editor/view/services.h"
#include "ui/geometry.h"
#include "ui/input.h"

namespace ui {
class Window;
}

namespace pennet_editor::view {

class Viewports {
 public:
  using Views = std::unordered_map<std::string, std::unique_ptr<ModelView>>;
  // The model being orbited and the pointer's last position.
  using Orbiting = std::pair<std::string, ui::Point>;

  Viewports() = default;
  // Without `surfaces` the views' frames come back through the CPU.
  explicit Viewports(bool surfaces) : surfaces_(surfaces) {}

  bool surfaces() const { return surfaces_; }
  // Makes the view of the model at `path` unless it has one.
  void load(const std::string& path, ModelViews& models);
  // The view of the model at `path`; none until the page has laid that model out.
  ModelView* find(const std::string& path) const;
  const Views& all() const { return views_; }
  // Drops every view, each giving its render target and images back to the window first, and the orbit.
  void release(ui::Window& window);
  // Drops every view without a window: the editor is going.
  void clear() { views_.clear(); }

  // ---- The orbit gesture (view/orbit.cpp)
  const std::optional<Orbiting>& orbit() const { return orbit_; }
  // A left press over the model at `path` (none: not over a model) starts orbiting it; a double click
  // first puts its camera back. False, starting nothing, off a model.
  bool press(std::optional<std::string> path, ui::Point position, int click_count);
  // A pointer move while orbiting, with the left button down, turns the model; whether it did.
  bool drag(ui::Point position, bool left_down);
  void end_drag() { orbit_.reset(); }
  // Zooms the model at `path` by a wheel delta; false when there is no view of it.
  bool zoom(const std::optional<std::string>& path, float delta);

 private:
  Views views_;
  std::optional<Orbiting> orbit_;
  bool surfaces_ = true;
};

}  // namespace pennet_editor::view
