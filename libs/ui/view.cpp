/*
 * Runs the embedded entity's render at layout and keeps the element for prepaint and paint;
 * without one, an empty default node takes its place.
 */
#include "ui/view.h"

namespace ui {

LayoutId ViewElement::request_layout(Window& window) {
  window.record_rendered(id_);
  child_ = render_(window);
  if (!child_) return layout_ = window.request_layout(Style{}, {});
  return layout_ = child_->request_layout(window);
}

void ViewElement::prepaint(Bounds bounds, Window& window) {
  if (child_) child_->prepaint(bounds, window);
}

void ViewElement::paint(Bounds bounds, Window& window) {
  if (child_) child_->paint(bounds, window);
}

}  // namespace ui
