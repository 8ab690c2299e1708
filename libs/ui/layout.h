// A flexbox solver for the subset of CSS that the element trees use: one line of items in a row or a
// column, grow, shrink and basis, gaps, padding, borders and margins (negative ones too), px and percent
// sizes with min and max, align and justify, absolute boxes with insets.
//
// CSS defaults hold: grow 0, shrink 1, basis auto, and an automatic minimum size equal to the item's
// min-content size (0 for a box that clips its overflow). Sizes are border-box sizes.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ui/geometry.h"
#include "ui/style.h"

namespace ui {

using LayoutId = uint32_t;

// Measures a leaf's content: its size when its width is limited to `width`; nothing means as wide as it
// likes (max-content), 0 as narrow as it can be (min-content).
using MeasureFn = std::function<Size(std::optional<float> width)>;

// The frame's flexbox solver: nodes added by elements, then computed from the root.
class LayoutEngine {
 public:
  void clear();
  LayoutId add(const Style& style, std::vector<LayoutId> children);
  LayoutId add_measured(const Style& style, MeasureFn measure);
  // Lays out the tree under root in the available space: the root is as wide as the space unless its
  // style says otherwise, and as high as its content unless its style says otherwise. `origin` places it.
  // Nodes outside the tree keep their results, so a tree added after the window's own (a list item) is
  // laid out on its own.
  void compute(LayoutId root, Size available, Point origin = {});
  // Moves a computed tree so that its root's top-left corner is at `origin`.
  void move_to(LayoutId root, Point origin) {
    if (root < nodes_.size()) place(root, origin);
  }
  // The node's border box in window coordinates, after compute().
  Bounds bounds(LayoutId id) const;
  size_t size() const { return nodes_.size(); }

 private:
  // One box of the layout tree with its style, children and computed place.
  struct Node {
    Style style;
    std::vector<LayoutId> children;
    MeasureFn measure;
    Point pos;  // relative to the parent's border box
    Size size;
    Point abs;
    std::optional<float> min_content, max_content;
    std::map<float, float> heights;  // content height by width
  };

  // The node's min-content or max-content width, as its set width and min and max sizes make it.
  float intrinsic_width(LayoutId id, bool min);
  // The same of its content alone (with its padding and borders), whatever width is set on the node.
  float content_width(LayoutId id, bool min);
  float height_for(LayoutId id, float width);
  Size layout(LayoutId id, float width, std::optional<float> height);
  // Lays out a flex container's in-flow children in its inner size, in the steps below, and gives the
  // height of its content.
  void layout_flex(Node& n, float width, float inner_w, std::optional<float> inner_h, float& content_h);
  struct Flex;
  void flex_margins_and_column_widths(Flex& f);
  void flex_hypothetical_sizes(Flex& f);
  void flex_resolve_lengths(Flex& f);
  void flex_cross_sizes(Flex& f);
  float flex_place(Flex& f);
  void layout_absolute(Node& n, const Node& parent, float width, float height, LayoutId child);
  void place(LayoutId id, Point parent_abs);

  std::vector<Node> nodes_;
};

}  // namespace ui
