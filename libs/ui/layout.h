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
#include <string>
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
  // Starts a frame: the nodes of the last one are kept aside for compute_frame() to compare.
  void clear();
  LayoutId add(const Style& style, std::vector<LayoutId> children);
  // A leaf measured by a function. `identity` says what the measure depends on (a text and its style, say):
  // two leaves of one identity measure alike. Without one, a tree holding the leaf is always laid out.
  LayoutId add_measured(const Style& style, MeasureFn measure, std::optional<std::string> identity = std::nullopt);
  // Lays out the tree under root in the available space: the root is as wide as the space unless its
  // style says otherwise, and as high as its content unless its style says otherwise. `origin` places it.
  // Nodes outside the tree keep their results, so a tree added after the window's own (a list item) is
  // laid out on its own.
  void compute(LayoutId root, Size available, Point origin = {});
  // The window's tree, once a frame: as compute() at the origin, but when the tree under root is the last
  // frame's tree (same nodes, styles as far as layout goes, children and leaf identities) in the same
  // space, its boxes are taken from the last frame instead of laid out again.
  void compute_frame(LayoutId root, Size available);
  // How many compute_frame() calls took the last frame's boxes; for tests.
  uint64_t frames_reused() const { return frames_reused_; }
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
    std::optional<float> min_content, max_content;  // as its own sizes make them
    std::optional<float> content_min, content_max;  // of its content alone
    std::map<float, float> heights;                 // content height by width
    std::optional<std::string> identity;
    bool as_last = false;  // while compute() runs: its subtree is the last frame's
  };
  // The window's tree as compute_frame() saw it.
  struct Frame {
    LayoutId root = 0;
    Size available;
    friend bool operator==(const Frame&, const Frame&) = default;
  };
  // Whether a node is the last frame's node of its id, apart from its children's subtrees.
  bool same_node_as_last(LayoutId id) const;
  bool same_as_last(LayoutId root) const;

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
  std::vector<Node> last_nodes_;  // the last frame's, with their boxes
  std::optional<Frame> frame_, last_frame_;
  uint64_t frames_reused_ = 0;
};

}  // namespace ui
