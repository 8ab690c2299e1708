#include "ui/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ui {

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

float pad_h(const Style& s) { return s.padding.left + s.padding.right + s.border_widths.left + s.border_widths.right; }
float pad_v(const Style& s) { return s.padding.top + s.padding.bottom + s.border_widths.top + s.border_widths.bottom; }

float clamp_size(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }  // min wins over max

float fin(float v) { return std::isfinite(v) ? v : 0; }

Align align_of(const Style& parent, const Style& child) { return child.align_self.value_or(parent.align_items); }

// Whether two styles place a box and its children alike: every field the solver reads.
bool same_layout(const Style& a, const Style& b) {
  return a.direction == b.direction && a.grow == b.grow && a.shrink == b.shrink && a.basis == b.basis &&
         a.width == b.width && a.height == b.height && a.min_width == b.min_width && a.min_height == b.min_height &&
         a.max_width == b.max_width && a.max_height == b.max_height && a.padding == b.padding && a.margin == b.margin &&
         a.gap_x == b.gap_x && a.gap_y == b.gap_y && a.align_items == b.align_items && a.align_self == b.align_self &&
         a.justify == b.justify && a.position == b.position && a.left == b.left && a.top == b.top &&
         a.right == b.right && a.bottom == b.bottom && a.clip_x == b.clip_x && a.clip_y == b.clip_y &&
         a.border_widths == b.border_widths;
}

}  // namespace

void LayoutEngine::clear() {
  std::swap(nodes_, last_nodes_);
  nodes_.clear();
  last_frame_ = std::exchange(frame_, std::nullopt);
}

LayoutId LayoutEngine::add(const Style& style, std::vector<LayoutId> children) {
  Node& n = nodes_.emplace_back();
  n.style = style;
  n.children = std::move(children);
  return LayoutId(nodes_.size() - 1);
}

LayoutId LayoutEngine::add_measured(const Style& style, MeasureFn measure, std::optional<std::string> identity) {
  Node& n = nodes_.emplace_back();
  n.style = style;
  n.measure = std::move(measure);
  n.identity = std::move(identity);
  return LayoutId(nodes_.size() - 1);
}

Bounds LayoutEngine::bounds(LayoutId id) const {
  if (id >= nodes_.size()) return {};
  const Node& n = nodes_[id];
  return {n.abs, n.size};
}

float LayoutEngine::intrinsic_width(LayoutId id, bool min) {
  Node& n = nodes_[id];
  auto& cached = min ? n.min_content : n.max_content;
  if (cached) return *cached;
  const Style& s = n.style;
  auto px = s.width.resolve(std::nullopt);
  float w = px ? *px : content_width(id, min);
  w = clamp_size(w, s.min_width.resolve(std::nullopt).value_or(0), s.max_width.resolve(std::nullopt).value_or(kInf));
  cached = w;
  return w;
}

float LayoutEngine::content_width(LayoutId id, bool min) {
  if (const auto& cached = min ? nodes_[id].content_min : nodes_[id].content_max) return *cached;
  Node& n = nodes_[id];
  const Style& s = n.style;
  float w;
  if (n.measure) {
    w = fin(n.measure(min ? std::optional<float>(0) : std::nullopt).width) + pad_h(s);
  } else {
    float sum = 0, widest = 0;
    int count = 0;
    for (LayoutId c : n.children) {
      const Style& cs = nodes_[c].style;
      if (cs.position == Position::Absolute) continue;
      float cw = intrinsic_width(c, min) + cs.margin.left + cs.margin.right;
      if (min && s.direction == FlexDirection::Row && (cs.min_width.resolve(std::nullopt) || cs.clip_x) &&
          cs.shrink > 0) {
        cw = cs.min_width.resolve(std::nullopt).value_or(0) + cs.margin.left + cs.margin.right;
      }
      sum += cw;
      widest = std::max(widest, cw);
      ++count;
    }
    w = (s.direction == FlexDirection::Row ? sum + s.gap_x * float(std::max(0, count - 1)) : widest) + pad_h(s);
  }
  (min ? nodes_[id].content_min : nodes_[id].content_max) = w;
  return w;
}

float LayoutEngine::height_for(LayoutId id, float width) {
  Node& n = nodes_[id];
  if (auto it = n.heights.find(width); it != n.heights.end()) return it->second;
  float h = layout(id, width, std::nullopt).height;
  nodes_[id].heights[width] = h;
  return h;
}

Size LayoutEngine::layout(LayoutId id, float width, std::optional<float> height) {
  Node* n = &nodes_[id];
  const Style& s = n->style;
  float inner_w = std::max(0.f, width - pad_h(s));
  std::optional<float> inner_h;
  if (height) inner_h = std::max(0.f, *height - pad_v(s));

  float content_h = 0;
  if (n->measure) {
    content_h = fin(n->measure(inner_w).height);
  } else {
    layout_flex(*n, width, inner_w, inner_h, content_h);
    n = &nodes_[id];  // nodes_ never grows during layout, but keep the reference honest
  }
  float h = height ? *height
                   : clamp_size(content_h + pad_v(s), s.min_height.resolve(std::nullopt).value_or(0),
                                s.max_height.resolve(std::nullopt).value_or(kInf));
  n->size = {width, h};
  for (LayoutId c : n->children) {
    if (nodes_[c].style.position == Position::Absolute) layout_absolute(nodes_[c], *n, width, h, c);
  }
  return nodes_[id].size;
}

// One flex container's in-flow items while it is laid out, with what the steps of layout_flex hand on.
struct LayoutEngine::Flex {
  struct Item {
    LayoutId id;
    float margin_before, margin_after, margin_cross_before, margin_cross_after;
    float basis, min, max, main;
    float cross;
    bool frozen = false;
  };
  const Style& s;  // the container's
  bool row;
  float inner_w;
  std::optional<float> inner_h;
  std::optional<float> main_space;  // the inner size along the main axis, when it is set
  float gap, gaps;                  // between two items, between all of them
  std::vector<Item> items;
  float line = 0;  // the cross size of the (single) line
};

void LayoutEngine::layout_flex(Node& n, float width, float inner_w, std::optional<float> inner_h, float& content_h) {
  (void)width;
  const Style& s = n.style;
  const bool row = s.direction == FlexDirection::Row;
  Flex f{s, row, inner_w, inner_h, row ? std::optional<float>(inner_w) : inner_h, 0, 0, {}};
  for (LayoutId c : n.children)
    if (nodes_[c].style.position != Position::Absolute) f.items.push_back(Flex::Item{c, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  const size_t count = f.items.size();
  f.gap = row ? s.gap_x : s.gap_y;
  f.gaps = f.gap * float(count > 0 ? count - 1 : 0);

  flex_margins_and_column_widths(f);
  flex_hypothetical_sizes(f);
  if (f.main_space) flex_resolve_lengths(f);
  flex_cross_sizes(f);
  const float total = flex_place(f);
  content_h = row ? f.line : total;
}

// Each item's margins along the two axes; and the cross sizes of a column's items (their widths), which
// come first: the main size of an item may depend on it.
void LayoutEngine::flex_margins_and_column_widths(Flex& f) {
  const Style& s = f.s;
  for (Flex::Item& x : f.items) {
    const Style& cs = nodes_[x.id].style;
    if (f.row) {
      x.margin_before = cs.margin.left, x.margin_after = cs.margin.right;
      x.margin_cross_before = cs.margin.top, x.margin_cross_after = cs.margin.bottom;
    } else {
      x.margin_before = cs.margin.top, x.margin_after = cs.margin.bottom;
      x.margin_cross_before = cs.margin.left, x.margin_cross_after = cs.margin.right;
      float avail = f.inner_w - cs.margin.left - cs.margin.right;
      float w;
      if (auto v = cs.width.resolve(f.inner_w)) {
        w = *v;
      } else if (align_of(s, cs) == Align::Stretch) {
        w = avail;
      } else {
        w = std::min(intrinsic_width(x.id, false), std::max(intrinsic_width(x.id, true), avail));
      }
      x.cross =
          clamp_size(w, cs.min_width.resolve(f.inner_w).value_or(0), cs.max_width.resolve(f.inner_w).value_or(kInf));
    }
  }
}

// Each item's flex basis, its min and max main sizes, and its main size before any flexing (the basis
// clamped to them).
void LayoutEngine::flex_hypothetical_sizes(Flex& f) {
  const bool row = f.row;
  const std::optional<float> main_space = f.main_space;
  for (Flex::Item& x : f.items) {
    LayoutId c = x.id;
    const Style& cs = nodes_[c].style;
    const Length& size = row ? cs.width : cs.height;
    const Length& min_len = row ? cs.min_width : cs.min_height;
    const Length& max_len = row ? cs.max_width : cs.max_height;
    const bool clips = row ? cs.clip_x : cs.clip_y;
    auto content_main = [&] { return row ? intrinsic_width(c, false) : height_for(c, x.cross); };
    if (auto b = cs.basis.resolve(main_space)) x.basis = *b;
    else if (auto v = size.resolve(main_space)) x.basis = *v;
    else x.basis = content_main();
    x.max = max_len.resolve(main_space).value_or(kInf);
    if (auto v = min_len.resolve(main_space)) {
      x.min = *v;
    } else if (clips) {
      x.min = 0;
    } else {
      // The automatic minimum: the content's min-content size, but never above a set size or the max size.
      float content_min = row ? content_width(c, true) : height_for(c, x.cross);
      if (auto v = size.resolve(main_space)) content_min = std::min(content_min, *v);
      x.min = std::min(content_min, x.max);
    }
    x.main = clamp_size(x.basis, x.min, x.max);
  }
}

// Resolving flexible lengths in a set main space: distribute the free space by grow or shrink factors,
// freezing items that hit their min or max and distributing again.
void LayoutEngine::flex_resolve_lengths(Flex& f) {
  std::vector<Flex::Item>& it = f.items;
  const size_t count = it.size();
  const float main_space = *f.main_space;
  float used = f.gaps;
  for (auto& x : it) used += x.basis + x.margin_before + x.margin_after;
  const bool grow = used < main_space;
  for (size_t i = 0; i < count; ++i) {
    const Style& cs = nodes_[it[i].id].style;
    float factor = grow ? cs.grow : cs.shrink;
    if (factor <= 0 || (grow && it[i].basis > it[i].main) || (!grow && it[i].basis < it[i].main)) {
      it[i].frozen = true;
    }
  }
  for (size_t round = 0; round <= count; ++round) {
    float free = main_space - f.gaps;
    float factors = 0;
    for (size_t i = 0; i < count; ++i) {
      const Style& cs = nodes_[it[i].id].style;
      free -= it[i].margin_before + it[i].margin_after + (it[i].frozen ? it[i].main : it[i].basis);
      if (!it[i].frozen) factors += grow ? cs.grow : cs.shrink * it[i].basis;
    }
    if (factors <= 0) break;
    float violation = 0;
    std::vector<float> target(count), clamped(count);
    for (size_t i = 0; i < count; ++i) {
      if (it[i].frozen) continue;
      const Style& cs = nodes_[it[i].id].style;
      float share = grow ? cs.grow / factors : cs.shrink * it[i].basis / factors;
      if (grow && factors < 1) share = cs.grow;  // factors summing below 1 take only their part of the space
      target[i] = it[i].basis + free * share;
      clamped[i] = clamp_size(target[i], it[i].min, it[i].max);
      violation += clamped[i] - target[i];
    }
    bool all = std::fabs(violation) < 1e-4f;
    for (size_t i = 0; i < count; ++i) {
      if (it[i].frozen) continue;
      it[i].main = clamped[i];
      if (all || (violation > 0 && clamped[i] > target[i]) || (violation < 0 && clamped[i] < target[i])) {
        it[i].frozen = true;
      }
    }
    if (all) break;
  }
}

// Cross sizes of a row's items (their heights), the line's cross size, and the heights of a row's
// stretched items, which fill the line.
void LayoutEngine::flex_cross_sizes(Flex& f) {
  const Style& s = f.s;
  const std::optional<float> inner_h = f.inner_h;
  std::optional<float> cross_space = f.row ? inner_h : std::optional<float>(f.inner_w);
  float line = 0;
  for (Flex::Item& x : f.items) {
    const Style& cs = nodes_[x.id].style;
    if (f.row) {
      if (auto v = cs.height.resolve(inner_h)) x.cross = *v;
      else x.cross = height_for(x.id, x.main);
      x.cross = clamp_size(x.cross, cs.min_height.resolve(inner_h).value_or(0),
                           cs.max_height.resolve(inner_h).value_or(kInf));
    }
    line = std::max(line, x.cross + x.margin_cross_before + x.margin_cross_after);
  }
  if (cross_space) line = *cross_space;
  if (f.row) {
    for (Flex::Item& x : f.items) {
      const Style& cs = nodes_[x.id].style;
      if (align_of(s, cs) == Align::Stretch && cs.height.is_auto()) {
        x.cross = clamp_size(line - x.margin_cross_before - x.margin_cross_after,
                             cs.min_height.resolve(inner_h).value_or(0), cs.max_height.resolve(inner_h).value_or(kInf));
      }
    }
  }
  f.line = line;
}

// Main-axis placement by the container's justification, cross-axis placement by each item's alignment,
// and the layout of each item at its final size. Returns the items' total main size with margins and gaps.
float LayoutEngine::flex_place(Flex& f) {
  const Style& s = f.s;
  const bool row = f.row;
  const size_t count = f.items.size();
  float total = f.gaps;
  for (auto& x : f.items) total += x.main + x.margin_before + x.margin_after;
  float space = f.main_space ? *f.main_space - total : 0;
  float offset = 0, between = 0;
  if (space > 0) {
    switch (s.justify) {
      case Justify::Start: break;
      case Justify::Center: offset = space / 2; break;
      case Justify::End: offset = space; break;
      case Justify::SpaceBetween:
        if (count > 1) between = space / float(count - 1);
        break;
    }
  }
  const float start_main = row ? s.padding.left + s.border_widths.left : s.padding.top + s.border_widths.top;
  const float start_cross = row ? s.padding.top + s.border_widths.top : s.padding.left + s.border_widths.left;
  float cursor = start_main + offset;
  for (Flex::Item& x : f.items) {
    const Style& cs = nodes_[x.id].style;
    float main_pos = cursor + x.margin_before;
    cursor = main_pos + x.main + x.margin_after + f.gap + between;
    float outer_cross = x.cross + x.margin_cross_before + x.margin_cross_after;
    float cross_pos = start_cross + x.margin_cross_before;
    switch (align_of(s, cs)) {
      case Align::Center: cross_pos += (f.line - outer_cross) / 2; break;
      case Align::End: cross_pos += f.line - outer_cross; break;
      default: break;
    }
    Node& cn = nodes_[x.id];
    if (row) {
      layout(x.id, x.main, x.cross);
      cn.pos = {main_pos, cross_pos};
    } else {
      layout(x.id, x.cross, x.main);
      cn.pos = {cross_pos, main_pos};
    }
  }
  return total;
}

void LayoutEngine::layout_absolute(Node& c, const Node& parent, float width, float height, LayoutId id) {
  const Style& ps = parent.style;
  const Style& cs = c.style;
  float bl = ps.border_widths.left, bt = ps.border_widths.top;
  float pw = width - bl - ps.border_widths.right, ph = height - bt - ps.border_widths.bottom;
  float w;
  if (auto v = cs.width.resolve(pw)) w = *v;
  else if (cs.left && cs.right) w = pw - *cs.left - *cs.right - cs.margin.left - cs.margin.right;
  else
    w = std::min(intrinsic_width(id, false),
                 std::max(intrinsic_width(id, true), pw - cs.left.value_or(0) - cs.right.value_or(0)));
  w = std::max(0.f, clamp_size(w, cs.min_width.resolve(pw).value_or(0), cs.max_width.resolve(pw).value_or(kInf)));
  float h;
  if (auto v = cs.height.resolve(ph)) h = *v;
  else if (cs.top && cs.bottom) h = ph - *cs.top - *cs.bottom - cs.margin.top - cs.margin.bottom;
  else h = height_for(id, w);
  h = std::max(0.f, clamp_size(h, cs.min_height.resolve(ph).value_or(0), cs.max_height.resolve(ph).value_or(kInf)));
  float x = cs.left    ? bl + *cs.left + cs.margin.left
            : cs.right ? width - ps.border_widths.right - *cs.right - w - cs.margin.right
                       : ps.padding.left + bl + cs.margin.left;
  float y = cs.top      ? bt + *cs.top + cs.margin.top
            : cs.bottom ? height - ps.border_widths.bottom - *cs.bottom - h - cs.margin.bottom
                        : ps.padding.top + bt + cs.margin.top;
  layout(id, w, h);
  nodes_[id].pos = {x, y};
}

void LayoutEngine::place(LayoutId id, Point parent_abs) {
  Node& n = nodes_[id];
  n.abs = parent_abs + n.pos;
  for (LayoutId c : n.children) place(c, n.abs);
}

bool LayoutEngine::same_node_as_last(LayoutId id) const {
  if (id >= last_nodes_.size()) return false;
  const Node &n = nodes_[id], &was = last_nodes_[id];
  if (n.children != was.children || !same_layout(n.style, was.style)) return false;
  // A measured leaf matches only one of the same identity; one without an identity matches nothing.
  if (n.measure || was.measure) {
    if (!n.measure || !was.measure || !n.identity || n.identity != was.identity) return false;
  }
  return true;
}

bool LayoutEngine::same_as_last(LayoutId root) const {
  if (!last_frame_ || !frame_ || !(*last_frame_ == *frame_)) return false;
  std::vector<LayoutId> todo{root};
  while (!todo.empty()) {
    const LayoutId id = todo.back();
    todo.pop_back();
    if (!same_node_as_last(id)) return false;
    todo.insert(todo.end(), nodes_[id].children.begin(), nodes_[id].children.end());
  }
  return true;
}

void LayoutEngine::compute_frame(LayoutId root, Size available) {
  if (root >= nodes_.size()) return;
  frame_ = Frame{root, available};
  if (!same_as_last(root)) {
    compute(root, available);
    return;
  }
  ++frames_reused_;
  std::vector<LayoutId> todo{root};
  while (!todo.empty()) {
    Node& n = nodes_[todo.back()];
    Node& was = last_nodes_[todo.back()];
    todo.pop_back();
    n.pos = was.pos;
    n.size = was.size;
    n.abs = was.abs;
    // Handed on for the next frame that lays out again (the last frame's nodes go at the next clear).
    n.min_content = was.min_content;
    n.max_content = was.max_content;
    n.content_min = was.content_min;
    n.content_max = was.content_max;
    n.heights = std::move(was.heights);
    todo.insert(todo.end(), n.children.begin(), n.children.end());
  }
}

void LayoutEngine::compute(LayoutId root, Size available, Point origin) {
  if (root >= nodes_.size()) return;
  // Only the nodes under the root: items of a list are laid out one by one during prepaint, after the
  // window's tree, and must not cost the whole tree each.
  std::vector<LayoutId> order{root};
  for (size_t i = 0; i < order.size(); ++i) {
    const Node& n = nodes_[order[i]];
    order.insert(order.end(), n.children.begin(), n.children.end());
  }
  // A node's content sizes (min- and max-content widths, heights by width) follow from its subtree alone:
  // where that is the last frame's, they are taken over, and only what changed is measured again (a
  // label that changes in a header measures that label, not every text of the window). Children come
  // after their parent in `order`, so walking it backwards sees them first.
  for (size_t i = order.size(); i-- > 0;) {
    Node& n = nodes_[order[i]];
    n.as_last = same_node_as_last(order[i]) &&
                std::all_of(n.children.begin(), n.children.end(), [&](LayoutId c) { return nodes_[c].as_last; });
    if (n.as_last) {
      Node& was = last_nodes_[order[i]];
      n.min_content = was.min_content;
      n.max_content = was.max_content;
      n.content_min = was.content_min;
      n.content_max = was.content_max;
      n.heights = std::move(was.heights);  // the last frame's nodes go at the next clear
    } else {
      n.min_content.reset();
      n.max_content.reset();
      n.content_min.reset();
      n.content_max.reset();
      n.heights.clear();
    }
    n.pos = {};
  }
  const Style& s = nodes_[root].style;
  float w = s.width.resolve(available.width).value_or(available.width);
  w = clamp_size(w, s.min_width.resolve(available.width).value_or(0),
                 s.max_width.resolve(available.width).value_or(kInf));
  std::optional<float> h = s.height.resolve(available.height);
  if (h)
    h = clamp_size(*h, s.min_height.resolve(available.height).value_or(0),
                   s.max_height.resolve(available.height).value_or(kInf));
  layout(root, w, h);
  nodes_[root].pos = {};
  place(root, origin);
}

}  // namespace ui
