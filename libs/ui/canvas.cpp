/*
 * Makes elements that paint through a callback and request layout from their style alone; without
 * a given style they ask for full width and height.
 */
#include "ui/canvas.h"

#include "ui/window.h"

namespace ui {

LayoutId Canvas::request_layout(Window& window) { return window.request_layout(style_, {}); }

AnyElement canvas(Canvas::PaintFn paint) {
  Style s;
  s.width = Length::full();
  s.height = Length::full();
  return canvas(std::move(s), std::move(paint));
}

AnyElement canvas(Style style, Canvas::PaintFn paint) {
  return std::make_unique<Canvas>(std::move(style), std::move(paint));
}

}  // namespace ui
