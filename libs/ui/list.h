// A virtual list: a scrolling column of items of different heights, of which only those in view (and a
// margin around them) are built, laid out and painted in each frame.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "ui/element.h"
#include "ui/style.h"
#include "ui/window.h"

namespace ui {

// The state of a virtual list, kept by its owner across frames and shared with the list element it is
// handed to (copies name the same state): item count, scroll position and the items' measured heights.
class ListState {
 public:
  // Where the view starts: an item, and how far down into it the top edge lies.
  struct ScrollTop {
    size_t item = 0;
    float offset = 0;
    friend bool operator==(const ScrollTop&, const ScrollTop&) = default;
  };

  // `overdraw`: how far beyond the visible part, above and below, items are still built (pixels).
  explicit ListState(size_t count = 0, float overdraw = 200);

  size_t item_count() const;
  float overdraw() const;
  // All items new: no heights measured, the view at the top.
  void reset(size_t count);
  // The items [from, to) were replaced by `count` new ones. The heights measured outside that range stay,
  // and so does the place of the first visible item when it lies outside the range.
  void splice(size_t from, size_t to, size_t count);

  ScrollTop scroll_top() const;
  void scroll_to(ScrollTop top);
  // Scrolls by pixels (positive: further down), clamped to both ends of the list; returns whether it moved.
  bool scroll_by(float dy);
  // At the next layout the view scrolls as little as it takes to show the whole item.
  void scroll_to_reveal_item(size_t index);

  // The height the item had at the last layout width, when it was measured.
  std::optional<float> item_height(size_t index) const;
  // The height taken for an item not measured yet: the mean of the measured ones (a line without any).
  float estimated_height() const;
  // The visible height at the last layout.
  float viewport_height() const;
  // The items the last layout built, in index order.
  const std::vector<size_t>& built_items() const;

  // Internal: the state the list element works on.
  struct State;
  State& state() const { return *s_; }

 private:
  std::shared_ptr<State> s_;
};

// Builds the element of one item.
using RenderItem = std::function<AnyElement(size_t index, Window& window)>;

// The list element: fills the space its style gives it (by default it grows and shrinks in its parent,
// from a zero basis, down to no height), clips its items, and scrolls with the wheel.
class List final : public Element {
 public:
  List(ListState state, RenderItem render_item);
  Style& style() { return style_; }

  LayoutId request_layout(Window& window) override;
  void prepaint(Bounds bounds, Window& window) override;
  void paint(Bounds bounds, Window& window) override;
  void collect_text(std::string& out) const override;

 private:
  // An item built in this frame: its element, layout tree and top edge relative to the list.
  struct Item {
    size_t index;
    AnyElement element;
    LayoutId layout;
    float height;
    float y = 0;
  };
  Item build(size_t index, float width, Window& window);
  void reveal(size_t index, float width, Window& window);

  ListState state_;
  RenderItem render_;
  Style style_;
  Window::TextStyle text_;
  std::vector<Item> items_;
  std::optional<HitboxId> hitbox_;
};

std::unique_ptr<List> list(ListState state, RenderItem render_item);

}  // namespace ui
