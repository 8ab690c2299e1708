// Embeds another entity's view in an element tree: the entity renders when the tree is laid out, and a
// notify of it asks the window for a frame.
#pragma once

#include <functional>
#include <utility>

#include "ui/window.h"

namespace ui {

// An entity's view rendered in place inside another element tree.
class ViewElement final : public Element {
 public:
  ViewElement(EntityId id, std::function<AnyElement(Window&)> render) : id_(id), render_(std::move(render)) {}
  LayoutId request_layout(Window& window) override;
  void prepaint(Bounds bounds, Window& window) override;
  void paint(Bounds bounds, Window& window) override;
  void collect_text(std::string& out) const override {
    if (child_) child_->collect_text(out);
  }

 private:
  EntityId id_;
  std::function<AnyElement(Window&)> render_;
  AnyElement child_;
  LayoutId layout_ = 0;
};

// V must have `AnyElement render(Window&, Context<V>&)`.
template <class V>
AnyElement view(const Entity<V>& entity) {
  if (!entity) return nullptr;
  return std::make_unique<ViewElement>(entity.id(), [entity](Window& w) -> AnyElement {
    return entity.update([&](V& v, Context<V>& cx) { return v.render(w, cx); });
  });
}

}  // namespace ui
