// The element interface: each frame a view builds a tree of elements, which pass through three phases.
#pragma once

#include <memory>

#include "ui/geometry.h"
#include "ui/layout.h"

namespace ui {

class Window;

// An element lives for one frame. It asks for its layout node (and its children's), then, knowing its
// bounds, prepares what it draws (hitboxes, caches, child placement), then paints into the window's scene.
class Element {
 public:
  virtual ~Element() = default;
  virtual LayoutId request_layout(Window& window) = 0;
  virtual void prepaint(Bounds bounds, Window& window) = 0;
  virtual void paint(Bounds bounds, Window& window) = 0;
  // The text this element shows, for the inspector.
  virtual void collect_text(std::string& out) const { (void)out; }
};

using AnyElement = std::unique_ptr<Element>;

}  // namespace ui
