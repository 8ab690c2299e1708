// The 3D views' lifetime: made on first layout, released from the window with the note.
#include "pennet_editor/view/viewports.h"

#include "ui/window.h"

namespace pennet_editor::view {

void Viewports::load(const std::string& path, ModelViews& models) {
  if (!views_.count(path)) views_.emplace(path, models.load(path, surfaces_));
}

ModelView* Viewports::find(const std::string& path) const {
  const auto it = views_.find(path);
  return it != views_.end() ? it->second.get() : nullptr;
}

void Viewports::release(ui::Window& window) {
  for (auto& [model, view] : views_) view->release(window);
  views_.clear();
  orbit_.reset();
}

}  // namespace pennet_editor::view
