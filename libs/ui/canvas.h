// An element that paints into the scene directly with a callback.
#pragma once

#include <functional>

#include "ui/element.h"
#include "ui/style.h"

namespace ui {

// An element that paints with a callback into its laid-out bounds.
class Canvas final : public Element {
 public:
  using PaintFn = std::function<void(Bounds, Window&)>;
  Canvas(Style style, PaintFn paint) : style_(std::move(style)), paint_(std::move(paint)) {}
  LayoutId request_layout(Window& window) override;
  void prepaint(Bounds, Window&) override {}
  void paint(Bounds bounds, Window& window) override {
    if (paint_) paint_(bounds, window);
  }

 private:
  Style style_;
  PaintFn paint_;
};

// A canvas that fills its parent unless the style says otherwise.
AnyElement canvas(Canvas::PaintFn paint);
AnyElement canvas(Style style, Canvas::PaintFn paint);

}  // namespace ui
